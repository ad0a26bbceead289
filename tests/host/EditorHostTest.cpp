#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "support/XInput.h"
#include "support/MessagePump.h"
#include "support/Pictures.h"
#include "host/LoadedPlugin.h"
#include "app/settings/SettingsFile.h"
#include "unit/settings/SettingsTestSupport.h"

#include <cmath>
#include <thread>

#include <X11/keysym.h>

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

/** The brightness (sum of red, green and blue) at the LED's centre in what the window shows:
    the pedal face sits at (253, 29) under the 32-pixel toolbar, the LED at (288, 248, 31, 31) on it. */
int ledBrightness (juce::Component& window)
{
    const auto shown = kztest::grabWindow (window);
    if (! shown.isValid())
        return -1;
    const auto c = shown.getPixelAt (253 + 288 + 15, 32 + 29 + 248 + 15);
    return c.getRed() + c.getGreen() + c.getBlue();
}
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

            const auto opened = kztest::runMessageLoopUntil ([&] { return editor->getWidth() == 869 && editor->getHeight() == 510; });
            EXPECT_TRUE (opened) << round << ": " << editor->getWidth() << " x " << editor->getHeight();
            EXPECT_EQ (window.getContentComponent()->getBounds().getWidth(), 869);

            // Long enough for the meters and the CPU meter to move. The LED waits below are generous:
            // under ThreadSanitizer on a loaded machine a relit LED once took over two seconds.
            const auto blocksBefore = audio.blocks.load();
            kztest::runMessageLoopFor (round == 0 ? 1200 : 150);
            EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return audio.blocks.load() > blocksBefore; }))
                << "audio ran while the editor was open";

            if (round == 0)
            {
                // The LED follows automation of "bypass" that arrives on the audio thread.
                EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return ledBrightness (window) > 400; }))
                    << "lit while processing: " << ledBrightness (window);
                audio.bypassRequest.store (1);
                EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return ledBrightness (window) < 250; }))
                    << "dark while bypassed: " << ledBrightness (window);
                audio.bypassRequest.store (0);
                EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return ledBrightness (window) > 400; }));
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
        ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return ledBrightness (host.window) > 400; }))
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
            input.wheel (volumeKnob, up);
            return kztest::runMessageLoopUntil ([&] { return volume->getValue() != before; });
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
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return sizeIs (scaledSize (1.25f)); }))
            << round << ": " << editor->getWidth() << " x " << editor->getHeight();

        if (round == 1)
        {
            // A host on a 200 % display: the view grows by both factors (give or take the pixel
            // the framework's wrapper loses when it carries the editor's bounds over the change).
            editor->setScaleFactor (2.0f);
            const auto expected = scaledSize (2.5f);
            EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return std::abs (editor->getWidth() - expected.x) <= 3
                                                                   && std::abs (editor->getHeight() - expected.y) <= 3; }))
                << editor->getWidth() << " x " << editor->getHeight();
        }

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
        ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return ledBrightness (host.window) > 400; }))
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
            ASSERT_TRUE (kztest::runMessageLoopUntil ([&] { return capLine() > 0; }));
            const auto unity = capLine();

            // A click on the slot well below the cap (where the framework's own track and the drawn
            // travel differ most): the cap jumps there.
            const auto low = unity + 150;
            ASSERT_FALSE (capLineNear (low));
            input.click (onScreen ({ fader.x, low }));
            ASSERT_TRUE (handled());
            EXPECT_LT (level->getValue(), level->getDefaultValue());
            EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return capLineNear (low); }))
                << "the cap is drawn where the click put the value: " << capLine() << " for " << low;

            // A double click on the cap: 0 dB, the cap back where it was.
            input.click (onScreen ({ fader.x, low - 4 }));
            input.click (onScreen ({ fader.x, low - 4 }));
            ASSERT_TRUE (handled());
            EXPECT_EQ (level->getValue(), level->getDefaultValue()) << level->getCurrentValueAsText().toStdString();
            EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return capLineNear (unity); })) << capLine();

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
            input.drag (onScreen ({ fader.x, unity + 7 }), onScreen ({ fader.x, unity + 7 + 40 }));
            ASSERT_TRUE (handled());
            EXPECT_LT (level->getValue(), level->getDefaultValue());
            EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return capLineNear (unity + 40); }))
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
