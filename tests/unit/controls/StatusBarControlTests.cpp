#include "core/ParamIds.h"
#include "core/ZembrikProcessor.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/Pictures.h"
#include "support/TestEditor.h"
#include "ui/controls/DryWetControl.h"
#include "ui/controls/OsControl.h"
#include "ui/editor/CPUMeter.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct StatusBarFixture : public ::testing::Test
{
    StatusBarFixture() { editor.setSize (500, 400); }

    /** Converges the processor's load measurer on a proportion of the block time. */
    void setLoad (double proportion)
    {
        auto& load = processor.getLoadMeasurer();
        load.reset (44100.0, 441); // 10 ms blocks
        for (int i = 0; i < 300; ++i)
            load.registerRenderTime (10.0 * proportion, 441);
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.getParameterTree().getParameter (id); }

    /** Sets a parameter from another thread, as a host does. */
    void setFromHostThread (const char* id, float normalised)
    {
        std::thread host ([&] { parameter (id).setValueNotifyingHost (normalised); });
        host.join();
    }

    ZembrikProcessor processor;
    kztest::TestEditor editor { processor };
};
} // namespace

TEST_F (StatusBarFixture, CpuMeterTextRingsAndWrap)
{
    cmn::CPUMeter meter (editor);
    EXPECT_EQ (meter.getText(), juce::String()); // empty until the first long tick
    EXPECT_EQ (meter.getTooltip(), "CPU usage");
    EXPECT_EQ (meter.getIconGlyph(), "Q");

    struct Case
    {
        double load;
        const char* text;
    };
    const Case cases[] = { { 0.25, "25%" }, { 1.7, "100%" }, { 0.0, "0%" }, { 0.074, "7%" } };
    for (const auto& c : cases)
    {
        setLoad (c.load);
        meter.takeRecentSample();
        meter.takeLongSample();
        EXPECT_EQ (meter.getText(), juce::String (c.text)) << c.load;
    }
    EXPECT_EQ (cmn::CPUMeter::textFor (99.5f), "100%");

    // 100 samples at 25 %, then 200 at 50 %: the recent ring (256) has wrapped; the graph shows
    // the 200 samples before the newest one.
    setLoad (0.25);
    for (int i = 0; i < 100; ++i)
        meter.takeRecentSample();
    setLoad (0.5);
    for (int i = 0; i < 200; ++i)
        meter.takeRecentSample();

    const auto count = (juce::int64) meter.getRecentCount();
    EXPECT_EQ (count, 4 + 300);
    EXPECT_NEAR (meter.getRecentEntry (count - 1), 50.0f, 0.5f);
    EXPECT_NEAR (meter.getRecentEntry (count - 1 - 256), 50.0f, 0.5f); // the same slot
    EXPECT_EQ (meter.getRecentEntry (-1), 0.0f);

    cmn::CPUMeter::CPUHistoryGraph graph (meter, true, 200);
    const auto values = graph.collectValues();
    ASSERT_EQ (values.size(), 200u);
    EXPECT_NEAR (values.front(), 25.0f, 0.5f); // written 201 samples before the newest
    EXPECT_NEAR (values[1], 50.0f, 0.5f);
    EXPECT_NEAR (values.back(), 50.0f, 0.5f);

    // Before any write the graph reads the zero fill.
    cmn::CPUMeter fresh (editor);
    cmn::CPUMeter::CPUHistoryGraph empty (fresh, false, 300);
    for (auto v : empty.collectValues())
        EXPECT_EQ (v, 0.0f);
}

// The long ring (512 one-second entries) wraps after 8.5 minutes: 100 s at 10 %, 350 s at 25 %
// and 150 s at 50 % overwrite its first 88 slots; the five-minute graph shows the 300 seconds
// before the newest, across the step from 25 % to 50 %.
TEST_F (StatusBarFixture, CpuMeterLongRingWrapsAndItsGraphShowsTheLastFiveMinutes)
{
    cmn::CPUMeter meter (editor);
    struct Phase { double load; int seconds; };
    for (const auto& phase : { Phase { 0.10, 100 }, Phase { 0.25, 350 }, Phase { 0.50, 150 } })
    {
        setLoad (phase.load);
        meter.takeRecentSample();
        for (int i = 0; i < phase.seconds; ++i)
            meter.takeLongSample();
    }

    const auto count = (juce::int64) meter.getLongCount();
    ASSERT_EQ (count, 600);
    EXPECT_NEAR (meter.getLongEntry (count - 1), 50.0f, 0.5f);
    EXPECT_NEAR (meter.getLongEntry (count - 1 - 512), 50.0f, 0.5f); // slot 87: second 87 is overwritten
    EXPECT_NEAR (meter.getLongEntry (88), 10.0f, 0.5f);              // slot 88 still holds second 88
    EXPECT_EQ (meter.getText(), "50%");

    cmn::CPUMeter::CPUHistoryGraph graph (meter, false, 300);
    const auto values = graph.collectValues();
    ASSERT_EQ (values.size(), 300u);
    EXPECT_NEAR (values.front(), 25.0f, 0.5f); // second 299
    EXPECT_NEAR (values[150], 25.0f, 0.5f);    // second 449, the last at 25 %
    EXPECT_NEAR (values[151], 50.0f, 0.5f);    // second 450
    EXPECT_NEAR (values.back(), 50.0f, 0.5f);  // second 598; the newest, 599, is not drawn yet
}

TEST_F (StatusBarFixture, CpuPopupFollowsTheMeterUntilItCloses)
{
    cmn::CPUMeter meter (editor);
    setLoad (0.25);
    for (int i = 0; i < 40; ++i)
    {
        meter.takeRecentSample();
        if (i % 2 == 1)
            meter.takeLongSample();
    }

    int recentCalls = 0;
    {
        auto content = meter.createPopupComponent();
        auto* popup = dynamic_cast<cmn::CPUMeter::CPUMeterPopup*> (content.get());
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->getWidth(), 212);
        EXPECT_EQ (popup->getHeight(), 150);
        EXPECT_EQ (popup->getRecentGraph().getBounds(), juce::Rectangle<int> (0, 26, 212, 50));
        EXPECT_EQ (popup->getLongGraph().getBounds(), juce::Rectangle<int> (0, 96, 212, 50));
        EXPECT_EQ (popup->getRecentGraph().getPlotArea(), juce::Rectangle<int> (6, 6, 200, 38));

        // Counts the repaints the meter asks for through the graph's callback.
        auto inner = meter.onRecentSample;
        meter.onRecentSample = [&, inner] (juce::uint64 n) { ++recentCalls; inner (n); };
        meter.takeRecentSample();
        EXPECT_EQ (recentCalls, 1);

        editor.addAndMakeVisible (*popup); // under the editor's look

        // A flat 25 % line at the newest end (the right); older slots still read the zero fill.
        const auto image = kztest::paintToImage (popup->getRecentGraph());
        const auto plot = popup->getRecentGraph().getPlotArea();
        const auto active = editor.findColour ((int) ThemeColourId::levelMeterActive);
        const auto lineY = plot.getBottom() - juce::roundToInt ((float) plot.getHeight() * 0.25f);
        const auto x = plot.getRight() - 4;
        const auto atLine = image.getPixelAt (x, lineY);
        EXPECT_LT (std::abs (atLine.getRed() - active.getRed()) + std::abs (atLine.getGreen() - active.getGreen()), 60);
        EXPECT_NE (image.getPixelAt (x, plot.getY() + 3), atLine);
        EXPECT_EQ (image.getPixelAt (plot.getX() + 20, lineY), image.getPixelAt (plot.getX() + 20, plot.getY() + 3));
    }

    // The pop-up is gone: the meter's callbacks are no-ops again.
    recentCalls = 0;
    meter.takeRecentSample();
    meter.takeLongSample();
    EXPECT_EQ (recentCalls, 0);
}

TEST_F (StatusBarFixture, SelectorWidthsAndDragSpan)
{
    cmn::StatusBarButton::ParameterFloatSelector dryWet (editor, cmn::ParamIds::dryWet);
    EXPECT_EQ (dryWet.getBounds(), juce::Rectangle<int> (0, 0, 100, 28));
    EXPECT_EQ (dryWet.getMouseDragSensitivity(), 64);
    EXPECT_EQ (dryWet.getName(), parameter (cmn::ParamIds::dryWet).name);
    dryWet.setSize (212, 28);
    EXPECT_EQ (dryWet.getMouseDragSensitivity(), 176);

    struct Case
    {
        const char* id;
        int buttons, width;
        bool named;
    };
    const Case cases[] = { { cmn::ParamIds::osFactor, 5, 18, true }, { cmn::ParamIds::osMode, 2, 46, true },
                           { cmn::ParamIds::inMode, 4, 23, true }, { cmn::ParamIds::osRenderSame, 1, 92, false },
                           { "no_such_parameter", 0, 0, false }, { cmn::ParamIds::dryWet, 0, 0, false } };
    for (const auto& c : cases)
    {
        cmn::StatusBarButton::ParameterChoiceSelector selector (editor, c.id);
        EXPECT_EQ (selector.getBounds(), juce::Rectangle<int> (0, 0, 100, 28)) << c.id;
        ASSERT_EQ (selector.getNumButtons(), c.buttons) << c.id;
        EXPECT_EQ (selector.getName().isNotEmpty(), c.named) << c.id;
        for (int i = 0; i < c.buttons; ++i)
            EXPECT_EQ (selector.getButton (i)->getBounds(), juce::Rectangle<int> (4 + i * c.width, 4, c.width, 20)) << c.id;
    }

    // Selecting a choice sets the parameter; a bool is inverted.
    cmn::StatusBarButton::ParameterChoiceSelector factor (editor, cmn::ParamIds::osFactor);
    const kztest::Awaited selected ([&] { return factor.getCurrentIndex() == 2; });
    const kztest::Awaited lit ([&] { return factor.getButton (2)->getToggleState(); });
    factor.getButton (2)->triggerClick();
    selected.runMessageLoopUntilTrue();
    EXPECT_EQ (factor.getCurrentIndex(), 2);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (parameter (cmn::ParamIds::osFactor)).getIndex(), 2);
    lit.runMessageLoopUntilTrue();
    EXPECT_TRUE (factor.getButton (2)->getToggleState());
    EXPECT_FALSE (factor.getButton (0)->getToggleState());

    cmn::StatusBarButton::ParameterChoiceSelector same (editor, cmn::ParamIds::osRenderSame);
    const auto before = same.getCurrentIndex();
    same.selectIndex (0);
    EXPECT_EQ (same.getCurrentIndex(), 1 - before);
}

TEST_F (StatusBarFixture, PanelSizesAndTheShortOversamplingPanel)
{
    cmn::DryWetControl::ButtonPopup dryWet (editor);
    EXPECT_EQ (dryWet.getWidth(), 212);
    // 64 for caption and slider, and 30 below the slider for its value bubble.
    EXPECT_EQ (dryWet.getHeight(), 94);
    EXPECT_EQ (dryWet.getSelector().getBounds(), juce::Rectangle<int> (4, 28, 204, 28));

    parameter (cmn::ParamIds::osRenderSame).setValueNotifyingHost (0.0f);
    cmn::OsControl::ButtonPopup os (editor);
    EXPECT_EQ (os.getWidth(), 170);
    EXPECT_EQ (os.getFullHeight(), 264);
    EXPECT_EQ (os.getHeight(), 264);
    EXPECT_EQ (os.getShortHeight(), 148);

    // Switched on from a host thread while the panel is open: the panel shrinks after the update.
    setFromHostThread (cmn::ParamIds::osRenderSame, 1.0f);
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return os.getHeight() == 148; }));
    setFromHostThread (cmn::ParamIds::osRenderSame, 0.0f);
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return os.getHeight() == 264; }));
}

TEST_F (StatusBarFixture, ButtonTextsFollowTheirParametersFromAnyThread)
{
    cmn::DryWetControl dryWet (editor);
    cmn::OsControl os (editor);
    EXPECT_EQ (dryWet.getTooltip(), "Dry/Wet");
    EXPECT_EQ (os.getTooltip(), "Oversampling");
    EXPECT_EQ (dryWet.getIconGlyph(), "i");
    EXPECT_EQ (os.getIconGlyph(), "f");

    auto& factor = dynamic_cast<juce::AudioParameterChoice&> (parameter (cmn::ParamIds::osFactor));
    auto& mix = parameter (cmn::ParamIds::dryWet);
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return os.getText() == factor.getCurrentChoiceName()
                                                           && dryWet.getText() == mix.getCurrentValueAsText(); }));

    const kztest::Awaited osShown ([&] { return os.getText() == factor.choices[2]; });
    const kztest::Awaited mixShown ([&] { return std::abs (mix.getValue() - 0.25f) < 1.0e-3f && dryWet.getText() == mix.getCurrentValueAsText(); });
    setFromHostThread (cmn::ParamIds::osFactor, factor.convertTo0to1 (2.0f));
    setFromHostThread (cmn::ParamIds::dryWet, 0.25f);
    EXPECT_TRUE (osShown.runMessageLoopUntilTrue());
    EXPECT_TRUE (mixShown.runMessageLoopUntilTrue());
    EXPECT_EQ (os.getPopup(), nullptr); // no panel opened for it
}

TEST_F (StatusBarFixture, AClickWhileThePanelIsOpenClosesItAndTheNextOpensIt)
{
    editor.showOnDesktop();
    cmn::OsControl os (editor);
    os.setBounds (20, 360, 80, 30);
    editor.addAndMakeVisible (os);

    auto click = [&os] (bool withDown)
    {
        const auto at = os.getLocalBounds().getCentre().toFloat();
        if (withDown)
            os.mouseDown (kztest::makeMouseEvent (os, at));
        os.mouseUp (kztest::makeMouseEvent (os, at, juce::ModifierKeys::leftButtonModifier, at));
    };

    const kztest::Awaited panelOpen ([&] { return os.getPopup() != nullptr && os.getPopup()->isShowing(); });
    click (true);
    EXPECT_TRUE (panelOpen.runMessageLoopUntilTrue());
    juce::Component::SafePointer<juce::CallOutBox> box (os.getPopup());
    EXPECT_EQ (box->getParentComponent(), &editor);

    // A real click on the button, through the window, while the modal box is open: the box
    // takes the mouse-down and closes; the button sees the mouse-up and must not open it again.
    // The framework ignores clicks in the first 200 ms of a box.
    const auto opened = juce::Time::getMillisecondCounter();
    kztest::runMessageLoopUntil ([&] { return juce::Time::getMillisecondCounter() > opened + 250; }, 1000);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto centre = os.localPointToGlobal (os.getLocalBounds().getCentre());
    juce::Desktop::setMousePosition (centre); // the box reads where the pointer is
    const auto inWindow = peer->globalToLocal (centre.toFloat());
    auto send = [&] (juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };
    const kztest::Awaited closing ([&] { return box == nullptr || ! box->isCurrentlyModal(); });
    const kztest::Awaited gone ([&] { return box == nullptr; });
    send (juce::ModifierKeys::leftButtonModifier);
    // The box closes on a message of its own; the mouse-up then reaches the button.
    EXPECT_TRUE (closing.runMessageLoopUntilTrue());
    send (juce::ModifierKeys());
    EXPECT_TRUE (gone.runMessageLoopUntilTrue()) << "the click closed the box";
    EXPECT_EQ (os.getPopup(), nullptr) << "the click opened the box again";

    const kztest::Awaited reopened ([&] { return os.getPopup() != nullptr; });
    click (true);
    EXPECT_TRUE (reopened.runMessageLoopUntilTrue());
    os.getPopup()->dismiss();
    kztest::runMessageLoopUntil ([&] { return os.getPopup() == nullptr; });
}

TEST_F (StatusBarFixture, PicturesOfThePanelsInTheirCallOutBoxes)
{
    editor.setSize (520, 420);
    editor.showOnDesktop();
    setLoad (0.25);

    // The dry/wet and oversampling panels are pictured inside the product editor, with the
    // dry/wet value bubble.
    cmn::CPUMeter cpu (editor);
    cpu.setBounds (20, 380, 70, 30);
    editor.addAndMakeVisible (cpu);

    // Some history: a quarter load, then a busier stretch.
    for (int i = 0; i < 260; ++i)
    {
        if (i == 180)
            setLoad (0.6);
        cpu.takeRecentSample();
        if (i % 2 == 1)
            cpu.takeLongSample();
    }

    auto picture = [&] (cmn::StatusBarButton& button, const char* name)
    {
        const auto at = button.getLocalBounds().getCentre().toFloat();
        const kztest::Awaited opened ([&] { return button.getPopup() != nullptr && button.getPopup()->isShowing(); });
        button.mouseDown (kztest::makeMouseEvent (button, at));
        button.mouseUp (kztest::makeMouseEvent (button, at, juce::ModifierKeys::leftButtonModifier, at));
        ASSERT_TRUE (opened.runMessageLoopUntilTrue()) << name;
        // Painted at once: the box can close on a focus change the window manager sends.
        auto* box = button.getPopup();
        ASSERT_NE (box, nullptr) << name;
        EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (*box, 2.0f), name));
        box->dismiss();
        kztest::runMessageLoopUntil ([&] { return button.getPopup() == nullptr; });
    };

    picture (cpu, "cpu-meter-popup.png");
}
