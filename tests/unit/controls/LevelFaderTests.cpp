#include "ui/controls/HorzLevelFader.h"
#include "ui/controls/LevelFader.h"

#include "effects/JuceProcWrapper.h"
#include "support/TestEditor.h"
#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"
#include "unit/look/LookTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** A measurer fed one block of a constant level on the given channels. */
struct MeterFixture
{
    MeterFixture() { fader.setSize (300, 40); }
    ~MeterFixture() { fader.setLevelMeasurer (nullptr); }

    void feed (int channels, float amplitude)
    {
        juce::AudioBuffer<float> block (channels, 64);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), amplitude, 64);
        measurer->measure (block, 64);
    }

    void tick (int channels, float amplitude)
    {
        feed (channels, amplitude);
        fader.update();
    }

    LevelMeasurer::Ptr measurer { new LevelMeasurer (-100.0f) };
    cmn::LevelFader fader { nullptr };
};
} // namespace

TEST (LevelFader, FaderLawOfTheMeter)
{
    struct Case
    {
        float db, position;
    };
    const Case cases[] = { { 0.0f, 0.7408f }, { 6.0f, 1.0f }, { -6.0f, 0.5488f }, { 12.0f, 1.3499f },
                           { -99.9f, 0.0050f }, { -100.0f, 0.0f }, { -120.0f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (cmn::LevelFader::positionForDb (c.db), c.position, 1e-4f) << c.db << " dB";
}

// A measurer reads digital silence as its floor; the processor's floor is -96 dB, where the
// fader law still gives a sliver of bar. Silence shows no bar at all.
TEST (LevelFader, DigitalSilenceShowsNoBar)
{
    MeterFixture f;
    f.measurer = new LevelMeasurer (-96.0f);
    f.fader.setLevelMeasurer (f.measurer.get());
    for (int i = 0; i < 3; ++i)
        f.tick (2, 0.0f);
    ASSERT_EQ (f.fader.getNumBars(), 2);
    EXPECT_EQ (f.fader.getBar (0)->getLevel(), 0.0f);
    EXPECT_EQ (f.fader.getBar (1)->getLevel(), 0.0f);

    // Just above the floor is a level.
    f.tick (1, juce::Decibels::decibelsToGain (-95.0f));
    EXPECT_NEAR (f.fader.getBar (0)->getLevel(), cmn::LevelFader::positionForDb (-95.0f), 1e-6f);
}

TEST (LevelFader, BarsFollowTheChannelCountUpToTwo)
{
    struct Case
    {
        int channels, bars;
    };
    const Case cases[] = { { 1, 1 }, { 2, 2 }, { 6, 2 }, { 1, 1 } };

    MeterFixture f;
    f.fader.setLevelMeasurer (f.measurer.get());
    EXPECT_TRUE (f.fader.isUpdateRunning());
    EXPECT_EQ (f.fader.getNumBars(), 0);

    for (const auto& c : cases)
    {
        f.tick (c.channels, 0.5f);
        EXPECT_EQ (f.fader.getNumBars(), c.bars) << c.channels << " channels";
    }

    f.fader.setLevelMeasurer (nullptr);
    EXPECT_EQ (f.fader.getNumBars(), 0);
    EXPECT_FALSE (f.fader.isUpdateRunning());
}

TEST (LevelFader, LevelRisesAtOnceAndFallsThreePercentATick)
{
    MeterFixture f;
    f.fader.setLevelMeasurer (f.measurer.get());

    f.tick (1, 1.0f); // 0 dB
    auto* bar = f.fader.getBar (0);
    ASSERT_NE (bar, nullptr);
    EXPECT_NEAR (bar->getLevel(), 0.7408f, 1e-4f);

    // Silence: 3 % less every tick until it is at or below 0.01, then 0.
    auto expected = bar->getLevel();
    int ticks = 0;
    while (expected > 0.0f && ticks < 1000)
    {
        f.fader.update(); // nothing measured since the last read
        expected = expected > 0.01f ? expected * 0.97f : 0.0f;
        EXPECT_FLOAT_EQ (bar->getLevel(), expected) << "tick " << ticks;
        ++ticks;
    }
    EXPECT_EQ (bar->getLevel(), 0.0f);
    EXPECT_EQ (ticks, 143); // 0.7408 x 0.97^142 is the last value above 0.01

    // A louder reading takes over at once, a quieter one does not.
    f.tick (1, 0.25f);
    EXPECT_NEAR (bar->getLevel(), cmn::LevelFader::positionForDb (-12.04f), 1e-3f);
    f.tick (1, 0.5f);
    EXPECT_NEAR (bar->getLevel(), cmn::LevelFader::positionForDb (-6.02f), 1e-3f);
    f.tick (1, 0.25f);
    EXPECT_NEAR (bar->getLevel(), cmn::LevelFader::positionForDb (-6.02f) * 0.97f, 1e-3f);

    // A steady tone holds the bar still: it used to fall 3 % and jump back on every other tick.
    for (int i = 0; i < 4; ++i)
    {
        f.tick (1, 0.5f);
        EXPECT_NEAR (bar->getLevel(), cmn::LevelFader::positionForDb (-6.02f), 1e-3f) << "tick " << i;
    }
}

TEST (LevelFader, OverloadMarkHoldsTwentyTwoTicks)
{
    MeterFixture f;
    f.fader.setLevelMeasurer (f.measurer.get());

    f.tick (2, 1.0f); // 0 dB: p = 0.74, no overload
    EXPECT_EQ (f.fader.getBar (0)->getOverload(), 0.0f);

    f.tick (2, 1.98f); // +5.93 dB: p = 0.9965 > 0.98
    EXPECT_EQ (f.fader.getBar (0)->getOverload(), 1.0f);
    EXPECT_EQ (f.fader.getBar (1)->getOverload(), 1.0f);

    int shown = 0;
    for (int i = 0; i < 40; ++i)
    {
        f.fader.update();
        if (f.fader.getBar (0)->getOverload() > 0.5f)
            ++shown;
    }
    EXPECT_EQ (shown, 22);

    // The mark sits at p = 0.98, about +5.6 dB.
    MeterFixture g;
    g.fader.setLevelMeasurer (g.measurer.get());
    g.tick (1, 1.90f); // +5.58 dB: p = 0.9790
    EXPECT_EQ (g.fader.getBar (0)->getOverload(), 0.0f);
    g.tick (1, 1.91f); // +5.62 dB: p = 0.9812
    EXPECT_EQ (g.fader.getBar (0)->getOverload(), 1.0f);
}

TEST (LevelFader, BarsShareTheMeterAreaInsideTheThumbTravel)
{
    MeterFixture f;
    f.fader.setLevelMeasurer (f.measurer.get());
    const auto t = f.fader.getSlider().getThumbWidth();
    EXPECT_EQ (t, juce::roundToInt (63.0 * 40 / 74));

    f.tick (1, 0.5f);
    const auto one = f.fader.getBar (0)->getBounds();
    // 34 px high area: f = 34 / 1.5, a gap of f / 4 above.
    EXPECT_EQ (one, juce::Rectangle<float> ((float) t * 0.5f, 3.0f + 34.0f / 1.5f / 4.0f, 300.0f - (float) t, 34.0f / 1.5f).toNearestInt());

    f.tick (2, 0.5f);
    const auto top = f.fader.getBar (0)->getBounds();
    const auto bottom = f.fader.getBar (1)->getBounds();
    const auto barHeight = 34.0f / 2.75f;
    EXPECT_EQ (top.getY(), juce::roundToInt (3.0f + barHeight / 4.0f));
    EXPECT_EQ (bottom.getY(), juce::roundToInt (3.0f + barHeight * 1.25f + barHeight / 4.0f));
    EXPECT_EQ (top.getX(), bottom.getX());
    EXPECT_EQ (top.getWidth(), 300 - t);
    EXPECT_EQ (f.fader.getSlider().getBounds(), f.fader.getLocalBounds());
}

TEST (VolumeSlider, TextsAndSnapping)
{
    using S = cmn::LevelFader::VolumeSlider;
    struct TextCase
    {
        double position;
        const char* text;
    };
    const TextCase texts[] = { { 1.0, "+6.0 dB" }, { std::exp (-0.3), "0 dB" }, { 0.0, "-inf" },
                               { std::exp ((-12.0 - 6.0) * 0.05), "-12.0 dB" },
                               { std::exp ((0.05 - 6.0) * 0.05), "0 dB" },
                               { std::exp ((0.3 - 6.0) * 0.05), "+0.3 dB" } };
    S slider;
    for (const auto& c : texts)
        EXPECT_EQ (slider.getTextFromValue (c.position), juce::String (c.text)) << c.position;

    struct SnapCase
    {
        double inDb, outDb;
    };
    const SnapCase snaps[] = { { -12.04, -12.0 }, { 0.14, 0.0 }, { -0.149, 0.0 }, { 0.2, 0.2 }, { 3.46, 3.5 }, { -60.01, -60.0 } };
    for (const auto& c : snaps)
    {
        const auto snapped = slider.snapValue (std::exp ((c.inDb - 6.0) * 0.05), juce::Slider::notDragging);
        EXPECT_NEAR (20.0 * std::log (snapped) + 6.0, c.outDb, 1e-9) << c.inDb << " dB";
    }
    EXPECT_EQ (slider.snapValue (0.0, juce::Slider::notDragging), 0.0);
    EXPECT_EQ (slider.snapValue (std::exp (-5.3), juce::Slider::notDragging), 0.0); // -100 dB

    // Starts at 0 dB; the range only clamps.
    EXPECT_DOUBLE_EQ (slider.getValue(), std::exp (-0.3));
    slider.setValue (1.7);
    EXPECT_EQ (slider.getValue(), 1.0);
}

//==============================================================================
// The horizontal fader's label column: as wide as the label needs (1.25 times its bold width),
// holding the whole label right-aligned; meter and slider take the rest. No label, no column.
TEST (HorzLevelFader, LabelColumnHoldsTheLabel)
{
    auto look = kztest::makeThemedLook();
    zbd::JuceProcWrapper processor ("test");
    kztest::TestEditor editor (processor);

    const auto labelColour = juce::Colour (0xffff2020);
    cmn::HorzLevelFader labelled (editor, "Input", juce::Colours::white);
    cmn::HorzLevelFader empty (editor, {}, juce::Colours::white);
    cmn::HorzLevelFader hidden (editor, "Input", juce::Colours::transparentBlack);
    for (auto* fader : { &labelled, &empty, &hidden })
    {
        fader->setLookAndFeel (look.get());
        fader->setColour ((int) ThemeColourId::toolbarText, labelColour);
        fader->setSize (300, 30);
    }

    const auto column = labelled.getLabelWidth();
    EXPECT_GT (column, 30);
    EXPECT_LT (column, 80);
    EXPECT_EQ (labelled.getSlider().getBounds(), juce::Rectangle<int> (column, 0, 300 - column, 30));
    EXPECT_EQ (hidden.getLabelWidth(), column) << "a hidden label keeps its column";

    // The label's ink: inside the column, ending near its right edge, the whole word.
    auto labelInk = [&] (cmn::HorzLevelFader& fader)
    {
        const auto image = kztest::paintImage (fader.getWidth(), fader.getHeight(), [&] (juce::Graphics& g) { fader.paint (g); });
        juce::Rectangle<int> ink;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getRed() > 160 && image.getPixelAt (x, y).getGreen() < 100)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        return ink;
    };
    const auto ink = labelInk (labelled);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_LE (ink.getRight(), column - 2);
    EXPECT_GE (ink.getRight(), column - 5) << "right-aligned";
    EXPECT_GE (ink.getX(), 2);
    auto font = cmn::Fonts::getSharedInstance()->getFont (1);
    EXPECT_GE (ink.getWidth(), (int) font.getStringWidthFloat ("Input") - 2) << "not shortened";
    EXPECT_TRUE (labelInk (hidden).isEmpty());

    // No label: no column, nothing drawn, the meter takes the whole width.
    EXPECT_EQ (empty.getLabelWidth(), 0);
    EXPECT_EQ (empty.getMeterArea(), empty.getLocalBounds());
    EXPECT_EQ (empty.getSlider().getBounds(), empty.getLocalBounds());
    EXPECT_TRUE (labelInk (empty).isEmpty());

    // Narrower than its label: the column is the whole fader and the label stays inside it.
    labelled.setSize (20, 30);
    EXPECT_EQ (labelled.getMeterArea(), juce::Rectangle<int> (20, 0, 0, 30));
    const auto narrow = labelInk (labelled);
    EXPECT_TRUE (narrow.isEmpty() || narrow.getRight() <= 18);

    for (auto* fader : { &labelled, &empty, &hidden })
        fader->setLookAndFeel (nullptr);
}
