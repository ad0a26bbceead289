#include "support/Pictures.h"
#include "support/ReadbackRenderManager.h"
#include "ui/editor/DeviceManagerLevelMeter.h"
#include "ui/editor/KvbCPUMeter.h"
#include "ui/editor/LabelValueLine.h"
#include "ui/look/KvLook.h"

#include <gtest/gtest.h>

namespace
{
/** A device meter whose source level the test sets. */
struct SetLevelMeter : public cmn::DeviceManagerLevelMeter
{
    SetLevelMeter() : cmn::DeviceManagerLevelMeter (nullptr) {}
    float readSourceLevel() const override { return sourceLevel; }
    float sourceLevel = 0.0f;
};
} // namespace

TEST (DeviceManagerLevelMeter, CubeRootBarAndRepaintThreshold)
{
    if (! kztest::haveDisplay())
        GTEST_SKIP() << "no X display";

    auto look = cmn::KvLook::getSharedInstance();
    SetLevelMeter meter;
    meter.setLookAndFeel (look.get());
    meter.setSize (200, 10);

    // Not showing: the displayed level stays 0.
    meter.sourceLevel = 0.5f;
    meter.update();
    EXPECT_EQ (meter.getDisplayedLevel(), 0.0f);

    meter.addToDesktop (0);
    meter.setVisible (true);

    struct Case
    {
        float source, displayed;
    };
    const Case steps[] = { { 0.125f, 0.125f }, { 0.126f, 0.125f }, { 0.1271f, 0.1271f }, { 1.0f, 1.0f },
                           { 0.0015f, 0.0015f }, { 0.0f, 0.0f }, { 0.0019f, 0.0f } };
    for (const auto& s : steps)
    {
        meter.sourceLevel = s.source;
        meter.update();
        EXPECT_EQ (meter.getDisplayedLevel(), s.displayed) << s.source;
    }

    // 0.125 fills half the bar, 1.0 all of it, 0 leaves the background.
    const auto active = look->findColour ((int) ThemeColourId::levelMeterActive);
    for (auto [level, filledTo] : { std::pair<float, int> { 0.125f, 100 }, { 1.0f, 200 }, { 0.0f, 0 } })
    {
        meter.sourceLevel = level;
        meter.update();
        const auto image = kztest::paintToImage (meter);
        if (filledTo > 10)
            EXPECT_EQ (image.getPixelAt (filledTo - 8, 5), active) << level;
        if (filledTo < 190)
            EXPECT_NE (image.getPixelAt (filledTo + 8, 5), active) << level;
    }

    meter.setLookAndFeel (nullptr);
}

TEST (SpareDisplays, SmoothedLoadBar)
{
    double load = 0.5;
    kvb::CPUMeter linear ([&] { return load; }, 0, 0.5, 0.9, 1000000);
    kvb::CPUMeter quadratic ([&] { return load; }, 1, 0.5, 0.9, 1000000);

    // Rising: state = (state - v) x 0.5 + v.
    linear.tick();
    EXPECT_DOUBLE_EQ (linear.getShownValue(), 0.25);
    linear.tick();
    EXPECT_DOUBLE_EQ (linear.getShownValue(), 0.38); // 0.375 rounded to whole percent
    quadratic.tick();
    EXPECT_DOUBLE_EQ (quadratic.getShownValue(), 0.35); // sqrt (0.125)

    // Falling with 0.9; out-of-range loads are clamped.
    load = 7.0;
    for (int i = 0; i < 60; ++i)
        linear.tick();
    EXPECT_DOUBLE_EQ (linear.getShownValue(), 1.0);
    load = -1.0;
    linear.tick();
    EXPECT_DOUBLE_EQ (linear.getShownValue(), 0.9);

    kvb::LabelValueLine line ("Latency", "12 ms");
    line.setSize (10, 20);
    EXPECT_EQ (line.getLabelWidth(), 10);
    line.setSize (300, 20);
    EXPECT_GT (line.getLabelWidth(), 30);
    EXPECT_LT (line.getLabelWidth(), 100);
}
