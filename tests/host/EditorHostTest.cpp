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
                EXPECT_TRUE (kztest::runMessageLoopUntilReady ([&] { return ledBrightness (window) > 400; }))
                    << "lit while processing: " << ledBrightness (window);
                const kztest::Awaited dark ([&] { return ledBrightness (window) < 250; });
                audio.bypassRequest.store (1);
                EXPECT_TRUE (dark.runMessageLoopUntilTrue()) << "dark while bypassed: " << ledBrightness (window);
                const kztest::Awaited lit ([&] { return ledBrightness (window) > 400; });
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
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return ledBrightness (host.window) > 400; }))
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
            // A host on a 200 % display: the view grows by both factors (give or take the pixel
            // the framework's wrapper loses when it carries the editor's bounds over the change).
            const auto expected = scaledSize (2.5f);
            const kztest::Awaited grown ([&] { return std::abs (editor->getWidth() - expected.x) <= 3
                                                      && std::abs (editor->getHeight() - expected.y) <= 3; });
            editor->setScaleFactor (2.0f);
            EXPECT_TRUE (grown.runMessageLoopUntilTrue()) << editor->getWidth() << " x " << editor->getHeight();
        }

        host.close();
        kztest::runMessageLoopFor (50);
    }

    plugin.reset(); // a save still pending is written now
    kztest::runMessageLoopFor (50);
    EXPECT_FLOAT_EQ (cmn::SettingsFile::getInstance()->getFloat ("view_scale", 0.0f), 1.25f);
}
