#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "support/MessagePump.h"
#include "support/Pictures.h"
#include "support/XInput.h"
#include "host/LoadedPlugin.h"
#include "host/PedalLed.h"
#include "host/ShownView.h"
#include "core/Preset.h"
#include "core/UserPresetsFolder.h"
#include "ui/editor/FullClientDialog.h"
#include "unit/settings/SettingsTestSupport.h"

#include <X11/keysym.h>

#include <algorithm>
#include <functional>

// Its own namespace: the host tests compile in batches, and their helpers share names.
namespace kz_two_instances_host_test
{

// Two instances of the built bundle in one host, each editor in a window of its own, driven by
// the X server's pointer and keys as a user drives them: a dialog in one editor blocks that
// editor only.
namespace
{
// Places in the compact view (869 x 510), in the editor's coordinates.
const juce::Point<int> mainMenuButton { 33, 16 }, aboutRow { 36, 121 }, aboutRowEnd { 200, 121 }, presetMenu { 450, 16 },
                       saveAsInPresetMenu { 393, 58 }, questionCancel { 434, 360 }, questionBottom { 309, 384 },
                       footswitch { 315, 323 }, inMainMenu { 240, 379 }, volumeKnob { 331, 141 },
                       // The line on the output fader's handle: outside every dialog box and the main
                       // menu, so a veil shows there.
                       outputFader { 810, 199 },
                       // The About page's blue version badge, where the editor is red.
                       aboutBadge { 409, 223 };
// Where the preset menu opens, right of where a knob's value bubble may show; the volume knob with its bubble.
const juce::Rectangle<int> menuArea { 380, 40, 220, 70 }, knobArea { 290, 40, 85, 145 };

/** The user's documents folder (the presets folder's home) in a temporary folder while it lives. */
struct TempDocumentsFolder
{
    TempDocumentsFolder() : previous (juce::SystemStats::getEnvironmentVariable ("XDG_DOCUMENTS_DIR", {}))
    {
        folder.createDirectory();
        ::setenv ("XDG_DOCUMENTS_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TempDocumentsFolder()
    {
        if (previous.isNotEmpty())
            ::setenv ("XDG_DOCUMENTS_DIR", previous.toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_DOCUMENTS_DIR");
        folder.deleteRecursively();
    }

    juce::String previous;
    juce::File folder { juce::File::createTempFile ("kz_documents") };
};

/** One instance: the plug-in and its view in a host window at a place of the screen (or no
    view, when the host never opened the editor). */
struct HostedEditor
{
    explicit HostedEditor (juce::Point<int> topLeft, bool openEditor = true)
    {
        plugin = kztest::loadPlugin (48000.0, 512);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay (48000.0, 512);
        if (openEditor)
            host = std::make_unique<kztest::HostWindow> (*plugin, topLeft);
    }

    ~HostedEditor()
    {
        host.reset();
        // A dialog still open goes with the modal manager's next update.
        kztest::dispatchPendingMessages();
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
    }

    juce::Point<int> onScreen (juce::Point<int> p) const { return host->window.getContentComponent()->localPointToGlobal (p); }

    /** The colour at a place of the editor, as the window shows it (transparent without a window). */
    juce::Colour colourAt (juce::Point<int> p) const
    {
        const auto shown = kztest::grabWindow (host->window);
        if (! shown.isValid())
            return {};
        const auto inWindow = host->window.getLocalPoint (host->window.getContentComponent(), p);
        return shown.getPixelAt (inWindow.x, inWindow.y);
    }

    /** Red plus green plus blue at a place of the editor, as the window shows it. */
    int brightness (juce::Point<int> p) const
    {
        const auto c = colourAt (p);
        return c.getAlpha() == 0 ? -1 : c.getRed() + c.getGreen() + c.getBlue();
    }

    /** What the editor shows, in its own coordinates. */
    juce::Image shown() const
    {
        const auto window = kztest::grabWindow (host->window);
        if (! window.isValid())
            return {};
        return window.getClippedImage (host->window.getLocalArea (host->window.getContentComponent(),
                                                                     host->window.getContentComponent()->getLocalBounds()));
    }

    /** Takes what the area where the preset menu opens shows now as the look without the menu. */
    void rememberMenuArea() { withoutMenu = shown(); }

    /** Whether the preset menu (drawn inside the editor) covers its area, unlike the remembered look. */
    bool showsMenu() const { return differsIn (withoutMenu, menuArea); }

    /** Whether the editor shows the area clearly otherwise than in the earlier picture. */
    bool differsIn (const juce::Image& before, juce::Rectangle<int> area) const
    {
        const auto now = shown();
        if (! now.isValid() || ! before.isValid())
            return false;
        juce::int64 difference = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto a = now.getPixelAt (x, y), b = before.getPixelAt (x, y);
                difference += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
            }
        return difference / (area.getWidth() * area.getHeight()) > 30;
    }

    /** How many pixels of the area the editor shows clearly otherwise than in the earlier
        picture (a turned knob's pointer, where the area's average hardly moves). */
    int pixelsChangedIn (const juce::Image& before, juce::Rectangle<int> area) const
    {
        const auto now = shown();
        if (! now.isValid() || ! before.isValid())
            return 0;
        int changed = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto a = now.getPixelAt (x, y), b = before.getPixelAt (x, y);
                changed += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) > 96;
            }
        return changed;
    }

    /** Whether the overwrite question's box shows: its grey reaches below the save dialog, where
        the veiled pedal shows otherwise. */
    bool showsQuestion() const
    {
        const auto now = shown();
        if (! now.isValid())
            return false;
        const auto c = now.getPixelAt (questionBottom.x, questionBottom.y);
        const auto r = c.getRed(), g = c.getGreen(), b = c.getBlue();
        return std::abs (r - g) < 8 && std::abs (g - b) < 8 && r + g + b > 100;
    }

    unsigned long windowId() const { return (unsigned long) (juce::pointer_sized_uint) host->window.getPeer()->getNativeHandle(); }
    float bypass() const { return plugin->getBypassParameter()->getValue(); }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<kztest::HostWindow> host;
    juce::Image withoutMenu;
};

} // namespace

TEST (Vst3HostTwoInstances, ADialogBlocksOnlyItsOwnEditor)
{
    kztest::XInput input;
    ASSERT_TRUE (input.isAvailable()) << "needs an X server with the XTEST extension";

    kztest::TempConfigFolder config;
    TempDocumentsFolder documents;
    // A user preset of the name the save dialog proposes, so saving asks before overwriting it.
    const auto existing = cmn::getUserPresetsFolder().getChildFile ("User").getChildFile ("MyPreset.zembrik_preset");
    {
        juce::XmlElement state ("STATE");
        ASSERT_TRUE (kvb::Preset ("MyPreset", "User", &state, {}, {}).writeToFile (existing));
    }
    const auto existingText = existing.loadFileAsString();

    struct Case
    {
        const char* name;
        std::function<void (HostedEditor&, const std::function<bool()>&)> open, close;
    };
    const Case cases[] = {
        { "overwrite question",
          [&] (HostedEditor& first, const std::function<bool()>& dimmed)
          {
              const kztest::Awaited menuOpen ([&] { return first.showsMenu(); });
              input.click (first.onScreen (presetMenu));
              ASSERT_TRUE (menuOpen.runMessageLoopUntilTrue (20000));
              const kztest::Awaited saveDialog ([&] { return dimmed(); });
              kztest::clickPopupMenuItem (input, first.onScreen (saveAsInPresetMenu));
              ASSERT_TRUE (saveDialog.runMessageLoopUntilTrue (20000)) << "the save dialog";
              const kztest::Awaited question ([&] { return first.showsQuestion(); });
              input.pressKey (XK_Return);
              ASSERT_TRUE (question.runMessageLoopUntilTrue (20000)) << "the question";
          },
          [&] (HostedEditor& first, const std::function<bool()>&)
          {
              const kztest::Awaited questionGone ([&] { return ! first.showsQuestion(); });
              input.click (first.onScreen (questionCancel));
              ASSERT_TRUE (questionGone.runMessageLoopUntilTrue (20000));
              input.pressKey (XK_Escape); // the save dialog
          } },
        { "About",
          [&] (HostedEditor& first, const std::function<bool()>& dimmed)
          {
              // The main menu slides in over the left part of the editor, in its own grey; near its
              // right edge that grey shows once it is (nearly) in place. While it slides, a picture
              // of it moves and a click lands on its veil and closes it: About is clicked once its
              // row lights up under the pointer (#424242 on #333333), which only the menu itself does.
              const auto menuShown = [&] { return std::abs (first.brightness (inMainMenu) - 153) < 15; };
              const auto aboutLit = [&] { return std::abs (first.brightness (aboutRowEnd) - 198) < 15; };
              const auto pageShown = [&]
              {
                  const auto c = first.colourAt (aboutBadge);
                  return c.getAlpha() != 0 && c.getBlue() > c.getRed() + 60;
              };
              for (int attempt = 0; attempt < 5 && ! pageShown(); ++attempt)
              {
                  const kztest::Awaited mainMenu (menuShown);
                  input.click (first.onScreen (mainMenuButton));
                  ASSERT_TRUE (mainMenu.runMessageLoopUntilTrue (20000)) << "the main menu";
                  const kztest::Awaited hovered (aboutLit);
                  input.moveTo (first.onScreen (aboutRowEnd));
                  ASSERT_TRUE (hovered.runMessageLoopUntilTrue (20000)) << "About lit under the pointer";
                  const kztest::Awaited pageOrNoVeil ([&] { return pageShown() || (! menuShown() && ! dimmed()); });
                  input.click (first.onScreen (aboutRow));
                  ASSERT_TRUE (pageOrNoVeil.runMessageLoopUntilTrue (20000))
                      << "the About page, or the menu closed without a veil left behind";
              }
              ASSERT_TRUE (pageShown() && dimmed()) << "the About page";
              // The page comes while the menu is still sliding out; its light header goes last.
              const auto headerGone = [&]
              {
                  for (int x = 5; x < 250; x += 20)
                      if (first.brightness ({ x, 50 }) > 200)
                          return false;
                  return true;
              };
              ASSERT_TRUE (kztest::runMessageLoopUntilReady (headerGone)) << "the menu slid out";
          },
          [&] (HostedEditor& first, const std::function<bool()>& dimmed)
          {
              // A click outside the page closes it once the page has been up for two seconds (a
              // click left over from opening it is not taken for one); before that it is ignored.
              // The page's own delay started before this wait (the page is on the screen).
              kztest::runMessageLoopFor (cmn::FullClientDialog::outsideClickDelayMs);
              const kztest::Awaited pageClosed ([&] { return ! dimmed(); });
              input.click (first.onScreen (outputFader));
              ASSERT_TRUE (pageClosed.runMessageLoopUntilTrue (20000)) << "a click outside closed the page";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Fresh instances for each dialog.
        HostedEditor first ({ 20, 20 }), second ({ 940, 20 });
        ASSERT_NE (first.plugin, nullptr);
        ASSERT_NE (second.plugin, nullptr);
        for (auto* e : { &first, &second })
            ASSERT_TRUE (kztest::runMessageLoopUntilReady ([e] { return e->host->editor->getWidth() == 869 && e->host->editor->getHeight() == 510
                                                                        && e->brightness (outputFader) > 300; }));
        const auto undimmed = first.brightness (outputFader);
        const auto dimmed = [&] { return first.brightness (outputFader) < undimmed * 6 / 10; };
        first.rememberMenuArea();

        c.open (first, dimmed);
        ASSERT_FALSE (HasFatalFailure());
        kztest::writePicture (kztest::grabWindow (first.host->window), "two_instances_" + juce::String (c.name).replaceCharacter (' ', '_') + ".png");

        // In the other instance: a knob drag, the preset menu and Escape, a footswitch click.
        const auto knobBefore = second.shown();
        const kztest::Awaited knobTurned ([&] { return second.differsIn (knobBefore, knobArea); });
        input.drag (second.onScreen (volumeKnob), second.onScreen (volumeKnob - juce::Point<int> (0, 60)));
        EXPECT_TRUE (knobTurned.runMessageLoopUntilTrue (20000)) << "knob drag";

        second.rememberMenuArea();
        const kztest::Awaited menuOpen ([&] { return second.showsMenu(); });
        input.click (second.onScreen (presetMenu));
        EXPECT_TRUE (menuOpen.runMessageLoopUntilTrue (20000)) << "preset menu";
        const kztest::Awaited menuClosed ([&] { return ! second.showsMenu(); });
        input.pressKey (XK_Escape);
        EXPECT_TRUE (menuClosed.runMessageLoopUntilTrue (20000)) << "Escape closes the menu";

        const auto bypassBefore = second.bypass(), firstBypass = first.bypass();
        const kztest::Awaited secondSwitched ([&] { return second.bypass() != bypassBefore; });
        input.click (second.onScreen (footswitch));
        EXPECT_TRUE (secondSwitched.runMessageLoopUntilTrue (20000)) << "footswitch";

        // None of it went to the first instance: its dialog stays, its window keeps its place
        // below the second one and does not take the keyboard.
        EXPECT_TRUE (dimmed());
        EXPECT_EQ (first.bypass(), firstBypass);
        EXPECT_EQ (existing.loadFileAsString(), existingText) << "the preset was overwritten";
        EXPECT_EQ (input.getTopLevelWindowOf (input.getFocusWindow()), second.windowId());
        const auto stack = input.getMappedTopLevelWindows();
        EXPECT_LT (std::find (stack.begin(), stack.end(), first.windowId()), std::find (stack.begin(), stack.end(), second.windowId()));

        const kztest::Awaited dialogGone ([&] { return ! dimmed(); });
        c.close (first, dimmed);
        ASSERT_FALSE (HasFatalFailure());
        EXPECT_TRUE (dialogGone.runMessageLoopUntilTrue()) << "closed";

        // Its own editor works again once its dialog is gone.
        const auto bypassAfter = first.bypass();
        const kztest::Awaited firstSwitched ([&] { return first.bypass() != bypassAfter; });
        input.click (first.onScreen (footswitch));
        EXPECT_TRUE (firstSwitched.runMessageLoopUntilTrue (20000));
    }
}

// One editor over the other; the upper one shrinks to 75 % through its scale menu. The part of
// the lower editor that comes out from under it shows the lower editor again, without any
// further event for it (no pointer movement over it). Both editors share one copy of the
// framework and one connection to the X server; the exposure of the lower one used to wait
// there, unhandled, for the next event that came in (measured 0.3 to 4.8 s).
TEST (Vst3HostTwoInstances, APartUncoveredByAShrinkingEditorIsRedrawn)
{
    kztest::XInput input;
    ASSERT_TRUE (input.isAvailable()) << "needs an X server with the XTEST extension";
    kztest::TempConfigFolder config;

    HostedEditor lower ({ 20, 20 });
    ASSERT_NE (lower.plugin, nullptr);
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return lower.host->editor->getWidth() == 869 && lower.brightness (outputFader) > 300; }, 20000));
    const auto alone = lower.shown();

    HostedEditor upper ({ 100, 60 });
    ASSERT_NE (upper.plugin, nullptr);
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return upper.host->editor->getWidth() == 869 && upper.brightness (outputFader) > 300; }, 20000));

    // The lower editor's output fader, under the upper editor now and clear of it at 75 %.
    const juce::Rectangle<int> uncovered { 770, 120, 80, 300 };
    ASSERT_TRUE (lower.differsIn (alone, uncovered)) << "covered";

    // The scale menu opens under the upper editor's scale button; Down picks its first item, 75 %.
    const juce::Point<int> scaleButton { 712, 16 };
    const juce::Rectangle<int> scaleMenu { 700, 50, 80, 90 };
    const auto withoutMenu = upper.shown();
    input.click (upper.onScreen (scaleButton));
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return upper.differsIn (withoutMenu, scaleMenu); }, 20000)) << "the scale menu";
    // The window shrinks, uncovers the lower editor and settles in turn: each made before the keys.
    const kztest::Awaited shrunk ([&] { return upper.host->window.getWidth() < 700; });
    const kztest::Awaited uncoveredAgain ([&] { return ! lower.differsIn (alone, uncovered); });
    const auto settled = [&] { return upper.host->window.getWidth() == 654 && upper.host->window.getHeight() == 385; };
    const kztest::Awaited settledAt75 (settled);
    const kztest::Awaited capShown ([&] { return upper.brightness (outputFader * 0.75f) > 300; });
    input.pressKey (XK_Down);
    input.pressKey (XK_Return);
    ASSERT_TRUE (shrunk.runMessageLoopUntilTrue (20000)) << upper.host->window.getWidth();

    EXPECT_TRUE (uncoveredAgain.runMessageLoopUntilTrue (20000));
    kztest::writePicture (lower.shown(), "two-instances-uncovered.png");
    // And the shrunk editor shows itself: the line on its output fader's cap.
    EXPECT_TRUE (capShown.runMessageLoopUntilTrue (20000));

    // The framework's embedding in the host posts a message at each resize of the plug-in's
    // window, which must run before the window goes: the view ends at 654 x 385.
    EXPECT_TRUE (settledAt75.runMessageLoopUntilTrue (20000)) << upper.host->window.getBounds().toString();
    kztest::dispatchPendingMessages();
}

// A producer removes one instance from the song while another's editor stays open. Each open
// view puts the host's run loop (one for all editors, as a DAW has) on a list that the
// instances share, and the plug-in's X events and messages run through it; a closing view used
// to take every entry of that loop off the list, and the editors left open then took no input
// and drew no change. An instance whose editor was never opened is there as the control.
TEST (Vst3HostTwoInstances, RemovingOneInstanceLeavesTheOtherEditorWorking)
{
    kztest::XInput input;
    ASSERT_TRUE (input.isAvailable()) << "needs an X server with the XTEST extension";
    kztest::TempConfigFolder config;

    // The volume knob without its value bubble, which only a click on it shows.
    const juce::Rectangle<int> volumeKnobFace { 306, 116, 50, 50 };

    // The editor takes a click (the footswitch, and its LED follows) and shows a change of
    // Volume that the host makes.
    const auto stillWorks = [&] (HostedEditor& editor, const char* after)
    {
        SCOPED_TRACE (after);
        const auto bypassBefore = editor.bypass();
        const kztest::Awaited switched ([&] { return editor.bypass() != bypassBefore; });
        input.click (editor.onScreen (footswitch));
        EXPECT_TRUE (switched.runMessageLoopUntilTrue()) << "a click on the footswitch";
        EXPECT_TRUE (kztest::runMessageLoopUntilReady ([&] { return (kztest::ledBrightness (editor.host->window) > 400) == (editor.bypass() < 0.5f); }))
            << "the LED shows the bypass: " << kztest::ledBrightness (editor.host->window);

        auto* volume = kztest::findParameter (*editor.plugin, "Volume");
        ASSERT_NE (volume, nullptr);
        const auto knobBefore = editor.shown();
        const kztest::Awaited redrawn ([&] { return editor.pixelsChangedIn (knobBefore, volumeKnobFace) > 40; });
        volume->setValueNotifyingHost (volume->getValue() < 0.5f ? 0.95f : 0.05f);
        EXPECT_TRUE (redrawn.runMessageLoopUntilTrue()) << "the knob shows the host's Volume: "
                                                         << editor.pixelsChangedIn (knobBefore, volumeKnobFace) << " pixels changed";
    };

    struct Case
    {
        const char* name;
        bool editorOpened;
        std::function<void (HostedEditor& first, HostedEditor& second)> remove;
    };
    const Case cases[] = {
        // The host closes the view and deletes the instance in one go.
        { "deleted with its editor open", true, [] (HostedEditor&, HostedEditor& second)
          {
              second.host.reset();
              second.plugin.reset();
          } },
        { "its editor closed, then deleted", true, [&] (HostedEditor& first, HostedEditor& second)
          {
              second.host.reset();
              ASSERT_TRUE (kztest::dispatchPendingMessages());
              stillWorks (first, "the other editor closed");
              second.plugin->releaseResources();
              second.plugin.reset();
          } },
        { "deleted, its editor never opened", false, [] (HostedEditor&, HostedEditor& second) { second.plugin.reset(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostedEditor first ({ 20, 20 }), second ({ 940, 20 }, c.editorOpened);
        ASSERT_NE (first.plugin, nullptr);
        ASSERT_NE (second.plugin, nullptr);
        for (auto* e : { &first, &second })
        {
            if (e->host == nullptr)
                continue;
            ASSERT_TRUE (kztest::runMessageLoopUntilReady ([e] { return e->host->editor->getWidth() == 869 && e->host->editor->getHeight() == 510
                                                                        && e->brightness (outputFader) > 300; }));
        }

        stillWorks (first, "both instances there");

        c.remove (first, second);
        ASSERT_FALSE (HasFatalFailure());
        stillWorks (first, "the other instance deleted");
        kztest::writePicture (first.shown(), "two-instances-one-removed.png");
    }
}
} // namespace kz_two_instances_host_test
