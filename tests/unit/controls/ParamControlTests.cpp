#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "support/MouseEvents.h"
#include "support/MessagePump.h"
#include "core/ZembrikProcessor.h"
#include "ui/controls/FindParentEditor.h"
#include "ui/controls/ParamControlStatic.h"
#include "ui/controls/ParamRotaryKnob.h"
#include "ui/controls/ParamSwitch.h"

using namespace kztest;
using cmn::ParamRotaryKnob;

namespace
{
// Cache ids of the test strips, far from the embedded resources.
constexpr int knobStripId = 900001;
constexpr int switchStripId = 900002;
constexpr int ledStripId = 900003;

/** Records what a host sees of one parameter: gestures and values, in order. */
struct HostListener : juce::AudioProcessorListener
{
    explicit HostListener (int index) : parameterIndex (index) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // The processor reports changes of all its parameters to one listener, so anything but the
        // watched index is dropped here; otherwise the exact event lists compared below would pick
        // up unrelated entries.
        if (index == parameterIndex)
            events.add ("value " + juce::String (value));
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (index == parameterIndex)
            events.add ("begin");
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (index == parameterIndex)
            events.add ("end");
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int parameterIndex;
    // Kept in arrival order, because the tests compare whole sequences: a flip to on must read
    // "begin", "value 1", "end".
    juce::StringArray events;
};

// Members are built in the order look, processor, editor and destroyed in reverse, so the editor
// never outlives the processor it refers to.
class ParamControlTest : public ::testing::Test
{
protected:
    // The lookup result is dereferenced at once, so id must name a parameter that exists in the
    // processor's tree.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.getParameterTree().getParameter (id); }

    // Sends press and release at the centre of c by calling its handlers directly, with no window
    // needed. With numberOfClicks 2 it sends only the second half of a double-click: press,
    // double-click, release. A test that wants the whole gesture calls click (c) first and click
    // (c, 2) after it.
    void click (juce::Component& c, int numberOfClicks = 1)
    {
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        c.mouseDown (makeMouseEvent (c, centre, juce::ModifierKeys::leftButtonModifier, {}, numberOfClicks));
        if (numberOfClicks == 2)
            c.mouseDoubleClick (makeMouseEvent (c, centre, juce::ModifierKeys::leftButtonModifier, {}, numberOfClicks));
        c.mouseUp (makeMouseEvent (c, centre, juce::ModifierKeys::leftButtonModifier, {}, numberOfClicks));
    }

    std::unique_ptr<cmn::KvLook> look = makeThemedLook();
    ZembrikProcessor processor;
    StandInEditor editor { processor };
};
} // namespace

// With 105 frames the last index is 104, and the frame is the proportion times 104, rounded up. So
// 0.001 gives 0.104 and frame 1, 0.5 gives exactly 52, and 0.999 gives 103.896 and frame 104.
// Frame 0 therefore stands for the very bottom of the range.
TEST_F (ParamControlTest, KnobShowsTheFrameOfItsValueRoundedUp)
{
    // A parameter the processor does not know: the knob works unbound.
    juce::AudioParameterFloat free ({ "free", 1 }, "Free", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
    ParamRotaryKnob knob (processor, free, makeColourStrip (105, 16, knobStripId));
    knob.setSize (16, 16);
    EXPECT_FALSE (knob.isAttached());

    const struct
    {
        double proportion;
        int frame;
    } cases[] = { { 0.0, 0 }, { 0.001, 1 }, { 0.5, 52 }, { 0.999, 104 }, { 1.0, 104 } };

    for (const auto& c : cases)
    {
        // No notification is sent: the frame must follow from the slider's own value, without a
        // parameter or listener taking part.
        knob.getSlider().setValue (c.proportion, juce::dontSendNotification);
        EXPECT_EQ (knob.getSlider().getFrameForCurrentValue(), c.frame) << c.proportion;
        // Ties the computed index to what is drawn: the strip has one colour per frame, so the
        // centre pixel tells which frame was painted.
        EXPECT_EQ (paintComponent (knob).getPixelAt (8, 8), frameColour (c.frame)) << c.proportion;
    }

    // Without a strip the framework's rotary slider is drawn instead of a blue fill.
    ParamRotaryKnob plain (processor, free, nullptr);
    // Large enough, and below without a text box, so that the sampled centre belongs to the rotary
    // drawing.
    plain.setSize (40, 40);
    plain.getSlider().setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    const auto image = paintComponent (plain);
    // Opaque blue is what the static control paints when it has no strip, as the lamp test shows;
    // the knob must not fall back to that.
    EXPECT_NE (image.getPixelAt (20, 20), juce::Colour (0xff0000ff));
}

TEST_F (ParamControlTest, KnobTakesRangeDecimalsAndDefaultFromItsParameter)
{
    // The two ranges lie on either side of the point where the knob stops showing decimals: a
    // maximum of 10.4 keeps them, 11 shows whole numbers.
    juce::AudioParameterFloat upTo10 ({ "a", 1 }, "A", 0.0f, 10.4f, 2.0f);
    juce::AudioParameterFloat upTo11 ({ "b", 1 }, "B", 0.0f, 11.0f, 2.0f);
    const ParamRotaryKnob keeps (processor, upTo10, nullptr);
    const ParamRotaryKnob whole (processor, upTo11, nullptr);
    EXPECT_GT (keeps.getSlider().getNumDecimalPlacesToDisplay(), 0);
    EXPECT_EQ (whole.getSlider().getNumDecimalPlacesToDisplay(), 0);
    // The default of 2 serves twice: as the value the knob starts with and as the one a
    // double-click returns to. The tolerance absorbs float rounding in the range conversion.
    EXPECT_NEAR (keeps.getSlider().getValue(), 2.0, 1.0e-6);
    EXPECT_NEAR (keeps.getSlider().getDoubleClickReturnValue(), 2.0, 1.0e-6);

    // A bound knob shows the parameter's own value text.
    ParamRotaryKnob level (processor, parameter ("in_level"), nullptr);
    ASSERT_TRUE (level.isAttached());
    EXPECT_EQ (level.getSlider().getTextFromValue (level.getSlider().getValue()),
               parameter ("in_level").getCurrentValueAsText());

    // The pedal's knobs are bound to the forwarded host controls.
    auto* volume = processor.getForwardingManager()->findForwardingParameter ("volumeParam");
    // An assertion and not an expectation, since the pointer is dereferenced in the next
    // statement.
    ASSERT_NE (volume, nullptr);
    ParamRotaryKnob pedal (processor, *volume, nullptr);
    ASSERT_TRUE (pedal.isAttached());
    // Synchronous notification carries the change to the parameter before the check, so no message
    // loop is needed. The slider's maximum becomes 1 because getValue gives the normalised value.
    pedal.getSlider().setValue (pedal.getSlider().getMaximum(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (volume->getValue(), 1.0f);
}

// Expected bounds are for a 100 by 80 slider that asks for a 60 by 20 text box and gets a narrower
// one. Below, the box sits at y = 80 - 20 = 60 and x = (100 - 45) / 2, rounded down to 27. Only
// the left and below positions take space from the slider area; the others leave it the full 100
// by 80.
TEST_F (ParamControlTest, KnobSliderLayoutByTextBoxPosition)
{
    juce::AudioParameterFloat free ({ "free", 1 }, "Free", 0.0f, 1.0f, 0.0f);
    ParamRotaryKnob knob (processor, free, nullptr);
    auto& slider = knob.getSlider();
    slider.setSize (100, 80);

    using R = juce::Rectangle<int>;
    const struct
    {
        juce::Slider::TextEntryBoxPosition position;
        R textBox, sliderArea;
    } cases[] = {
        { juce::Slider::NoTextBox, {}, { 0, 0, 100, 80 } },
        { juce::Slider::TextBoxLeft, { 0, 0, 34, 20 }, { 34, 0, 66, 80 } },
        { juce::Slider::TextBoxRight, { 73, 30, 34, 20 }, { 0, 0, 100, 80 } },
        { juce::Slider::TextBoxAbove, { 0, 0, 45, 20 }, { 0, 0, 100, 80 } },
        { juce::Slider::TextBoxBelow, { 27, 60, 45, 20 }, { 0, 0, 100, 60 } },
    };

    for (const auto& c : cases)
    {
        slider.setTextBoxStyle (c.position, false, 60, 20);
        // Asking the look directly gives the layout for the style just set, independent of any
        // repaint or resize.
        const auto layout = slider.getLookAndFeel().getSliderLayout (slider);
        EXPECT_EQ (layout.textBoxBounds, c.textBox) << (int) c.position;
        EXPECT_EQ (layout.sliderBounds, c.sliderArea) << (int) c.position;
    }

    // The hook sees and may change the result.
    knob.sliderLayoutHook = [] (juce::Slider&, juce::Slider::SliderLayout& layout) { layout.sliderBounds = { 1, 2, 3, 4 }; };
    // The hook gets the finished layout by reference, so what it writes replaces the computed area
    // in the returned result.
    EXPECT_EQ (slider.getLookAndFeel().getSliderLayout (slider).sliderBounds, R (1, 2, 3, 4));
    knob.sliderLayoutHook = nullptr;
}

TEST_F (ParamControlTest, TwoValueKnobFlipsOnAClickAsOneGesture)
{
    auto& bypass = parameter ("bypass");
    ParamRotaryKnob knob (processor, bypass, nullptr);
    // Parenting the knob to the editor matters for the last part of the test, where disabling the
    // editor has to disable the knob too.
    editor.addAndMakeVisible (knob);
    knob.setBounds (10, 10, 60, 60);
    ASSERT_TRUE (knob.isAttached());

    HostListener host (bypass.getParameterIndex());
    processor.addListener (&host);

    // The flip runs from the message loop, after the click.
    click (knob.getSlider());
    // Nothing may have reached the host yet: an event here would mean the knob flipped inside the
    // mouse handler.
    EXPECT_TRUE (host.events.isEmpty());
    // Waits for three events and not just for the new value, because the gesture's end comes after
    // the value and would otherwise be missed.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return host.events.size() >= 3; }));
    EXPECT_EQ (host.events, juce::StringArray ({ "begin", "value 1", "end" }));

    host.events.clear();
    click (knob.getSlider());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return host.events.size() >= 3; }));
    EXPECT_EQ (host.events, juce::StringArray ({ "begin", "value 0", "end" }));

    // A double-click: the first click flips, the second returns to the default (off).
    click (knob.getSlider());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return bypass.getValue() > 0.5f; }));
    // The parameter is already on from the first click, so ending at 0 shows that this half acted.
    click (knob.getSlider(), 2);
    // A fixed time instead of a condition: a flip still pending in the queue must get its chance
    // to run and spoil the final value.
    runMessageLoopFor (50);
    EXPECT_EQ (bypass.getValue(), 0.0f);
    // How many gestures a double-click makes is left open; what counts is that begins and ends
    // balance, since a host could otherwise take the parameter as still being held.
    const auto count = [&] (const char* what) { return std::count (host.events.begin(), host.events.end(), juce::String (what)); };
    EXPECT_GT (count ("begin"), 0);
    EXPECT_EQ (count ("begin"), count ("end")) << "every gesture that began also ended";

    // A disabled knob does not flip.
    host.events.clear();
    editor.setEnabled (false);
    click (knob.getSlider());
    // The absence of an event can't be waited for, so the loop runs for a fixed time in which a
    // flip would have arrived.
    runMessageLoopFor (50);
    EXPECT_TRUE (host.events.isEmpty());
    editor.setEnabled (true);

    // The listener is a local while the processor belongs to the fixture, so it has to be
    // unregistered before it goes out of scope.
    processor.removeListener (&host);
}

// The bubble is reached through a static getter, so the knobs share one slot. A press on a knob
// without a text box fills it, a release starts the hide timer, and a press on another knob or the
// destruction of a knob empties it at once.
TEST_F (ParamControlTest, OneValueBubbleForTheWholeProcess)
{
    juce::Component panel;
    editor.addAndMakeVisible (panel);
    // The panel stands between knobs and editor, so the parent check below can tell the nearest
    // parent from the editor.
    panel.setBounds (0, 0, 400, 300);

    ParamRotaryKnob first (processor, parameter ("in_level"), nullptr);
    ParamRotaryKnob second (processor, parameter ("out_level"), nullptr);

    // Without a text box the knob shows a bubble at all, and the short hide delay keeps the wait
    // for its disappearance brief.
    for (auto* knob : { &first, &second })
    {
        knob->getSlider().setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob->popupHideDelay = 50;
        panel.addAndMakeVisible (*knob);
    }

    first.setBounds (50, 150, 60, 60);
    second.setBounds (200, 150, 60, 60);
    first.popupOutlineColour = juce::Colour (0xffc0c0c0);
    second.popupOutlineColour = juce::Colour (0x80c0c0c0); // not opaque: the default stays

    first.getSlider().mouseDown (makeMouseEvent (first.getSlider(), { 30.0f, 30.0f }));
    auto* bubble = ParamRotaryKnob::getCurrentPopup();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (&bubble->getOwner(), &first);
    EXPECT_EQ (bubble->getParentComponent(), &editor) << "the bubble opens in the editor, above the panels";
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_EQ (bubble->getLabel().getText(), first.getSlider().getTextFromValue (first.getSlider().getValue()));
    EXPECT_EQ (bubble->getPopupLook().outlineColour, juce::Colour (0xffc0c0c0));
    EXPECT_EQ (bubble->getPopupLook().fillColour, juce::Colour (0xff17212b));
    EXPECT_GT (bubble->getLabel().findColour (juce::Label::textColourId).getBrightness(), 0.8f) << "light text on the dark fill";
    // The knob's bounds are converted to the editor's coordinates, where its top is at 150, so the
    // bubble's bottom may be at 150 at the lowest.
    EXPECT_LT (bubble->getBottom(), editor.getLocalArea (&first, first.getLocalBounds()).getY() + 1) << "above the knob";

    // The text follows the value; another knob's value leaves it alone.
    first.getSlider().setValue (0.5, juce::sendNotificationSync);
    const auto shown = first.getSlider().getTextFromValue (0.5);
    EXPECT_EQ (bubble->getLabel().getText(), shown);
    second.getSlider().setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ (bubble->getLabel().getText(), shown);

    first.getSlider().mouseUp (makeMouseEvent (first.getSlider(), { 30.0f, 30.0f }));
    EXPECT_TRUE (bubble->isHideTimerRunning());

    // Pressing the second knob deletes the first bubble at once and shows its own.
    juce::Component::SafePointer<juce::Component> firstBubble (bubble);
    // The first bubble's hide timer has only just started and no message loop has run since, so
    // the cleared SafePointer shows that the press itself deleted it. The raw pointer is dead from
    // here and is fetched again below.
    second.getSlider().mouseDown (makeMouseEvent (second.getSlider(), { 30.0f, 30.0f }));
    EXPECT_EQ (firstBubble.getComponent(), nullptr);
    bubble = ParamRotaryKnob::getCurrentPopup();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (&bubble->getOwner(), &second);
    // The second knob's half-transparent outline colour was refused, so its bubble has the default
    // outline.
    EXPECT_EQ (bubble->getPopupLook().outlineColour, juce::Colour (0xffe28234));
    EXPECT_FALSE (bubble->isHideTimerRunning());

    // It hides itself a while after the release.
    second.getSlider().mouseUp (makeMouseEvent (second.getSlider(), { 30.0f, 30.0f }));
    EXPECT_TRUE (runMessageLoopUntil ([] { return ParamRotaryKnob::getCurrentPopup() == nullptr; }));

    // Any knob that goes takes the bubble with it; outside an editor it opens in the knob's parent.
    juce::Component loose;
    loose.setSize (300, 300);
    {
        ParamRotaryKnob third (processor, parameter ("dry_wet"), nullptr);
        third.getSlider().setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        loose.addAndMakeVisible (third);
        third.setBounds (100, 100, 60, 60);
        third.getSlider().mouseDown (makeMouseEvent (third.getSlider(), { 30.0f, 30.0f }));
        ASSERT_NE (ParamRotaryKnob::getCurrentPopup(), nullptr);
        EXPECT_EQ (ParamRotaryKnob::getCurrentPopup()->getParentComponent(), &loose);
        // The release merely starts the timer, and no message loop runs before the check after
        // this block, so it has to be the knob's destruction that removes the bubble.
        third.getSlider().mouseUp (makeMouseEvent (third.getSlider(), { 30.0f, 30.0f }));
    }
    EXPECT_EQ (ParamRotaryKnob::getCurrentPopup(), nullptr);

    // A knob with a text box shows no bubble.
    first.getSlider().setTextBoxStyle (juce::Slider::TextBoxBelow, true, 40, 16);
    first.getSlider().mouseDown (makeMouseEvent (first.getSlider(), { 30.0f, 30.0f }));
    EXPECT_EQ (ParamRotaryKnob::getCurrentPopup(), nullptr);
    first.getSlider().mouseUp (makeMouseEvent (first.getSlider(), { 30.0f, 30.0f }));
}

// The switch follows "bypass" both ways; the lamp shows the frame its owner chose (the pedal
// face decides which, from "bypass": see the face's tests).
TEST_F (ParamControlTest, SwitchFollowsBypassAndLampShowsTheChosenFrame)
{
    auto& bypass = parameter ("bypass");
    cmn::ParamSwitch footswitch (processor, bypass, makeColourStrip (2, 20, switchStripId));
    cmn::ParamControlStatic lamp (processor, makeColourStrip (2, 20, ledStripId));
    footswitch.setSize (20, 20);
    lamp.setSize (20, 20);
    ASSERT_TRUE (footswitch.isAttached());

    footswitch.setTooltip ("Bypass");
    EXPECT_EQ (footswitch.getButton().getTooltip(), "Bypass");

    // Begins and ends with off, so both directions of the change are covered. No message loop runs
    // between setting and checking: the button must follow within the call.
    for (const auto on : { false, true, false })
    {
        bypass.setValueNotifyingHost (on ? 1.0f : 0.0f);
        EXPECT_EQ (footswitch.getButton().getToggleState(), on);
        EXPECT_EQ (paintComponent (footswitch).getPixelAt (10, 10), frameColour (on ? 1 : 0)) << on;
    }

    // Bypass is off by now, yet the lamp must show frame 1 when told to: it takes its frame from
    // setCurrentFrame and not from the parameter.
    for (const auto frame : { 1, 0, 1 })
    {
        lamp.setCurrentFrame (frame);
        EXPECT_EQ (paintComponent (lamp).getPixelAt (10, 10), frameColour (frame)) << frame;
    }

    // Hovered: a little see-through.
    footswitch.getButton().setState (juce::Button::buttonOver);
    // An opacity of about 0.9 gives 0.9 * 255 = 229.5, hence 230 with a tolerance of 1.
    EXPECT_NEAR (paintComponent (footswitch).getPixelAt (10, 10).getAlpha(), 230, 1);
    footswitch.getButton().setState (juce::Button::buttonNormal);

    // A click toggles the parameter.
    footswitch.getButton().triggerClick();
    // triggerClick posts the click instead of running it. The loop above left bypass off, so the
    // condition can't be met before the click arrives.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return bypass.getValue() > 0.5f; }));

    // The lamp without a frame fills blue; past its last frame it draws nothing.
    lamp.setCurrentFrame (-1);
    EXPECT_EQ (paintComponent (lamp).getPixelAt (10, 10), juce::Colour (0xff0000ff));
    lamp.setCurrentFrame (2);
    EXPECT_EQ (paintComponent (lamp).getPixelAt (10, 10).getAlpha(), 0);
    // With a strip the lamp may leave pixels untouched, as it just did past the last frame, so it
    // must not claim to be opaque or its parent would not be painted behind it. Without a strip,
    // below, it fills itself with blue and may claim so.
    EXPECT_FALSE (lamp.isOpaque());

    cmn::ParamControlStatic bare (processor, nullptr);
    bare.setSize (4, 4);
    // Frame 0 would be valid if there were a strip; without one the blue fill is drawn whatever
    // frame is chosen.
    bare.setCurrentFrame (0);
    EXPECT_TRUE (bare.isOpaque());
    EXPECT_EQ (paintComponent (bare).getPixelAt (2, 2), juce::Colour (0xff0000ff));
}

TEST_F (ParamControlTest, SwitchWithTheProductStripAndWithoutAParameter)
{
    juce::AudioParameterBool free ({ "free", 1 }, "Free", false);
    cmn::ParamSwitch footswitch (processor, free, std::make_unique<cmn::ControlImageStrip> (2));
    footswitch.setSize (82, 117);
    EXPECT_FALSE (footswitch.isAttached());
    ASSERT_EQ (footswitch.getImageStrip()->getNumFrames(), 2);

    // Painted before the click, as the reference for the comparison with the pressed picture.
    const auto up = paintComponent (footswitch);
    footswitch.getButton().triggerClick();
    // No parameter is attached, so the wait is on the button's own toggle state, which has to work
    // unbound.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return footswitch.getButton().getToggleState(); }));
    const auto down = paintComponent (footswitch);

    // Samples every third pixel, 28 columns by 39 rows or 1092 points, and asks for more than 20
    // different ones, so the two frames must differ visibly without their exact artwork being
    // fixed.
    int differing = 0;
    for (int y = 0; y < 117; y += 3)
        for (int x = 0; x < 82; x += 3)
            differing += up.getPixelAt (x, y) != down.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 20);
    EXPECT_EQ (up.getPixelAt (41, 58).getAlpha(), 255);
}

// The search begins at the parent and climbs any number of levels: child finds the editor through
// panel. It gives null when the chain ends without an editor, when the editor itself is asked, and
// for a null component.
TEST_F (ParamControlTest, FindParentEditorLooksAboveTheComponent)
{
    juce::Component panel, child, loose;
    editor.addAndMakeVisible (panel);
    panel.addAndMakeVisible (child);

    EXPECT_EQ (cmn::findParentEditor (&child), &editor);
    EXPECT_EQ (cmn::findParentEditor (&panel), &editor);
    EXPECT_EQ (cmn::findParentEditor (&editor), nullptr) << "the component itself does not count";
    EXPECT_EQ (cmn::findParentEditor (&loose), nullptr);
    EXPECT_EQ (cmn::findParentEditor (nullptr), nullptr);
}
