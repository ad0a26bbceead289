#include "app/settings/SettingsDialog.h"
#include "app/standalone/StndlPluginClientWnd.h"
#include "app/standalone/StndlPluginFrameWnd.h"
#include "app/standalone/StndlPluginHolder.h"
#include "core/AppAdapterImpl.h"
#include "core/Preset.h"
#include "core/UserPresetsFolder.h"
#include "core/ZembrikProcessor.h"
#include "online/AboutPanel.h"
#include "support/MessagePump.h"
#include "support/Pictures.h"
#include "support/WindowManager.h"
#include "support/XInput.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/editor/PluginEditor.h"
#include "ui/editor/PluginToolbar.h"
#include "ui/look/ColourTable.h"
#include "ui/presets/GenericPresetsComp.h"
#include "unit/presets/PresetTestSupport.h"
#include "unit/settings/FakeAudioDevice.h"
#include "unit/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

#include <X11/keysym.h>

using namespace cmn;

namespace
{
/** What the X server knows of a window, asked over a connection of the test's own, as a
    window manager would. */
namespace xserver
{
    /** The window's size on the X server. */
    juce::Point<int> readSize (juce::ComponentPeer&);
    /** The window's place on the screen and its size, on the X server. */
    juce::Rectangle<int> readBounds (juce::ComponentPeer&);
    /** Resizes the window from outside, as a window manager does when the user drags its frame. */
    void resizeFromOutside (juce::ComponentPeer&, int width, int height);
    /** Moves and resizes the window from outside in one step. */
    void setBoundsFromOutside (juce::ComponentPeer&, juce::Rectangle<int> bounds);
}

/** The standalone holder and main window as the application builds them, in a fresh
    configuration folder. */
struct MainWindowTest : ::testing::Test
{
    MainWindowTest() { open(); }

    /** Builds the holder and the window, as the application does at start. */
    void open()
    {
        holder = std::make_unique<StndlPluginHolder> (&properties, false, juce::String(), juce::Array<StndlPluginHolder::PluginInOuts>());
        window = std::make_unique<StndlPluginFrameWnd> (holder.get());
        window->setVisible (true);
        editor = dynamic_cast<PluginEditor*> (window->getClient()->getEditor());
    }

    /** Ends the program's window and holder, as at quit, and starts them again. */
    void restart()
    {
        window.reset();
        holder.reset();
        open();
    }

    ~MainWindowTest() override
    {
        window.reset();
        holder.reset();
        kztest::runMessageLoopFor (30);
        AppAdapterImpl::getInstance().setWrapperType (savedWrapperType);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    }

    static juce::Point<int> shownSize (float scale)
    {
        return { (int) std::ceil (869.0f * scale), (int) std::ceil (510.0f * scale) };
    }

    /** Picks the scale as the toolbar's menu does, and waits until the window shows it. */
    bool showAtScale (float scale)
    {
        editor->setViewScaleFactor (scale);
        // The relayout is posted: once a later message has run, it has run too.
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        if (! kztest::runMessageLoopUntil ([done] { return *done; }))
            return false;
        // At the scale it had already, the window keeps its size.
        const auto size = shownSize (scale);
        return kztest::runMessageLoopUntilReady ([&] { return window->getWidth() == size.x && window->getHeight() == size.y; });
    }

    /** Without a sound card the program tells so at start, in a notice of its own: closes it. */
    bool closeStartNotice()
    {
        auto posted = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([posted] { *posted = true; });
        if (! kztest::runMessageLoopUntil ([posted] { return *posted; }))
            return false;
        for (auto* child : editor->getChildren())
            if (auto* notice = dynamic_cast<FullClientDialog*> (child))
                FullClientDialog::closeAsync (notice);
        return kztest::runMessageLoopUntilReady ([&] { return ! editor->getChildren().contains (nullptr)
                                                              && std::none_of (editor->getChildren().begin(), editor->getChildren().end(),
                                                                               [] (auto* c) { return dynamic_cast<FullClientDialog*> (c) != nullptr; }); });
    }

    juce::Rectangle<int> workArea() const
    {
        return juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getBounds())->userArea;
    }

    int savedWrapperType = AppAdapterImpl::getInstance().getWrapperType();
    kztest::TempConfigFolder config;
    juce::PropertySet properties;
    std::unique_ptr<StndlPluginHolder> holder;
    std::unique_ptr<StndlPluginFrameWnd> window;
    PluginEditor* editor = nullptr;
};
} // namespace

// A start at a saved view scale opens the window at the editor's shown size, as a change of
// scale at run time gives it (no band under the editor): the scale chosen in the last run (the
// program's saved state) and, on a first start, the one of the shared settings.
TEST_F (MainWindowTest, StartsAtTheSizeOfTheEditorAtTheSavedScale)
{
    auto settings = SettingsFile::getInstance();

    struct Case { float scale; bool firstStart; };
    const Case cases[] = { { 0.75f, false }, { 1.5f, false }, { 0.75f, true }, { 1.25f, true }, { 1.0f, false } };
    for (const auto& c : cases)
    {
        const auto context = juce::String (c.scale) + (c.firstStart ? " from the shared settings" : " chosen in the last run");
        if (c.firstStart)
        {
            window.reset();
            holder.reset();
            properties.clear();
            settings->setProperty ("view_scale", c.scale);
        }
        else
        {
            ASSERT_NE (editor, nullptr);
            ASSERT_TRUE (showAtScale (c.scale)) << context;
        }

        restart();
        ASSERT_NE (editor, nullptr);
        ASSERT_FLOAT_EQ (editor->getViewScaleFactor(), c.scale) << context;

        const auto size = shownSize (c.scale);
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        // A window of its own, new on the server: it may be there at its size already.
        EXPECT_TRUE (kztest::runMessageLoopUntilReady ([&] { return xserver::readSize (*peer) == size; }))
            << context << ": on the server " << xserver::readSize (*peer).toString();
        EXPECT_EQ (juce::Point<int> (window->getWidth(), window->getHeight()), size) << context;
        EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 869, 510)) << context;
        EXPECT_EQ (window->getLocalArea (editor, editor->getLocalBounds()).getBottom(), size.y) << context;
    }
}

// A window near the work area's bottom-right corner that grows with the scale moves so that
// all of it, its close button too, stays inside.
TEST_F (MainWindowTest, StaysInsideTheWorkAreaAtEveryScale)
{
    ASSERT_NE (editor, nullptr);
    for (const auto scale : { 1.5f, 1.25f, 0.75f, 1.5f })
    {
        ASSERT_TRUE (showAtScale (1.0f));
        const auto area = workArea();
        window->setTopLeftPosition (area.getRight() - 880, area.getBottom() - 520);

        ASSERT_TRUE (showAtScale (scale)) << scale << ": " << window->getBounds().toString();
        EXPECT_TRUE (area.contains (window->getBounds())) << scale << ": " << window->getBounds().toString()
                                                          << " in " << area.toString();
        EXPECT_TRUE (area.contains (window->getCloseButton()->getScreenBounds())) << scale;
    }

    // A window that fits keeps its place.
    ASSERT_TRUE (showAtScale (1.0f));
    const auto area = workArea();
    window->setTopLeftPosition (area.getX() + 20, area.getY() + 30);
    ASSERT_TRUE (showAtScale (1.5f));
    EXPECT_EQ (window->getPosition(), juce::Point<int> (area.getX() + 20, area.getY() + 30));
}

// With two screens of different size side by side (stand-ins given to the editor), the window
// stays inside the screen its editor fitted the scale to, the one of its top-left corner: moved
// onto the screen that holds most of it, it would show a scale that does not fit there.
TEST_F (MainWindowTest, StaysOnTheScreenItsScaleWasFittedTo)
{
    ASSERT_NE (editor, nullptr);
    juce::Displays::Display large, small;
    large.totalArea = large.userArea = { 0, 0, 1920, 1080 };
    small.totalArea = small.userArea = { 1920, 0, 1280, 720 };
    large.isMain = true;
    editor->displayList = [&] { return juce::Array<juce::Displays::Display> { large, small }; };

    struct Case { juce::Point<int> topLeft; juce::Rectangle<int> screen; float shown; const char* where; };
    const Case cases[] = {
        { { 1300, 100 }, large.userArea, 1.5f, "the corner on the large screen, most of the window on the small one" },
        { { 2000, 50 }, small.userArea, 1.25f, "on the small screen, where 150 % does not fit" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (showAtScale (1.0f)) << c.where;
        window->setTopLeftPosition (c.topLeft);
        const auto size = shownSize (c.shown);
        const kztest::Awaited shown ([&] { return window->getWidth() == size.x && window->getHeight() == size.y; });
        editor->setViewScaleFactor (1.5f);
        ASSERT_TRUE (shown.runMessageLoopUntilTrue()) << c.where << ": " << window->getBounds().toString();
        EXPECT_TRUE (kztest::dispatchPendingMessages()) << c.where;
        EXPECT_TRUE (kztest::runMessageLoopPastTimers (100)) << c.where;

        EXPECT_FLOAT_EQ (editor->getShownViewScaleFactor(), c.shown) << c.where;
        EXPECT_TRUE (c.screen.contains (window->getBounds())) << c.where << ": " << window->getBounds().toString()
                                                              << " not in " << c.screen.toString();
    }
    editor->displayList = nullptr;
}

// The window has the editor's size limits at the editor's scale, and a size the editor cannot
// fill (taller, with an empty band under the editor) that a window manager gives it anyway is
// refused.
TEST_F (MainWindowTest, TakesNoSizeItsEditorCannotFill)
{
    ASSERT_NE (editor, nullptr);
    for (const auto scale : { 1.0f, 1.5f })
    {
        ASSERT_TRUE (showAtScale (scale));
        const auto size = shownSize (scale);
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);

        EXPECT_EQ (window->getWindowLimits().getMinimumHeight(), size.y) << scale;
        EXPECT_EQ (window->getWindowLimits().getMaximumHeight(), size.y) << scale;
        EXPECT_EQ (window->getWindowLimits().getMaximumWidth(), size.x) << scale;

        // The window hears of the outside size, then takes its own back.
        bool offered = false;
        struct Watch : juce::ComponentListener
        {
            Watch (juce::Component& c, std::function<void()> f) : component (c), onResize (std::move (f)) { component.addComponentListener (this); }
            ~Watch() override { component.removeComponentListener (this); }
            void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { if (wasResized) onResize(); }
            juce::Component& component;
            std::function<void()> onResize;
        } watch (*editor, [&] { offered = offered || editor->getHeight() != 510; });

        const auto tall = juce::Point<int> (size.x, size.y + 90);
        xserver::resizeFromOutside (*peer, tall.x, tall.y);
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return xserver::readSize (*peer) == size && window->getHeight() == size.y
                                                              && peer->getBounds().getHeight() == size.y; }))
            << scale << ": " << window->getBounds().toString() << ", on the server " << xserver::readSize (*peer).toString();
        EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 869, 510)) << scale;
        EXPECT_FALSE (offered) << scale << ": the editor was stretched";
    }
}

// A window manager that grants a size anyway (one that ignores the window's limits) may move the
// window along to keep that size on the screen: the window takes its own size back where it was.
TEST_F (MainWindowTest, ARefusedSizeLeavesTheWindowWhereItWas)
{
    ASSERT_NE (editor, nullptr);
    for (const auto scale : { 1.0f, 1.5f })
    {
        ASSERT_TRUE (showAtScale (scale));
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto area = workArea();
        const auto own = juce::Rectangle<int> (area.getX() + 300, area.getY() + 245, shownSize (scale).x, shownSize (scale).y);
        window->setTopLeftPosition (own.getPosition());
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return xserver::readBounds (*peer) == own; }))
            << scale << ": on the server " << xserver::readBounds (*peer).toString();

        // 1200 x 900 granted, the window moved up so that all of it stays on the screen; the
        // server has it so until the window answers.
        const auto granted = juce::Rectangle<int> (own.getX(), juce::jmin (own.getY(), area.getBottom() - 900), 1200, 900);
        ASSERT_NE (granted.getPosition(), own.getPosition()) << scale;
        xserver::setBoundsFromOutside (*peer, granted);
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return xserver::readBounds (*peer) == own && window->getBounds() == own; }))
            << scale << ": " << window->getBounds().toString() << ", on the server " << xserver::readBounds (*peer).toString()
            << ", was " << own.toString();
        EXPECT_TRUE (kztest::dispatchPendingMessages()) << scale;
        EXPECT_EQ (window->getBounds(), own) << scale << ": " << window->getBounds().toString();
    }
}

// The window's minimise, maximise and close buttons float over the editor's toolbar at the
// editor's scale, right of the toolbar's own buttons.
TEST_F (MainWindowTest, TitleBarButtonsFollowTheScale)
{
    ASSERT_NE (editor, nullptr);
    auto* toolbar = editor->getToolbar();
    for (const auto scale : { 0.75f, 1.0f, 1.25f, 1.5f })
    {
        ASSERT_TRUE (showAtScale (scale));
        const auto toolbarArea = window->getLocalArea (toolbar, toolbar->getLocalBounds());
        const auto close = window->getCloseButton()->getBounds();
        EXPECT_EQ (close.getHeight(), juce::roundToInt (23.0f * scale)) << scale;
        EXPECT_EQ (close.getY(), juce::roundToInt (7.0f * scale)) << scale;
        EXPECT_EQ (close.getRight(), window->getWidth() - juce::roundToInt (6.0f * scale)) << scale;
        EXPECT_GE (window->getMinimiseButton()->getX(), toolbarArea.getRight()) << scale << ": over the toolbar";
        EXPECT_EQ (window->getMaximiseButton()->getRight(), close.getX()) << scale;
    }
}

// Every dialog of the editor fits inside it at every scale, and opening or closing one leaves
// the window's size and place alone (here and on the X server). The Settings dialog, larger
// than the room the editor gives it, scrolls its rows; at 100 % it is kept as a picture.
TEST_F (MainWindowTest, EveryDialogFitsInsideTheEditorAtEveryScale)
{
    ASSERT_NE (editor, nullptr);
    // The Settings page of a device with a few channels, as a user with a sound card sees it.
    auto spec = std::make_shared<kztest::FakeDeviceSpec>();
    spec->inputChannels = { "in_1", "in_2" };
    spec->outputChannels = { "out_1", "out_2" };
    auto devices = kztest::makeFakeDeviceManager (spec);
    AppAdapterImpl::getInstance().setAudioDeviceManager (devices.get());

    ASSERT_TRUE (closeStartNotice());

    struct Case { const char* name; std::function<std::unique_ptr<juce::Component>()> make; };
    const Case cases[] = {
        { "Settings", [this]() -> std::unique_ptr<juce::Component> { return std::make_unique<SettingsDialog> (*editor); } },
        { "About", []() -> std::unique_ptr<juce::Component> { return std::make_unique<AboutPanel>(); } },
        { "a long message", []() -> std::unique_ptr<juce::Component>
          {
              return std::make_unique<FullClientDialog::MessageBox> (
                  juce::String::repeatedString ("No internet sites seem to be accessible from your computer. ", 4),
                  std::vector<FullClientDialog::MessageBoxButtonSpec> { { "Okay", 1 }, { "Cancel", 0 } }, "H");
          } },
    };

    for (const auto scale : { 0.75f, 1.0f, 1.25f, 1.5f })
    {
        ASSERT_TRUE (showAtScale (scale)) << scale;
        for (const auto& c : cases)
        {
            const auto context = juce::String (c.name) + " at " + juce::String (scale);
            auto* peer = window->getPeer();
            const auto before = window->getBounds();
            const auto onServerBefore = xserver::readBounds (*peer);
            juce::Component::SafePointer<FullClientDialog> dialog (FullClientDialog::show (*editor, "t", c.make(), true, true, 0.5f));
            ASSERT_NE (dialog, nullptr) << context;
            // Whatever the window would do, it has done once the posted relayouts have run.
            ASSERT_TRUE (kztest::dispatchPendingMessages()) << context;
            EXPECT_EQ (window->getBounds(), before) << context;
            EXPECT_EQ (xserver::readBounds (*peer), onServerBefore) << context;
            EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 869, 510)) << context;

            auto* content = dialog->getContent();
            const auto inEditor = editor->getLocalArea (content, content->getLocalBounds());
            EXPECT_TRUE (editor->getLocalBounds().contains (inEditor)) << context << ": " << inEditor.toString()
                                                                      << " in " << editor->getLocalBounds().toString();
            const auto inWindow = window->getLocalArea (content, content->getLocalBounds());
            EXPECT_TRUE (window->getLocalBounds().contains (inWindow)) << context << ": " << inWindow.toString();
            EXPECT_TRUE (workArea().contains (window->getBounds())) << context;

            if (scale == 1.0f && dynamic_cast<SettingsDialog*> (content) != nullptr)
            {
                kztest::runMessageLoopFor (200); // the device rows and the meters settle
                const auto shot = kztest::grabWindow (*window);
                ASSERT_TRUE (shot.isValid());
                EXPECT_TRUE (kztest::writePicture (shot, "settings-in-editor.png"));
                // The dialog's card is drawn, below its last row too: the bottom edge lies inside the window.
                EXPECT_LT (inWindow.getBottom(), shot.getHeight());
            }

            FullClientDialog::closeAsync (dialog);
            EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return dialog == nullptr; })) << context;
            ASSERT_TRUE (kztest::dispatchPendingMessages()) << context;
            EXPECT_EQ (editor->getHeight(), 510) << context << ": the editor is " << editor->getBounds().toString() << " after the dialog";
            EXPECT_EQ (window->getHeight(), shownSize (scale).y) << context << ": the window is " << window->getBounds().toString() << " after the dialog";
        }
    }

    AppAdapterImpl::getInstance().setAudioDeviceManager (&holder->getDeviceManager());
}

// Tab and Shift+Tab in the program's window give the keys only to a control that wears its ring
// while it holds them, and that control acts on them: after a click on the pedal face the editor
// holds the keys and shows nothing, and from there every press lands on the preset selector, the
// window's one control that takes the keys; Right moves it to the next preset and Return opens
// its menu. With the X server's own pointer and keys, under a window manager.
TEST_F (MainWindowTest, TabLandsOnlyWhereARingShowsTheKeys)
{
    kztest::TemporaryHome home;
    kztest::WindowManager manager;
    ASSERT_TRUE (manager.isRunning());
    kztest::XInput input;
    ASSERT_TRUE (input.isAvailable());

    // A second preset, so that Right has somewhere to go; the program starts again to find it.
    {
        const auto current = holder->getProcessor()->getPresetManager()->getCurrentPreset();
        ASSERT_TRUE (current != nullptr && current->hasState());
        kvb::Preset second ("Fuzz Wall", "User", current->getState(), "Leads", {});
        ASSERT_TRUE (second.writeToFile (getUserPresetsFolder().getChildFile ("Leads").getChildFile ("Fuzz Wall.zembrik_preset")));
    }
    restart();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (closeStartNotice());
    ASSERT_TRUE (showAtScale (1.0f));
    ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return window->isOnDesktop() && kztest::grabWindow (*window).isValid(); }));

    auto* toolbar = editor->getToolbar();
    ASSERT_NE (toolbar, nullptr);
    auto* presetBar = dynamic_cast<kvb::PresetsComp*> (toolbar->getPresetBar());
    ASSERT_NE (presetBar, nullptr);
    auto& selector = presetBar->getComboBox();
    auto* presets = holder->getProcessor()->getPresetManager();

    const auto themeColour = [] (ThemeColourId key) { return juce::Colour::fromString (ThemeColourTable::find (key)->defaultColour); };
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) < 24;
    };
    const auto shownAt = [&] (juce::Component& c, juce::Point<int> p)
    {
        const auto at = window->getLocalPoint (&c, p);
        return kztest::grabWindow (*window).getPixelAt (at.x, at.y);
    };
    const auto onScreen = [&] (juce::Component& c, juce::Point<int> p) { return c.localPointToGlobal (p); };

    // The selector's ring: its left edge, half-way down, in the accent colour.
    const auto ringShows = [&] { return near (shownAt (selector, { 1, selector.getHeight() / 2 }), themeColour (ThemeColourId::toolbarActiveText)); };
    // The window handles the X server's events in order: once the pointer's hover shows on the
    // main-menu button and then on the scale button, the keys sent before have been handled and
    // what they changed is drawn.
    const auto settle = [&]
    {
        auto& menu = toolbar->getMainMenuButton();
        auto& scale = toolbar->getScaleButton();
        const auto hovered = [&] (juce::Component& b) { return near (shownAt (b, { 5, b.getHeight() / 2 }), themeColour (ThemeColourId::toolbarHover)); };
        for (auto [toButton, fromButton] : { std::pair (&menu, &scale), std::pair (&scale, &menu) })
        {
            // Named apart: a lambda may not capture a structured binding before C++20.
            auto* to = toButton;
            auto* from = fromButton;
            input.moveTo (onScreen (*to, to->getLocalBounds().getCentre()));
            if (! kztest::runMessageLoopUntilReady ([&] { return hovered (*to) && ! hovered (*from); }))
                return false;
        }
        return true;
    };
    const auto keysAreWith = []
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused == nullptr ? juce::String ("nothing") : juce::String (typeid (*focused).name()) + " '" + focused->getName() + "'";
    };
    const auto selectorHasKeys = [&] { return selector.hasKeyboardFocus (true); };
    // Where the keys went after a press: the ring on the selector, which holds them.
    const auto ringWithTheKeys = [&] (const juce::String& after) -> ::testing::AssertionResult
    {
        if (! settle())
            return ::testing::AssertionFailure() << after << ": the window did not take the pointer";
        if (ringShows() && selectorHasKeys())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << after << ": the keys went where nothing shows them (with " << keysAreWith()
                                             << "; the selector's ring " << (ringShows() ? "shows" : "does not show") << ")";
    };

    // A click on the face's artwork gives the window the X focus and the editor the keys.
    const auto clickOnFace = [&]
    {
        input.click (onScreen (*editor, { 438, 256 }));
        return settle() && editor->hasKeyboardFocus (false) && ! ringShows();
    };

    ASSERT_TRUE (clickOnFace()) << "after a click on the face the editor holds the keys, no ring shows; keys with " << keysAreWith();
    for (int press = 1; press <= 3; ++press)
    {
        input.pressKey (XK_Tab);
        ASSERT_TRUE (ringWithTheKeys ("Tab " + juce::String (press)));
        if (press == 1)
            kztest::writePicture (kztest::grabWindow (*window), "main-window-tab-on-preset-selector.png");
    }

    // The keys act where the ring shows: Right loads the next preset, Return opens the menu.
    const auto presetName = [&] { const auto p = presets->getCurrentPreset(); return p != nullptr ? p->name : juce::String(); };
    const auto before = presetName();
    const kztest::Awaited nextPreset ([&] { return presetName() != before; });
    input.pressKey (XK_Right);
    EXPECT_TRUE (nextPreset.runMessageLoopUntilTrue()) << "Right on the selector loads the next preset";
    ASSERT_TRUE (ringWithTheKeys ("Right"));
    const auto menuOpen = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; };
    const kztest::Awaited opened (menuOpen);
    input.pressKey (XK_Return);
    EXPECT_TRUE (opened.runMessageLoopUntilTrue()) << "Return on the selector opens its menu";
    const kztest::Awaited closed ([&] { return ! menuOpen(); });
    input.pressKey (XK_Escape);
    EXPECT_TRUE (closed.runMessageLoopUntilTrue()) << "Escape closes the menu";

    // Shift+Tab the other way round, from the editor again.
    ASSERT_TRUE (clickOnFace()) << "keys with " << keysAreWith();
    for (int press = 1; press <= 3; ++press)
    {
        input.pressKeyWith (XK_Shift_L, XK_Tab);
        ASSERT_TRUE (ringWithTheKeys ("Shift+Tab " + juce::String (press)));
    }

    window.reset(); // the program ends before its home goes
    holder.reset();
}

//==============================================================================
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
namespace xserver
{
    struct Connection
    {
        Connection() : display (XOpenDisplay (nullptr)) {}
        ~Connection() { if (display != nullptr) XCloseDisplay (display); }
        ::Display* display;
    };

    ::Window windowOf (juce::ComponentPeer& peer)
    {
        return (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    }

    juce::Point<int> readSize (juce::ComponentPeer& peer)
    {
        Connection x;
        if (x.display == nullptr)
            return {};
        ::Window root;
        int wx = 0, wy = 0;
        unsigned int w = 0, h = 0, border = 0, depth = 0;
        XGetGeometry (x.display, windowOf (peer), &root, &wx, &wy, &w, &h, &border, &depth);
        return { (int) w, (int) h };
    }

    juce::Rectangle<int> readBounds (juce::ComponentPeer& peer)
    {
        Connection x;
        if (x.display == nullptr)
            return {};
        ::Window root, child;
        int wx = 0, wy = 0, sx = 0, sy = 0;
        unsigned int w = 0, h = 0, border = 0, depth = 0;
        XGetGeometry (x.display, windowOf (peer), &root, &wx, &wy, &w, &h, &border, &depth);
        XTranslateCoordinates (x.display, windowOf (peer), root, 0, 0, &sx, &sy, &child);
        return { sx, sy, (int) w, (int) h };
    }

    void resizeFromOutside (juce::ComponentPeer& peer, int width, int height)
    {
        Connection x;
        if (x.display == nullptr)
            return;
        XResizeWindow (x.display, windowOf (peer), (unsigned) width, (unsigned) height);
        XSync (x.display, False);
    }

    void setBoundsFromOutside (juce::ComponentPeer& peer, juce::Rectangle<int> bounds)
    {
        Connection x;
        if (x.display == nullptr)
            return;
        XMoveResizeWindow (x.display, windowOf (peer), bounds.getX(), bounds.getY(), (unsigned) bounds.getWidth(),
                           (unsigned) bounds.getHeight());
        XSync (x.display, False);
    }
}
} // namespace
