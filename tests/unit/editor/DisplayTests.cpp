/*
 * Checks small display components by feeding them known inputs and comparing the values they
 * report or the pixels they paint. The level meter and the hint line need a real window, so their
 * tests are skipped without a display. The load meter and the label line are checked through their
 * numbers alone. Updates are called by hand, so each expected value follows from a known sequence
 * of inputs.
 */
#include "support/MessagePump.h"
#include "support/Pictures.h"
#include "support/ReadbackRenderManager.h"
#include "ui/editor/DeviceManagerLevelMeter.h"
#include "ui/editor/KvbCPUMeter.h"
#include "ui/editor/LabelValueLine.h"
#include "ui/editor/TooltipHintLine.h"
#include "ui/look/ColourTable.h"
#include "ui/look/KvLook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** A device meter whose source level the test sets. */
struct SetLevelMeter : public cmn::DeviceManagerLevelMeter
{
    // No device manager is needed, because the override below supplies the level.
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
    // An update must not take over the level while the meter is off screen; the same call works
    // once the window is visible.
    meter.update();
    EXPECT_EQ (meter.getDisplayedLevel(), 0.0f);

    meter.addToDesktop (0);
    meter.setVisible (true);

    struct Case
    {
        float source, displayed;
    };
    // The steps build on each other, as each source is compared with the level last displayed.
    // From 0.125, a change of 0.001 is ignored and one of 0.0021 is taken. A fall to 0 is shown
    // even from 0.0015, so the bar can empty fully, while a rise from 0 to 0.0019 is not.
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
    // The cube root of 0.125 is 0.5, and half of 200 pixels is 100. Samples are taken 8 pixels to
    // either side of the expected end, here at 92 and 108, and a sample that would fall outside
    // the bar is left out.
    for (auto [level, filledTo] : { std::pair<float, int> { 0.125f, 100 }, { 1.0f, 200 }, { 0.0f, 0 } })
    {
        meter.sourceLevel = level;
        meter.update();
        const auto image = kztest::paintToImage (meter);
        if (filledTo > 10)
        {
            EXPECT_EQ (image.getPixelAt (filledTo - 8, 5), active) << level;
        }
        if (filledTo < 190)
        {
            EXPECT_NE (image.getPixelAt (filledTo + 8, 5), active) << level;
        }
    }

    // The meter lets go of the look while `look` still holds it.
    meter.setLookAndFeel (nullptr);
}

TEST (SpareDisplays, SmoothedLoadBar)
{
    double load = 0.5;
    // The two meters differ only in the second argument: with 0 the load is smoothed as it is,
    // with 1 its square is smoothed and the root is shown.
    kvb::CPUMeter linear ([&] { return load; }, 0, 0.5, 0.9, 1000000);
    kvb::CPUMeter quadratic ([&] { return load; }, 1, 0.5, 0.9, 1000000);

    // Rising: state = (state - v) x 0.5 + v.
    linear.tick();
    // From 0 towards 0.5: (0 - 0.5) x 0.5 + 0.5 = 0.25.
    EXPECT_DOUBLE_EQ (linear.getShownValue(), 0.25);
    linear.tick();
    EXPECT_DOUBLE_EQ (linear.getShownValue(), 0.38); // 0.375 rounded to whole percent
    quadratic.tick();
    // The square of 0.5 is 0.25, so the state becomes (0 - 0.25) x 0.5 + 0.25 = 0.125. Its root,
    // 0.354, is rounded to 0.35.
    EXPECT_DOUBLE_EQ (quadratic.getShownValue(), 0.35); // sqrt (0.125)

    // Falling with 0.9; out-of-range loads are clamped.
    load = 7.0;
    // Each tick halves the distance to the clamped load of 1, so after 60 ticks nothing visible is
    // left of it.
    for (int i = 0; i < 60; ++i)
        linear.tick();
    EXPECT_DOUBLE_EQ (linear.getShownValue(), 1.0);
    load = -1.0;
    linear.tick();
    // (1 - 0) x 0.9 + 0 = 0.9. Without the clamp, a load of -1 would give (1 + 1) x 0.9 - 1 = 0.8.
    EXPECT_DOUBLE_EQ (linear.getShownValue(), 0.9);

    kvb::LabelValueLine line ("Latency", "12 ms");
    line.setSize (10, 20);
    // The label may not be wider than the line. With 300 pixels it takes about what its text
    // needs, checked as a range because that depends on the font.
    EXPECT_EQ (line.getLabelWidth(), 10);
    line.setSize (300, 20);
    EXPECT_GT (line.getLabelWidth(), 30);
    EXPECT_LT (line.getLabelWidth(), 100);
}

//==============================================================================
namespace
{
/** A typeface of solid boxes for the letters used, with a blank of the given width. */
juce::Typeface::Ptr boxTypeface (float blankWidth)
{
    auto* typeface = new juce::CustomTypeface();
    typeface->setCharacteristics ("Boxes", 0.8f, false, false, ' ');
    // These are all the letters of "Gain: Level", each listed once; the blank is added separately
    // below.
    for (auto c : juce::String ("GainLevl:"))
    {
        juce::Path box;
        // Negative y is above the baseline. The box ends at 0.5 and the advance is 0.6, so
        // neighbouring letters stay apart.
        box.addRectangle (0.05f, -0.7f, 0.45f, 0.7f);
        typeface->addGlyph (c, box, 0.6f);
    }
    typeface->addGlyph (' ', juce::Path(), blankWidth);
    // Typefaces are reference counted: this pointer takes over the object made with `new`.
    return juce::Typeface::Ptr (typeface);
}

struct TippedComponent : public juce::Component,
                         public juce::SettableTooltipClient
{
};
} // namespace

// The hint line names the hovered component and puts its tooltip after the name, in its own
// colour: with the line's bold font, and with a font whose blank has no width (the padding
// with blanks cannot reach the name's width there, and painting must still end).
TEST (TooltipHintLine, TooltipStartsAfterTheNameWhateverTheBlankWidth)
{
    if (! kztest::haveDisplay())
        GTEST_SKIP() << "no X display";

    auto look = cmn::KvLook::getSharedInstance();
    juce::Component window;
    window.setLookAndFeel (look.get());
    window.setSize (400, 80);
    TippedComponent gain;
    gain.setName ("Gain");
    gain.setTooltip ("Level");
    gain.setBounds (0, 40, 400, 40);
    kvb::TooltipHintLine line (60000); // updated by hand below
    line.setBounds (0, 0, 400, 40);
    window.addAndMakeVisible (gain);
    window.addAndMakeVisible (line);
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);

    // One colour is strong in green and the other in red, so the pixel scan below can tell name
    // from tooltip by two channels.
    const auto nameColour = juce::Colour (0xff20ff20), tipColour = juce::Colour (0xffff2020);
    line.setColour ((int) ThemeColourId::toolbarActiveText, nameColour);
    line.setColour ((int) ThemeColourId::toolbarText, tipColour);

    // The mouse comes over the component, as the window system reports it.
    const kztest::Awaited hovered ([&] { line.update(); return line.getTooltip() == "Level"; });
    // The position is relative to the window: y 60 lies in the lower half, where `gain` is, and
    // not on the line itself.
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 200.0f, 60.0f }, {},
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                        juce::Time::currentTimeMillis());
    ASSERT_TRUE (hovered.runMessageLoopUntilTrue())
        << "foreground " << juce::Process::isForegroundProcess();
    ASSERT_TRUE (line.isActive());
    EXPECT_EQ (line.getHoveredName(), "Gain");

    // The two box fonts differ only in their blank, one without width and one of 0.3, so a failure
    // with just one of them points to the padding.
    const juce::Font fonts[] = { line.getFont(), juce::Font (boxTypeface (0.0f)).withHeight (17.0f),
                                 juce::Font (boxTypeface (0.3f)).withHeight (17.0f) };
    for (const auto& font : fonts)
    {
        line.setFont (font);
        const auto prefixWidth = font.getStringWidthFloat ("Gain: ");

        // Painted on a thread of its own, so a painting that never ends fails here instead of hanging.
        auto done = std::make_shared<std::atomic<bool>> (false);
        // The flag and the image are shared with the thread, so they stay valid for it even if
        // this function returns first.
        auto image = std::make_shared<juce::Image> (juce::Image::ARGB, 400, 40, true);
        std::thread painter ([&line, done, image]
                             {
                                 juce::Graphics g (*image);
                                 line.paint (g);
                                 done->store (true);
                             });
        const auto end = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (! done->load() && juce::Time::getMillisecondCounterHiRes() < end)
            juce::Thread::sleep (5);
        if (! done->load())
        {
            // Destroying a thread that is neither joined nor detached ends the whole program, and
            // joining would wait for a painting that may never finish.
            painter.detach();
            FAIL() << "painting did not end with the font " << font.getTypefaceName();
        }
        painter.join();

        juce::Rectangle<int> tipInk, nameOnly;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 400; ++x)
            {
                const auto c = image->getPixelAt (x, y);
                // An empty rectangle is replaced, not joined, so the bounds start at the first
                // matching pixel and not at the origin.
                auto add = [x, y] (juce::Rectangle<int>& r) { r = r.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.getUnion ({ x, y, 1, 1 }); };
                if (c.getRed() > 200 && c.getGreen() < 80)
                    add (tipInk);
                else if (c.getGreen() > 200 && c.getRed() < 80)
                    add (nameOnly);
            }
        ASSERT_FALSE (tipInk.isEmpty()) << font.getTypefaceName();
        ASSERT_FALSE (nameOnly.isEmpty()) << font.getTypefaceName();
        EXPECT_LT (nameOnly.getX(), 4) << font.getTypefaceName();
        // For the box font without blank width, "Gain: " measures 5 x 0.6 x 17 = 51 pixels, so the
        // tooltip's first column must lie between 49 and 57. The slack covers rounding and the gap
        // before the first letter.
        EXPECT_GE ((float) tipInk.getX(), prefixWidth - 2.0f) << font.getTypefaceName() << ": the tooltip starts after \"Gain: \"";
        EXPECT_LE ((float) tipInk.getX(), prefixWidth + font.getStringWidthFloat (" ") + 6.0f) << font.getTypefaceName();
    }

    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}
