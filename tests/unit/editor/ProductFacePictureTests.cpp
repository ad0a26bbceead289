#include "unit/editor/EditorTestSupport.h"
#include "support/Pictures.h"
#include "ui/editor/CPUMeter.h"
#include "ui/editor/PluginControlPanelCompact.h"

using kztest::EditorFixture;

namespace
{
/** A sine block at the given peak level, in dB. */
juce::AudioBuffer<float> toneAt (float peakDb, int channels)
{
    juce::AudioBuffer<float> block (channels, 441);
    const auto peak = juce::Decibels::decibelsToGain (peakDb);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (ch, i, peak * (ch == 0 ? 1.0f : 0.8f) * std::sin (juce::MathConstants<float>::twoPi * 0.02f * (float) i));
    return block;
}
}

// The whole editor in each built-in theme with the meters showing a signal: input at -9 dB,
// output at -3 dB (the right channel a little lower).
TEST_F (EditorFixture, PicturesOfTheEditorInEachTheme)
{
    auto settings = cmn::SettingsFile::getInstance();
    struct Case { const char* theme; const char* file; };
    for (const auto& c : { Case { "Default", "editor-default.png" }, Case { "Dark", "editor-dark.png" }, Case { "Light", "editor-light.png" } })
    {
        settings->setProperty ("theme_name", c.theme);
        auto& e = openEditor();
        ASSERT_EQ (juce::Point<int> (e.getWidth(), e.getHeight()), juce::Point<int> (869, 510));
        auto* panel = dynamic_cast<cmn::PluginControlPanelCompact*> (e.getControlPanel());
        ASSERT_NE (panel, nullptr);

        // The meters' timers and the strip's texts run on the message loop, as in a host; the
        // CPU meter writes its first text after a second. The signal comes from a timer as well:
        // quicker than the meters' 40 ms, it runs between any two of their ticks, so a meter
        // never reads an empty record however late a loaded loop serves them.
        const auto input = toneAt (-9.0f, 2), output = toneAt (-3.0f, 2);
        kztest::TimerCall feed (10, kztest::TimerCall::Repeat::yes, [&]
                                {
                                    processor->getInputLevelMeasurer().measure (input, input.getNumSamples());
                                    processor->getOutputLevelMeasurer().measure (output, output.getNumSamples());
                                });
        const auto end = juce::Time::getMillisecondCounterHiRes() + 1100.0;
        ASSERT_TRUE (kztest::runMessageLoopUntil ([&]
                                                  {
                                                      return juce::Time::getMillisecondCounterHiRes() >= end
                                                             && panel->getCPUMeter().getLongCount() > 0;
                                                  },
                                                  30000));
        ASSERT_EQ (panel->getInputMeter().getNumBars(), 2);
        // -3 dB shows at exp (-9 / 20), or one 3 % decay step below it.
        EXPECT_NEAR (panel->getOutputMeter().getBar (0)->level.load(), std::exp (-9.0f * 0.05f), 0.025f);

        const auto image = kztest::paintToImage (e);
        EXPECT_TRUE (kztest::writePicture (image, c.file));
        closeEditor();
    }
    settings->setProperty ("theme_name", "Default");
}
