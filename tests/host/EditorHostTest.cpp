#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "support/WindowManager.h"
#include "support/XInput.h"
#include "support/MessagePump.h"
#include "support/Pictures.h"
#include "host/HostState.h"
#include "host/LoadedPlugin.h"
#include "host/PedalLed.h"
#include "host/ShownView.h"
#include "host/UserPresets.h"
#include "core/Preset.h"
#include "core/UserPresetsFolder.h"
#include "ui/look/ColourTable.h"
#include "app/settings/SettingsFile.h"
#include "unit/presets/PresetTestSupport.h"
#include "unit/settings/SettingsTestSupport.h"

#include <cmath>
#include <thread>

#include <X11/keysym.h>

// Its own namespace: the host tests compile in batches, and their helpers share names.
namespace kz_editor_host_test
{

// The plug-in's editor as a DAW opens it: through the plug-in view of the built VST3 bundle,
// inside a window of the host, while the host's audio thread runs the plug-in.
namespace
{
/** Runs the plug-in's block function on a thread of its own at about the real-time rate, with a
    tone on the input, until stopped. */
struct AudioThread
{
    explicit AudioThread (juce::AudioPluginInstance& p) : plugin (p)
    {
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            int offset = 0;
            while (! stop.load())
            {
                // Automation as a host sends it, from the audio thread.
                if (const auto value = bypassRequest.exchange (-1); value >= 0)
                    if (auto* bypass = plugin.getBypassParameter())
                        bypass->setValueNotifyingHost ((float) value);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        block.setSample (ch, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (offset + i) / 48000.0));
                offset += 512;
                plugin.processBlock (block, midi);
                peak.store (juce::jmax (peak.load(), block.getMagnitude (0, 512)));
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop { false };
    std::atomic<int> bypassRequest { -1 };
    std::atomic<int> blocks { 0 };
    std::atomic<float> peak { 0.0f };
    std::thread thread;
};


/** The current preset's name as the instance's state holds it, "*" appended while modified. */
juce::String presetNameOf (juce::AudioPluginInstance& plugin)
{
    const auto document = kztest::readDocument (plugin);
    const auto* state = document != nullptr ? document->getChildByName ("Preset_State") : nullptr;
    const auto* preset = state != nullptr ? state->getChildByName ("Preset") : nullptr;
    if (preset == nullptr)
        return "(none)";
    return preset->getStringAttribute ("name") + (state->getBoolAttribute ("preset_dirty") ? "*" : "");
}

/** Writes a user preset "Fuzz Wall" beside the factory's "Default", taken from a fresh
    instance's state, so the preset selector's arrows have somewhere to go. */
bool writeUserPreset()
{
    return kztest::writeUserPreset ("Fuzz Wall");
}

using kztest::ShownView;
} // namespace

// The editor comes up through the plug-in view at the compact view's 869 x 510 and is opened
// and closed again and again while audio runs; the plug-in logs no assertion (the test
// listener reads the plug-in's log).
TEST (Vst3HostEditor, OpensAndClosesThroughThePlugInViewWhileAudioRuns)
{
    auto plugin = kztest::loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    plugin->prepareToPlay (48000.0, 512);

    {
        AudioThread audio (*plugin);
        for (int round = 0; round < 6; ++round)
        {
            kztest::HostWindow host (*plugin);
            auto& editor = host.editor;
            auto& window = host.window;
            ASSERT_NE (editor, nullptr) << round;

            const auto opened = kztest::runMessageLoopUntilReady ([&] { return editor->getWidth() == 869 && editor->getHeight() == 510; });
            EXPECT_TRUE (opened) << round << ": " << editor->getWidth() << " x " << editor->getHeight();
            EXPECT_EQ (window.getContentComponent()->getBounds().getWidth(), 869);

            // Long enough for the meters and the CPU meter to move. The LED waits below are generous:
            // under ThreadSanitizer on a loaded machine a relit LED once took over two seconds.
            const kztest::Awaited audioRan ([&, blocksBefore = audio.blocks.load()] { return audio.blocks.load() > blocksBefore; });
            kztest::runMessageLoopFor (round == 0 ? 1200 : 150);
            EXPECT_TRUE (audioRan.runMessageLoopUntilTrue()) << "audio ran while the editor was open";

            if (round == 0)
            {
                // The LED follows automation of "bypass" that arrives on the audio thread.
                EXPECT_TRUE (kztest::runMessageLoopUntilReady ([&] { return kztest::ledBrightness (window) > 400; }))
                    << "lit while processing: " << kztest::ledBrightness (window);
                const kztest::Awaited dark ([&] { return kztest::ledBrightness (window) < 250; });
                audio.bypassRequest.store (1);
                EXPECT_TRUE (dark.runMessageLoopUntilTrue()) << "dark while bypassed: " << kztest::ledBrightness (window);
                const kztest::Awaited lit ([&] { return kztest::ledBrightness (window) > 400; });
                audio.bypassRequest.store (0);
                EXPECT_TRUE (lit.runMessageLoopUntilTrue());
            }

            host.close();
            kztest::runMessageLoopFor (50);
        }
        EXPECT_GT (audio.peak.load(), 0.01f);
    }

    plugin->releaseResources();
    plugin.reset();
    kztest::runMessageLoopFor (100);
}

// Clicks on the pedal face and on a knob give no control the keys, and neither does a click on
// the footswitch itself: Return and space after them leave the bypass alone. Through the plug-in's
// view, with the X server's own mouse and keyboard events.
TEST (Vst3HostEditor, ReturnAfterClicksOnThePedalLeavesTheBypassAlone)
{
    auto plugin = kztest::loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    auto* bypass = plugin->getBypassParameter();
    auto* volume = kztest::findParameter (*plugin, "Volume");
    ASSERT_TRUE (bypass != nullptr && volume != nullptr);
    kztest::XInput input;
    ASSERT_TRUE (input.isAvailable());

    {
        kztest::HostWindow host (*plugin);
        ASSERT_NE (host.editor, nullptr);
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return kztest::ledBrightness (host.window) > 400; }))
            << "the face is on the screen with its LED lit";

        // Places on the face, which sits at (253, 61) of the view.
        const auto origin = host.window.getContentComponent()->getScreenPosition() + juce::Point<int> (253, 61);
        const auto artwork = origin + juce::Point<int> (185, 195);
        const auto volumeKnob = origin + juce::Point<int> (80, 81);
        const auto footswitch = origin + juce::Point<int> (63, 263);

        // The plug-in takes the X server's events in order: once a turn of the VOLUME knob's wheel
        // has moved the parameter, the keys sent before it have been handled, and after a second
        // turn also what their handling posted.
        const auto turnVolume = [&] (bool up)
        {
            const auto before = volume->getValue();
            const kztest::Awaited turned ([&] { return volume->getValue() != before; });
            input.wheel (volumeKnob, up);
            return turned.runMessageLoopUntilTrue();
        };

        struct Step
        {
            const char* target;
            juce::Point<int> where;
            bool clickToggles;
        };
        const Step steps[] = {
            { "the face", artwork, false },
            { "a knob", volumeKnob, false },
            { "the footswitch", footswitch, true },
            { "the face again", artwork, false },
        };
        for (const auto& s : steps)
        {
            const auto wasBypassed = bypass->getValue() > 0.5f;
            input.click (s.where);
            input.pressKey (XK_Return);
            input.pressKey (XK_space);
            ASSERT_TRUE (turnVolume (true)) << s.target;
            ASSERT_TRUE (turnVolume (false)) << s.target;
            EXPECT_EQ (bypass->getValue() > 0.5f, s.clickToggles ? ! wasBypassed : wasBypassed)
                << "Return after a click on " << s.target;
        }

        host.close();
        kztest::runMessageLoopFor (50);
    }

    plugin->releaseResources();
    plugin.reset();
    kztest::runMessageLoopFor (100);
}

// A key changes the sound only through a control that shows it holds the keyboard. After a click
// on a knob or on a toolbar button (none of them takes keys), the arrows, Return and Escape leave
// the preset and every parameter alone. Tab then takes the keys to the preset selector, which
// wears an accent ring while it has them, and there Left loads another preset; a click on the
// same control takes them away again. Through the plug-in's view, with the X server's own mouse
// and keyboard events.
TEST (Vst3HostEditor, KeysChangeThePresetOnlyWhereTheFocusShows)
{
    // A user preset beside the factory's "Default", so the arrows have somewhere to go.
    kztest::TemporaryHome home;
    ASSERT_TRUE (writeUserPreset());

    auto plugin = kztest::loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    kztest::XInput input;
    ASSERT_TRUE (input.isAvailable());

    const auto describe = [&]
    {
        juce::String text;
        for (auto* p : plugin->getParameters())
            text << p->getName (30) << "=" << p->getValue() << " ";
        return text + "| " + presetNameOf (*plugin);
    };

    {
        kztest::HostWindow host (*plugin);
        ASSERT_NE (host.editor, nullptr);
        ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return kztest::ledBrightness (host.window) > 400; }))
            << "the face is on the screen with its LED lit";
        ShownView shown (host, input);

        // The compact view's 869 x 510 layout: the toolbar's buttons, 37 pixels wide, at y 0 to 32,
        // its preset selector at (319, 2, 294, 28); the face at (253, 61) under the toolbar.
        const auto view = host.window.getContentComponent()->getScreenPosition();
        const auto onToolbar = [view] (int x) { return view + juce::Point<int> (x, 16); };
        const auto face = view + juce::Point<int> (253, 61);
        const auto artwork = face + juce::Point<int> (185, 195);
        const auto toneKnob = face + juce::Point<int> (183, 81);
        const auto ringShows = [&] { return shown.ringShows(); };
        const auto toneBubbleShows = [&] { return shown.toneBubbleShows(); };
        const auto settle = [&] { return shown.settle(); };

        // The scale menu opens under its button, over the output fader's bay.
        const auto scaleMenuShows = [&] { return ShownView::near (shown.shownAt ({ 780, 110 }), ShownView::themeColour (ThemeColourId::popupMenuBackground)); };

        struct Target
        {
            const char* name;
            juce::Point<int> where;
        };
        const Target targets[] = {
            { "a knob", toneKnob },
            { "the B button", onToolbar (217) },
            { "the A button", onToolbar (171) },
            { "the sync button", onToolbar (263) },
            { "the undo button", onToolbar (79) },
            { "the redo button", onToolbar (125) },
            { "the scale button", onToolbar (711) },
        };
        const unsigned long keys[] = { XK_Left, XK_Up, XK_Right, XK_Down, XK_Left, XK_Return, XK_Escape };

        for (const auto& target : targets)
        {
            SCOPED_TRACE (target.name);
            ASSERT_FALSE (ringShows());
            input.click (target.where);
            if (target.where == onToolbar (711))
            {
                ASSERT_TRUE (kztest::runMessageLoopUntil (scaleMenuShows)) << "the scale menu opens";
                input.pressKey (XK_Escape);
                ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return ! scaleMenuShows(); })) << "Escape closes it";
            }
            ASSERT_TRUE (settle());

            const auto before = describe();
            for (const auto key : keys)
                input.pressKey (key);
            ASSERT_TRUE (settle());
            EXPECT_EQ (describe(), before) << "keys after a click on " << target.name;
            EXPECT_FALSE (ringShows()) << "no control took the keys";

            // Tab gives the selector the keys (a knob's bubble, while shown, would take them first,
            // showing its own edit field); the selector shows that it has them, and there the
            // arrows step through the presets.
            if (toneBubbleShows())
            {
                ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return ! toneBubbleShows(); }));
            }
            input.pressKey (XK_Tab);
            ASSERT_TRUE (settle());
            EXPECT_TRUE (ringShows()) << "the preset selector shows that it holds the keys";
            if (target.where == toneKnob)
                kztest::writePicture (kztest::grabWindow (host.window), "preset-box-focused.png");

            const auto preset = presetNameOf (*plugin);
            input.pressKey (XK_Left);
            ASSERT_TRUE (settle());
            EXPECT_NE (presetNameOf (*plugin), preset) << "Left in the selector loads the previous preset";

            // A click on the same control (on the face, for the scale button with its menu) hands
            // the keys back to the editor, which uses none of them.
            input.click (target.where == onToolbar (711) ? artwork : target.where);
            ASSERT_TRUE (settle());
            EXPECT_FALSE (ringShows()) << "the click took the keys from the selector";
            const auto afterClick = presetNameOf (*plugin);
            input.pressKey (XK_Left);
            ASSERT_TRUE (settle());
            EXPECT_EQ (presetNameOf (*plugin), afterClick) << "Left after the click";
        }

        host.close();
        kztest::runMessageLoopFor (50);
    }

    plugin->releaseResources();
    plugin.reset();
    kztest::runMessageLoopFor (100);
}

namespace
{
/** The plug-in's view in a host window on a desktop whose window manager gives a window the
    input focus when it is clicked (openbox, like most desktops): each click in the view then
    takes the X focus to the host's window and back to the view. A user preset beside the
    factory's gives the selector's arrows somewhere to go. */
struct Vst3HostEditorFocusOnClick : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (writeUserPreset());
        ASSERT_TRUE (manager.isRunning()) << "needs openbox";
        ASSERT_TRUE (input.isAvailable());
        plugin = kztest::loadPlugin (48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        host = std::make_unique<kztest::HostWindow> (*plugin);
        ASSERT_NE (host->editor, nullptr);
        view = std::make_unique<ShownView> (*host, input);
        ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return kztest::ledBrightness (host->window) > 400; }))
            << "the face is on the screen with its LED lit";
    }

    void TearDown() override
    {
        view.reset();
        host.reset();
        kztest::runMessageLoopFor (50);
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
        kztest::runMessageLoopFor (100);
    }

    kztest::TemporaryHome home;
    kztest::WindowManager manager;
    kztest::XInput input;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<kztest::HostWindow> host;
    std::unique_ptr<ShownView> view;
};
} // namespace

// After Tab has given the preset selector the keys, a click on a knob, the face, the footswitch
// or a toolbar button gives them to the editor, as in the program's own window, though here every
// click brings the view to the front: the selector's ring goes and Left loads no preset. Through
// the plug-in's view, with the X server's own mouse and keyboard events.
TEST_F (Vst3HostEditorFocusOnClick, AClickOnAControlWithoutKeysTakesThemFromThePresetSelector)
{
    // Places in the view: the face sits at (253, 61) under the toolbar.
    const juce::Point<int> face (253, 61);
    struct Target
    {
        const char* name;
        juce::Point<int> where;
    };
    const Target targets[] = {
        { "a knob", face + juce::Point<int> (183, 81) },
        { "the pedal face", face + juce::Point<int> (185, 195) },
        { "the footswitch", face + juce::Point<int> (63, 263) },
        { "the A button", { 171, 16 } },
        { "the B button", { 217, 16 } },
        { "the sync button", { 263, 16 } },
    };
    // The user's first click in the view gives it the keyboard.
    input.click (view->onScreen (face + juce::Point<int> (185, 195)));
    ASSERT_TRUE (view->settle());

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.name);
        if (view->toneBubbleShows())
        {
            ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return ! view->toneBubbleShows(); }));
        }
        input.pressKey (XK_Tab);
        ASSERT_TRUE (view->settle());
        ASSERT_TRUE (view->ringShows()) << "Tab gives the preset selector the keys";

        input.click (view->onScreen (target.where));
        ASSERT_TRUE (view->settle());
        EXPECT_FALSE (view->ringShows()) << "the click took the keys from the selector";
        const auto preset = presetNameOf (*plugin);
        input.pressKey (XK_Left);
        ASSERT_TRUE (view->settle());
        EXPECT_EQ (presetNameOf (*plugin), preset) << "Left after the click";
    }
}

// Tab and Shift+Tab never leave the keys where nothing shows them: after a click on the face the
// view holds the keys and shows no ring, and from there every press lands on the preset selector,
// which wears its ring and loads the next preset on Right, as in the program's own window.
// Through the plug-in's view, with the X server's own keys.
TEST_F (Vst3HostEditorFocusOnClick, TabLandsOnlyWhereARingShowsTheKeys)
{
    const juce::Point<int> faceArtwork (253 + 185, 61 + 195);
    for (const auto shift : { false, true })
    {
        const auto keyName = juce::String (shift ? "Shift+Tab" : "Tab");
        input.click (view->onScreen (faceArtwork));
        ASSERT_TRUE (view->settle());
        ASSERT_FALSE (view->ringShows()) << "a click on the face leaves the selector without the keys";

        for (int press = 1; press <= 3; ++press)
        {
            if (shift)
                input.pressKeyWith (XK_Shift_L, XK_Tab);
            else
                input.pressKey (XK_Tab);
            ASSERT_TRUE (view->settle());
            ASSERT_TRUE (view->ringShows()) << keyName << " " << press << ": the keys went where nothing shows them";
        }

        const kztest::Awaited nextPreset ([&, preset = presetNameOf (*plugin)] { return presetNameOf (*plugin) != preset; });
        input.pressKey (XK_Right);
        EXPECT_TRUE (nextPreset.runMessageLoopUntilTrue()) << "Right after " << keyName << " loads the next preset";
        ASSERT_TRUE (view->settle());
        EXPECT_TRUE (view->ringShows()) << "the selector keeps the keys";
    }
}

// In the save dialog a click on a field gives it the keys, as in the program's own window:
// what is typed after a click on Category goes there, and after a click back on Name into Name.
TEST_F (Vst3HostEditorFocusOnClick, AClickOnATextFieldGivesItTheKeys)
{
    // The save dialog, from Save As in the preset menu, opens with the keys in its Name field,
    // its proposed name selected. A field holding the keys has an outline in the caret's colour.
    const juce::Point<int> presetMenu (450, 16), saveAsInPresetMenu (393, 58);
    const juce::Rectangle<int> nameField (237, 203, 396, 25), categoryField (237, 267, 396, 25);
    const auto hasKeys = [&] (juce::Rectangle<int> field)
    {
        return ShownView::near (view->shownAt ({ field.getX(), field.getCentreY() }), ShownView::themeColour (ThemeColourId::textEditorCaret));
    };
    const auto menuShows = [&] { return ShownView::near (view->shownAt ({ 560, 88 }), ShownView::themeColour (ThemeColourId::popupMenuBackgroundActive)); };
    input.click (view->onScreen (presetMenu));
    ASSERT_TRUE (kztest::runMessageLoopUntil (menuShows)) << "the preset menu with its current preset lit";
    view->clickMenuItem (saveAsInPresetMenu);
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return hasKeys (nameField); })) << "the save dialog";

    // A click on Category, typing, a click at the end of Name, typing, Return.
    input.click (view->onScreen (categoryField.getCentre()));
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return hasKeys (categoryField) && ! hasKeys (nameField); }))
        << "a click on Category gives it the keys";
    view->type ("cleans");
    input.click (view->onScreen ({ nameField.getRight() - 30, nameField.getCentreY() }));
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return hasKeys (nameField) && ! hasKeys (categoryField); }))
        << "a click back on Name gives it the keys";
    kztest::writePicture (kztest::grabWindow (host->window), "save-dialog-in-host-name-clicked-after-category.png");
    view->type (" 2");

    const auto presets = cmn::getUserPresetsFolder();
    const auto saved = [&] { return presets.findChildFiles (juce::File::findFiles, true, "*.zembrik_preset").size() == 2; };
    const kztest::Awaited written (saved);
    input.pressKey (XK_Return);
    ASSERT_TRUE (written.runMessageLoopUntilTrue()) << "Return saves the preset";
    for (const auto& file : presets.findChildFiles (juce::File::findFiles, true, "*.zembrik_preset"))
    {
        if (file.getFileName() != "Fuzz Wall.zembrik_preset")
        {
            EXPECT_EQ (file.getRelativePathFrom (presets), "User/cleans/MyPreset 2.zembrik_preset")
                << "the name typed into Name and the category into Category";
        }
    }
}

// In the save dialog Tab goes round Name, Category, OK and Cancel (Shift+Tab the other way) and
// never leaves the dialog: whatever holds the keys wears a ring in the caret's colour, and only
// that one. Space or Return presses the button that wears it: Cancel closes without saving, OK
// saves. With the X server's own keys, through the plug-in's view.
TEST_F (Vst3HostEditorFocusOnClick, TabGoesRoundTheSaveDialogShowingWhereTheKeysAre)
{
    // The dialog's places in the view: the fields' rings and the buttons' rings, each at its left edge.
    const juce::Point<int> presetMenu (450, 16), saveAsInPresetMenu (393, 58);
    struct Place
    {
        const char* name;
        juce::Point<int> ring;
    };
    const Place name { "Name", { 237, 215 } }, category { "Category", { 237, 279 } }, ok { "OK", { 235, 344 } },
        cancel { "Cancel", { 440, 344 } };
    const Place* const places[] = { &name, &category, &ok, &cancel };

    const auto caret = ShownView::themeColour (ThemeColourId::textEditorCaret);
    const auto ringsShown = [&]
    {
        const auto shown = kztest::grabWindow (host->window);
        juce::StringArray names;
        for (const auto* p : places)
            if (shown.isValid() && ShownView::near (shown.getPixelAt (p->ring.x, p->ring.y), caret))
                names.add (p->name);
        return names.joinIntoString (" ");
    };
    // Waits until only that place wears the ring; on a time-out, says what showed instead.
    const auto onlyRingOn = [&] (const Place& place) -> ::testing::AssertionResult
    {
        if (kztest::runMessageLoopUntil ([&] { return ringsShown() == place.name; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the keys should show on " << place.name << "; rings shown: '" << ringsShown() << "'";
    };

    const auto presets = cmn::getUserPresetsFolder();
    const auto savedFiles = [&] { return presets.findChildFiles (juce::File::findFiles, true, "*.zembrik_preset").size(); };
    const auto filesBefore = savedFiles();
    const auto saveWindowShows = [&] { return ringsShown().isNotEmpty(); };
    const auto openSaveAs = [&]
    {
        const auto menuShows = [&] { return ShownView::near (view->shownAt ({ 560, 88 }), ShownView::themeColour (ThemeColourId::popupMenuBackgroundActive)); };
        input.click (view->onScreen (presetMenu));
        if (! kztest::runMessageLoopUntil (menuShows))
            return ::testing::AssertionFailure() << "the preset menu did not open";
        view->clickMenuItem (saveAsInPresetMenu);
        return onlyRingOn (name);
    };

    // Round the dialog and back.
    ASSERT_TRUE (openSaveAs()) << "the save dialog opens with the keys in Name";
    for (const auto* next : { &category, &ok, &cancel, &name, &category })
    {
        input.pressKey (XK_Tab);
        const auto shown = onlyRingOn (*next);
        if (next == &ok)
            kztest::writePicture (kztest::grabWindow (host->window), "save-dialog-ok-has-the-keys.png");
        ASSERT_TRUE (shown) << "after Tab";
    }
    for (const auto* previous : { &name, &cancel, &ok })
    {
        input.pressKeyWith (XK_Shift_L, XK_Tab);
        ASSERT_TRUE (onlyRingOn (*previous)) << "after Shift+Tab";
    }

    // Space, and Return, on Cancel close the dialog and save nothing (Return elsewhere in it saves).
    const auto closedBy = [&] (unsigned long key) -> ::testing::AssertionResult
    {
        const kztest::Awaited closed ([&] { return ! saveWindowShows(); });
        input.pressKey (key);
        if (! closed.runMessageLoopUntilTrue())
            return ::testing::AssertionFailure() << "the dialog stays open";
        return ::testing::AssertionSuccess();
    };
    input.pressKey (XK_Tab);
    ASSERT_TRUE (onlyRingOn (cancel));
    EXPECT_TRUE (closedBy (XK_space)) << "Space on Cancel";
    ASSERT_TRUE (view->settle());
    EXPECT_EQ (savedFiles(), filesBefore) << "Space on Cancel saves nothing";

    ASSERT_TRUE (openSaveAs());
    for (const auto* next : { &category, &ok, &cancel })
    {
        input.pressKey (XK_Tab);
        ASSERT_TRUE (onlyRingOn (*next));
    }
    EXPECT_TRUE (closedBy (XK_Return)) << "Return on Cancel";
    ASSERT_TRUE (view->settle());
    EXPECT_EQ (savedFiles(), filesBefore) << "Return on Cancel saves nothing";

    // Space on OK saves "MyPreset" and closes the dialog.
    ASSERT_TRUE (openSaveAs());
    for (const auto* next : { &category, &ok })
    {
        input.pressKey (XK_Tab);
        ASSERT_TRUE (onlyRingOn (*next));
    }
    const kztest::Awaited saved ([&] { return savedFiles() == filesBefore + 1; });
    EXPECT_TRUE (closedBy (XK_space)) << "Space on OK";
    EXPECT_TRUE (saved.runMessageLoopUntilTrue()) << "Space on OK saves";
}

// The user's view scale survives the host: the framework's wrapper gives the editor the host's
// scale each time it creates it (1 on Linux). A saved 125 % opens the editor at 125 % and
// stays in the settings file; a host scale multiplies it and is not stored either.
TEST (Vst3HostEditor, TheHostScaleKeepsTheUsersViewScale)
{
    kztest::TempConfigFolder config;
    {
        auto settings = cmn::SettingsFile::getInstance();
        settings->setProperty ("view_scale", 1.25);
        settings->saveSettings();
    }

    auto plugin = kztest::loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    const auto scaledSize = [] (float scale)
    {
        return juce::Point<int> ((int) std::ceil (869.0f * scale), (int) std::ceil (510.0f * scale));
    };

    for (int round = 0; round < 2; ++round)
    {
        kztest::HostWindow host (*plugin);
        auto& editor = host.editor;
        ASSERT_NE (editor, nullptr);

        const auto sizeIs = [&] (juce::Point<int> size) { return editor->getWidth() == size.x && editor->getHeight() == size.y; };
        EXPECT_TRUE (kztest::runMessageLoopUntilReady ([&] { return sizeIs (scaledSize (1.25f)); }))
            << round << ": " << editor->getWidth() << " x " << editor->getHeight();

        if (round == 1)
        {
            // A host on a 150 % display: the view grows by both factors (give or take the pixel
            // the framework's wrapper loses when it carries the editor's bounds over the change).
            const auto expected = scaledSize (1.875f);
            const kztest::Awaited grown ([&] { return std::abs (editor->getWidth() - expected.x) <= 3
                                                      && std::abs (editor->getHeight() - expected.y) <= 3; });
            editor->setScaleFactor (1.5f);
            EXPECT_TRUE (grown.runMessageLoopUntilTrue()) << editor->getWidth() << " x " << editor->getHeight();
        }

        host.close();
        kztest::runMessageLoopFor (50);
    }

    plugin.reset(); // a save still pending is written now
    kztest::runMessageLoopFor (50);
    EXPECT_FLOAT_EQ (cmn::SettingsFile::getInstance()->getFloat ("view_scale", 0.0f), 1.25f);
}


// In a host that scales the view by 1.5 (a 150 % display), the editor's own scale menu does not
// offer 150 %: the view would be 1956 x 1148, larger than the screen. 125 % is offered and taken.
// When the host's scale grows to 2, the view falls to the largest scale that fits (100 %) and
// the scale button stays on the screen; back at 1.5 the user's 125 % returns, and only the
// user's choice is stored. With the X server's pointer and keys, through the plug-in's view.
TEST (Vst3HostEditor, NoScaleMakesTheViewLargerThanTheScreen)
{
    kztest::TempConfigFolder config;
    auto plugin = kztest::loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    kztest::XInput input;
    ASSERT_TRUE (input.isAvailable());

    {
        kztest::HostWindow host (*plugin, { 0, 0 });
        auto& editor = host.editor;
        ASSERT_NE (editor, nullptr);
        auto& view = *host.window.getContentComponent();

        // The view at a total scale, give or take the pixel the framework's wrapper loses when it
        // carries the editor's bounds over a change of the host's scale.
        const auto viewIsAt = [&] (float scale)
        {
            return std::abs (editor->getWidth() - (int) std::ceil (869.0f * scale)) <= 3
                   && std::abs (editor->getHeight() - (int) std::ceil (510.0f * scale)) <= 3;
        };
        const auto viewSize = [&] { return juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()); };
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return viewIsAt (1.0f); })) << viewSize();

        const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect (view.getScreenBounds())->userArea;
        ASSERT_TRUE (area.getWidth() * 4 < 869 * 9 && area.getWidth() >= 869 * 2 && area.getHeight() >= 510 * 2)
            << "a screen on which 150 % x 1.5 does not fit and 100 % x 2 does: " << area.toString();

        // Places in the compact view, in the editor's units: the scale button, the menu's items
        // and the text of its first item ("75%"), where the view is dark without the menu.
        const juce::Point<int> scaleButton { 711, 16 }, item125 { 740, 99 }, item150 { 740, 121 };
        const juce::Rectangle<int> firstItemText { 712, 49, 40, 12 };
        const auto onScreen = [&] (juce::Point<int> p, float scale) { return view.localPointToGlobal ((p.toFloat() * scale).roundToInt()); };
        const auto showsMenu = [&] (float scale)
        {
            const auto shown = kztest::grabWindow (host.window);
            if (! shown.isValid())
                return false;
            const auto text = host.window.getLocalArea (&view, (firstItemText.toFloat() * scale).getSmallestIntegerContainer());
            int brightest = 0;
            for (int y = text.getY(); y < text.getBottom(); ++y)
                for (int x = text.getX(); x < text.getRight(); ++x)
                {
                    const auto c = shown.getPixelAt (x, y);
                    brightest = juce::jmax (brightest, c.getRed() + c.getGreen() + c.getBlue());
                }
            return brightest > 500;
        };
        const auto insideTheScreen = [&] { return area.contains (view.getScreenBounds()); };

        const kztest::Awaited atHostScale ([&] { return viewIsAt (1.5f); });
        editor->setScaleFactor (1.5f); // as the host does through the view's content scale
        ASSERT_TRUE (atHostScale.runMessageLoopUntilTrue()) << viewSize();

        ASSERT_FALSE (showsMenu (1.5f));
        input.click (onScreen (scaleButton, 1.5f));
        ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return showsMenu (1.5f); })) << "the scale menu opens";
        kztest::writePicture (kztest::grabWindow (host.window), "scale_menu_at_host_scale_1.5.png");

        // 150 % is there but not offered: a click on it leaves the menu open, and 125 % is taken.
        // The menu takes a click for the item it highlights, which follows the pointer on its own
        // timer: 125 % is clicked once its row shows the pointer over it.
        const auto rowShade = [&] (juce::Point<int> item)
        {
            const auto shown = kztest::grabWindow (host.window);
            const auto row = host.window.getLocalArea (&view, (juce::Rectangle<int> (700, item.y - 8, 90, 16).toFloat() * 1.5f)
                                                                  .getSmallestIntegerContainer());
            juce::int64 sum = 0;
            for (int y = row.getY(); y < row.getBottom(); ++y)
                for (int x = row.getX(); x < row.getRight(); ++x)
                {
                    const auto c = shown.getPixelAt (x, y);
                    sum += c.getRed() + c.getGreen() + c.getBlue();
                }
            return sum / juce::jmax (1, row.getWidth() * row.getHeight());
        };
        input.click (onScreen (item150, 1.5f));
        const auto unlit = rowShade (item125);
        const kztest::Awaited item125Lit ([&] { return std::abs (rowShade (item125) - unlit) > 20; });
        input.moveTo (onScreen (item125, 1.5f));
        ASSERT_TRUE (item125Lit.runMessageLoopUntilTrue()) << "the pointer highlights 125 %";
        EXPECT_TRUE (showsMenu (1.5f)) << "a click on 150 % leaves the menu open";
        input.click (onScreen (item125, 1.5f));
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return viewIsAt (1.25f * 1.5f); })) << viewSize();
        EXPECT_TRUE (insideTheScreen()) << view.getScreenBounds().toString() << " on " << area.toString();

        // The host's scale grows: 125 % x 2 would not fit, 100 % x 2 does.
        const kztest::Awaited atLargerHostScale ([&] { return viewIsAt (2.0f); });
        editor->setScaleFactor (2.0f);
        EXPECT_TRUE (atLargerHostScale.runMessageLoopUntilTrue()) << viewSize();
        EXPECT_TRUE (insideTheScreen()) << view.getScreenBounds().toString() << " on " << area.toString();

        // The scale button is on the screen and opens the menu.
        ASSERT_FALSE (showsMenu (2.0f));
        input.click (onScreen (scaleButton, 2.0f));
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return showsMenu (2.0f); })) << "the scale menu opens at 2";
        kztest::writePicture (kztest::grabWindow (host.window), "scale_menu_at_host_scale_2.png");
        input.pressKey (XK_Escape);
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return ! showsMenu (2.0f); })) << "Escape closes the menu";

        // Back at 1.5, the user's 125 % fits again.
        const kztest::Awaited atUsersScale ([&] { return viewIsAt (1.25f * 1.5f); });
        editor->setScaleFactor (1.5f);
        EXPECT_TRUE (atUsersScale.runMessageLoopUntilTrue()) << viewSize();

        host.close();
        kztest::runMessageLoopFor (50);
    }

    plugin.reset(); // a save still pending is written now
    kztest::runMessageLoopFor (50);
    EXPECT_FLOAT_EQ (cmn::SettingsFile::getInstance()->getFloat ("view_scale", 0.0f), 1.25f);
}

// The compact view's Input and Output faders under the X server's pointer: a click on a cap
// grabs it and changes nothing (wherever on the cap it lands), a drag then moves the cap by the
// pointer's movement, and a click on the slot away from the cap puts the cap's centre line under
// the pointer. The cap is found by its light centre line in what the window shows.
TEST (Vst3HostEditor, AClickOnAFadersCapGrabsItWithoutMovingIt)
{
    auto plugin = kztest::loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    auto* volume = kztest::findParameter (*plugin, "Volume");
    ASSERT_NE (volume, nullptr);
    kztest::XInput input;
    ASSERT_TRUE (input.isAvailable());

    {
        kztest::HostWindow host (*plugin);
        ASSERT_NE (host.editor, nullptr);
        ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return kztest::ledBrightness (host.window) > 400; }))
            << "the face is on the screen with its LED lit";

        auto* content = host.window.getContentComponent();
        const auto onScreen = [&] (juce::Point<int> p) { return content->localPointToGlobal (p); };
        const auto volumeKnob = juce::Point<int> (253 + 80, 61 + 81);

        // Events reach the plug-in in order: once a turn of the VOLUME knob's wheel has moved it,
        // the clicks before it have been handled, and after a second turn what they posted too.
        const auto handled = [&]
        {
            for (const auto up : { true, false })
            {
                const auto before = volume->getValue();
                input.wheel (onScreen (volumeKnob), up);
                if (! kztest::runMessageLoopUntil ([&] { return volume->getValue() != before; }))
                    return false;
            }
            return true;
        };

        struct Fader
        {
            const char* name;
            int x; // the middle of the fader's column, in the view
        };
        for (const auto& fader : { Fader { "In Gain", 67 }, Fader { "Out Gain", 810 } })
        {
            SCOPED_TRACE (fader.name);
            auto* level = kztest::findParameter (*plugin, fader.name);
            ASSERT_NE (level, nullptr);

            // The y of the cap's centre line: the brightest row of the fader's column.
            const auto capLine = [&]
            {
                const auto shown = kztest::grabWindow (host.window);
                if (! shown.isValid())
                    return -1;
                const auto x = host.window.getLocalPoint (content, juce::Point<int> (fader.x, 0)).x;
                int best = -1, brightest = 0;
                for (int y = 70; y < 470; ++y)
                {
                    const auto inWindow = host.window.getLocalPoint (content, juce::Point<int> (fader.x, y));
                    const auto c = shown.getPixelAt (x, inWindow.y);
                    const auto b = c.getRed() + c.getGreen() + c.getBlue();
                    if (b > brightest)
                        brightest = b, best = y;
                }
                return brightest > 450 ? best : -1;
            };
            const auto capLineNear = [&] (int y) { return std::abs (capLine() - y) <= 1; };

            ASSERT_FLOAT_EQ (level->getValue(), level->getDefaultValue());
            ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return capLine() > 0; }));
            const auto unity = capLine();

            // A click on the slot well below the cap (where the framework's own track and the drawn
            // travel differ most): the cap jumps there.
            const auto low = unity + 150;
            const kztest::Awaited jumped ([&] { return capLineNear (low); });
            input.click (onScreen ({ fader.x, low }));
            ASSERT_TRUE (handled());
            EXPECT_LT (level->getValue(), level->getDefaultValue());
            EXPECT_TRUE (jumped.runMessageLoopUntilTrue())
                << "the cap is drawn where the click put the value: " << capLine() << " for " << low;

            // A double click on the cap: 0 dB, the cap back where it was.
            const kztest::Awaited backAtUnity ([&] { return capLineNear (unity); });
            input.click (onScreen ({ fader.x, low - 4 }));
            input.click (onScreen ({ fader.x, low - 4 }));
            ASSERT_TRUE (handled());
            EXPECT_EQ (level->getValue(), level->getDefaultValue()) << level->getCurrentValueAsText().toStdString();
            EXPECT_TRUE (backAtUnity.runMessageLoopUntilTrue()) << capLine();

            // Clicks on the cap at its line, 7 px below and 8 px above it: nothing moves. Each
            // lands 8 px or more from the one before, so none makes a double click.
            for (const auto offset : { 7, -8, 0, 9 })
            {
                input.click (onScreen ({ fader.x, unity + offset }));
                ASSERT_TRUE (handled());
                EXPECT_EQ (level->getValue(), level->getDefaultValue())
                    << "click " << offset << " px from the line: " << level->getCurrentValueAsText().toStdString();
            }
            EXPECT_TRUE (capLineNear (unity)) << capLine();

            // A drag from a point of the cap moves it by the pointer's movement.
            const kztest::Awaited dragged ([&] { return capLineNear (unity + 40); });
            input.drag (onScreen ({ fader.x, unity + 7 }), onScreen ({ fader.x, unity + 7 + 40 }));
            ASSERT_TRUE (handled());
            EXPECT_LT (level->getValue(), level->getDefaultValue());
            EXPECT_TRUE (dragged.runMessageLoopUntilTrue())
                << capLine() << " for " << unity + 40;
        }
        kztest::writePicture (kztest::grabWindow (host.window), "fader-caps-dragged.png");

        host.close();
        kztest::runMessageLoopFor (50);
    }

    plugin->releaseResources();
    plugin.reset();
    kztest::runMessageLoopFor (100);
}
} // namespace kz_editor_host_test
