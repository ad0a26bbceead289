/*
 * Checks an open plugin editor by sending it input and comparing geometry, text and painted
 * pixels. Each test opens the editor through the fixture; those that send mouse or wheel events
 * also put it on the desktop first, because the events enter through the window's peer. Positions
 * are converted from a control's own coordinates to the editor's, and bounds are compared there
 * too. The mouse tests end in a set order: release the button, dismiss an open box and wait until
 * it is gone, then take the editor off the desktop.
 */
#include "unit/editor/EditorTestSupport.h"

#include "support/MouseEvents.h"
#include "support/Pictures.h"
#include "unit/look/LookTestSupport.h"
#include "ui/controls/DryWetControl.h"
#include "ui/controls/OsControl.h"
#include "ui/controls/ParamRotaryKnob.h"
#include "ui/controls/SelectorPopup.h"
#include "ui/editor/CPUMeter.h"
#include "ui/editor/PluginControlPanelCompact.h"
#include "ui/editor/ZembrikControlPanelCompact.h"
#include "ui/editor/ZembrikCtrlPanel.h"

// The editor's controls as a user meets them: real mouse events through the window, pictures
// under build/pictures, and the pixels that tell a fault apart.
using kztest::EditorFixture;

namespace
{
using kztest::compactPanelOf;

using kztest::showOnDesktop;

// The window must be on the desktop, since getPeer() gives null otherwise. The button state alone
// tells the events apart: the left button held means a press or, on later calls, a drag, and empty
// modifiers mean a release.
void mouseThroughPeer (juce::Component& window, juce::Point<float> position, juce::ModifierKeys buttons)
{
    // One clock serves all calls, 20 ms further on each time, so events sent within the same real
    // millisecond still carry strictly rising times.
    static juce::int64 time = juce::Time::currentTimeMillis();
    time += 20;
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

// Sends one unsmoothed vertical wheel step. It needs a peer just as the mouse helper does, and the
// position decides which control receives the step.
void wheelThroughPeer (juce::Component& window, juce::Point<float> position, float deltaY)
{
    juce::MouseWheelDetails wheel;
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    window.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position,
                                        juce::Time::currentTimeMillis(), wheel);
}

/** The visible value bubbles among the editor's own children. */
juce::Array<juce::BubbleComponent*> bubblesIn (juce::Component& e)
{
    // The pointers are borrowed from the editor and go stale once a bubble is deleted. Only direct
    // children are searched, so a bubble inside a nested component would be missed.
    juce::Array<juce::BubbleComponent*> found;
    for (auto* child : e.getChildren())
        if (auto* bubble = dynamic_cast<juce::BubbleComponent*> (child); bubble != nullptr && bubble->isVisible())
            found.add (bubble);
    return found;
}

// The area is in the coordinates of c and the result in those of e, ready to be passed to the peer
// helpers.
juce::Point<float> centreIn (juce::Component& e, juce::Component& c, juce::Rectangle<float> area)
{
    return e.getLocalPoint (&c, area.getCentre());
}

/** A silent block, as the processor measures it. */
juce::AudioBuffer<float> silence (int channels)
{
    // A new AudioBuffer holds uninitialised samples, so the block is silent only after clear().
    juce::AudioBuffer<float> block (channels, 441);
    block.clear();
    return block;
}
} // namespace

//==============================================================================
// Dragging the input fader: its value bubble is a child of the editor (no window of its own,
// whose transparent corners would show black without a compositor) and it rides on the thumb.
TEST_F (EditorFixture, FaderBubbleFollowsTheThumbInsideTheEditor)
{
    auto& e = openEditor();
    showOnDesktop (e);
    auto& panel = compactPanelOf (e);
    auto& fader = panel.getInputFader();
    // Painted before the press, as the reference for the corner pixels compared further down.
    const auto unbubbled = kztest::paintToImage (e);

    // Taken once, before the thumb moves. Later positions are all offsets from this point, so
    // going from +60 to -40 moves the pointer 100 pixels up.
    const auto press = centreIn (e, fader, fader.getThumbBounds());
    mouseThroughPeer (e, press, juce::ModifierKeys::leftButtonModifier);
    mouseThroughPeer (e, press + juce::Point<float> (0.0f, 60.0f), juce::ModifierKeys::leftButtonModifier);

    auto bubbles = bubblesIn (e);
    ASSERT_EQ (bubbles.size(), 1) << "the bubble is drawn inside the editor";
    auto* bubble = bubbles.getFirst();
    EXPECT_EQ (bubble, fader.getValueBubble().getBubble());
    EXPECT_FALSE (bubble->isOnDesktop());
    EXPECT_EQ (fader.getValueBubble().getText(), fader.getTextFromValue (fader.getValue()));

    // The body sits just above the thumb, centred on it (its arrow spans the gap).
    auto thumbInEditor = [&] { return e.getLocalArea (&fader, fader.getThumbBounds()); };
    // Takes 15 pixels off each side of the component's bounds, leaving the body without its
    // surrounding margin: bounds of 100 by 60 give a body of 70 by 30.
    auto bodyOf = [] (juce::Component* b) { return b->getBounds().reduced (15); };
    const auto lowThumb = thumbInEditor();
    EXPECT_NEAR ((float) bubble->getBounds().getCentreX(), lowThumb.getCentreX(), 1.0f);
    // Together with the next line this allows a gap of 0 to 12 pixels: with the thumb's top at
    // 200, the body must end between 188 and 200.
    EXPECT_LE ((float) bodyOf (bubble).getBottom(), lowThumb.getY());
    EXPECT_GE ((float) bodyOf (bubble).getBottom(), lowThumb.getY() - 12.0f);
    EXPECT_FALSE (bubble->getBounds().reduced (15).intersects (e.getLocalArea (&panel.getInputMeter(), panel.getInputMeter().getLocalBounds())))
        << "the body leaves the meter free";

    // Its corners show the artwork behind it, not an opaque rectangle.
    const auto withBubble = kztest::paintToImage (e);
    // getTopRight() lies one column past the last pixel, hence the step of 1 to the left.
    for (const auto corner : { bubble->getBounds().getTopLeft(), bubble->getBounds().getTopRight() - juce::Point<int> (1, 0) })
        EXPECT_EQ (withBubble.getPixelAt (corner.x, corner.y), unbubbled.getPixelAt (corner.x, corner.y)) << corner.toString();

    // Up the fader: the bubble goes along.
    mouseThroughPeer (e, press + juce::Point<float> (0.0f, -40.0f), juce::ModifierKeys::leftButtonModifier);
    const auto highThumb = thumbInEditor();
    // The pointer rose by 100 pixels; asking for more than 50 tolerates a thumb stopped by the end
    // of its track. Without this check, the ones below could pass with a thumb that never moved.
    ASSERT_LT (highThumb.getY(), lowThumb.getY() - 50.0f);
    // The same bubble must have survived the drag, as the lines below go on using the old pointer.
    ASSERT_EQ (fader.getValueBubble().getBubble(), bubble);
    EXPECT_LE ((float) bodyOf (bubble).getBottom(), highThumb.getY());
    EXPECT_GE ((float) bodyOf (bubble).getBottom(), highThumb.getY() - 12.0f);
    EXPECT_EQ (fader.getValueBubble().getText(), fader.getTextFromValue (fader.getValue()));

    // The union is in editor units while the picture is painted at scale 2, so the clip is doubled
    // in position and size: (10, 20, 30, 40) becomes (20, 40, 60, 80).
    const auto area = bubble->getBounds().getUnion (e.getLocalArea (&fader, fader.getLocalBounds()))
                          .getUnion (e.getLocalArea (&panel.getInputMeter(), panel.getInputMeter().getLocalBounds()))
                          .expanded (12);
    EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (e, 2.0f).getClippedImage (area * 2), "fader-bubble.png"));

    // Ends the drag where it stopped, while the window still has a peer to take the event.
    mouseThroughPeer (e, press + juce::Point<float> (0.0f, -40.0f), {});
    e.removeFromDesktop();
}

// A wheel move on a knob or on a fader shows the value as a drag does; it goes again later.
TEST_F (EditorFixture, WheelOnAKnobOrAFaderShowsTheValue)
{
    auto& e = openEditor();
    showOnDesktop (e);
    auto& panel = compactPanelOf (e);
    auto* face = panel.getPedalFace();
    ASSERT_NE (face, nullptr);

    cmn::ParamRotaryKnob* knob = nullptr;
    // The cast gives null for controls of other kinds, so the loop runs on until the first rotary
    // knob.
    for (int i = 0; i < face->getNumControls() && knob == nullptr; ++i)
        knob = dynamic_cast<cmn::ParamRotaryKnob*> (face->getControl (i));
    ASSERT_NE (knob, nullptr);
    // Set before the wheel step, so that it already applies to the popup this step opens.
    knob->popupHideDelay = 300;

    // The comparison needs a knob with room to turn; one already at the end of its range in the
    // wheel's direction would keep its value.
    const auto before = knob->getSlider().getValue();
    wheelThroughPeer (e, centreIn (e, *knob, knob->getLocalBounds().toFloat()), 0.25f);
    EXPECT_NE (knob->getSlider().getValue(), before) << "the wheel turns the knob";
    // The current popup is asked for without naming a knob, which is why its owner is checked
    // next.
    auto* popup = cmn::ParamRotaryKnob::getCurrentPopup();
    ASSERT_NE (popup, nullptr) << "and shows its value";
    EXPECT_EQ (&popup->getOwner(), knob);
    EXPECT_EQ (popup->getLabel().getText(), knob->getSlider().getTextFromValue (knob->getSlider().getValue()));
    // The condition asks for the current popup afresh each time; the local pointer must not be
    // used once the popup has gone.
    EXPECT_TRUE (kztest::runMessageLoopUntil ([] { return cmn::ParamRotaryKnob::getCurrentPopup() == nullptr; }, 10000))
        << "until the hide delay has passed";

    auto& fader = panel.getOutputFader();
    const auto faderBefore = fader.getValue();
    wheelThroughPeer (e, centreIn (e, fader, fader.getThumbBounds()), -0.25f);
    // A negative step lowers the value, so the fader must start above its minimum.
    EXPECT_LT (fader.getValue(), faderBefore);
    ASSERT_NE (fader.getValueBubble().getBubble(), nullptr);
    EXPECT_EQ (fader.getValueBubble().getBubble()->getParentComponent(), &e);
    EXPECT_EQ (fader.getValueBubble().getText(), fader.getTextFromValue (fader.getValue()));
    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return fader.getValueBubble().getBubble() == nullptr; }, 10000));
    e.removeFromDesktop();
}

//==============================================================================
// Digital silence leaves the meters dark: the measurers read their floor (-96 dB) there, which
// is no level to show.
TEST_F (EditorFixture, MetersAreDarkAtDigitalSilence)
{
    auto& e = openEditor();
    auto& panel = compactPanelOf (e);
    for (auto* meter : { &panel.getInputMeter(), &panel.getOutputMeter() })
    {
        auto* measurer = meter->getLevelMeasurer();
        ASSERT_NE (measurer, nullptr);
        const auto quiet = silence (2);
        // Measuring comes before updating, so each update sees the block just measured. The bars
        // are counted and read only after these rounds.
        for (int tick = 0; tick < 3; ++tick)
        {
            measurer->measure (quiet, quiet.getNumSamples());
            meter->update();
        }
        ASSERT_EQ (meter->getNumBars(), 2);

        for (int i = 0; i < meter->getNumBars(); ++i)
        {
            auto* bar = meter->getBar (i);
            EXPECT_EQ (bar->level.load(), 0.0f);
            const auto painted = kztest::paintToImage (*bar);
            // Samples the middle column of the lowest four rows: in a bar 100 pixels high, rows 96
            // to 99.
            for (int y = painted.getHeight() - 4; y < painted.getHeight(); ++y)
                EXPECT_EQ (painted.getPixelAt (painted.getWidth() / 2, y), meter->barBackgroundColour) << "row " << y;
        }

        // A quiet signal still shows.
        juce::AudioBuffer<float> hum (2, 441);
        // -60 dB is a gain of 0.001, held constant over the block. That is 36 dB above the floor,
        // so a meter that simply stayed dark would fail here.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (hum.getWritePointer (ch), juce::Decibels::decibelsToGain (-60.0f), 441);
        measurer->measure (hum, 441);
        meter->update();
        EXPECT_GT (meter->getBar (0)->level.load(), 0.0f);
    }
}

//==============================================================================
namespace
{
// Searches depth first: each child is tested before its own descendants, and the first match wins.
// The parent itself is not tested, and null means nothing was found.
template <typename Type>
Type* findChildOfType (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* deeper = findChildOfType<Type> (*child))
            return deeper;
    }
    return nullptr;
}

// Collects buttons at every depth, hidden ones included, each ahead of those nested inside it. The
// parent itself is left out.
juce::Array<juce::TextButton*> textButtonsIn (juce::Component& parent)
{
    juce::Array<juce::TextButton*> found;
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            found.add (button);
        found.addArray (textButtonsIn (*child));
    }
    return found;
}

/** Opens a status-bar button's panel with a click through the window. */
juce::CallOutBox* openPanel (juce::Component& e, cmn::StatusBarButton& button)
{
    // Returns null if no panel has opened, so callers assert on the result before using it. The
    // box is not the caller's to delete; it is closed with dismiss().
    const auto at = centreIn (e, button, button.getLocalBounds().toFloat());
    const kztest::Awaited shown ([&] { return button.getPopup() != nullptr && button.getPopup()->isShowing(); });
    mouseThroughPeer (e, at, juce::ModifierKeys::leftButtonModifier);
    mouseThroughPeer (e, at, {});
    shown.runMessageLoopUntilTrue();
    return button.getPopup();
}
} // namespace

// The dry/wet panel while its slider is dragged: the bubble points at the thumb from below,
// leaves the caption "Dry/Wet Proportion" readable and stays inside the panel, clear of the
// box's arrow and of the strip under it.
TEST_F (EditorFixture, DryWetBubbleLeavesTheCaptionReadable)
{
    auto& e = openEditor();
    showOnDesktop (e);
    auto* box = openPanel (e, compactPanelOf (e).getDryWetControl());
    ASSERT_NE (box, nullptr);
    auto* selector = findChildOfType<cmn::StatusBarButton::ParameterFloatSelector> (*box);
    auto* popup = findChildOfType<cmn::SelectorPopup> (*box);
    ASSERT_NE (selector, nullptr);
    ASSERT_NE (popup, nullptr);
    ASSERT_EQ (selector->getName(), "Dry/Wet Proportion");

    // The slider sits inside the box, yet the point is converted to editor coordinates because the
    // events go through the editor's window.
    const auto thumb = centreIn (e, *selector, selector->getThumbBounds());
    mouseThroughPeer (e, thumb, juce::ModifierKeys::leftButtonModifier);
    mouseThroughPeer (e, thumb + juce::Point<float> (-40.0f, 0.0f), juce::ModifierKeys::leftButtonModifier);

    const auto bubbles = bubblesIn (e);
    ASSERT_EQ (bubbles.size(), 1);
    const auto body = bubbles.getFirst()->getBounds().reduced (15);
    // The caption's zone is the top of the panel over its full width, one spacing plus the
    // caption's height deep.
    const auto caption = e.getLocalArea (popup, juce::Rectangle<int> (0, 0, popup->getWidth(),
                                                                       cmn::SelectorPopup::spacing + cmn::SelectorPopup::captionHeight));
    EXPECT_FALSE (body.intersects (caption)) << body.toString() << " over " << caption.toString();

    const auto thumbArea = e.getLocalArea (selector, selector->getThumbBounds());
    EXPECT_NEAR ((float) body.getCentreX(), thumbArea.getCentreX(), 1.0f) << "on the thumb, not the slider's middle";
    // Mirrors the fader's rule with the bubble below: the body starts 0 to 12 pixels under the
    // thumb's lower edge.
    EXPECT_GE ((float) body.getY(), thumbArea.getBottom());
    EXPECT_LE ((float) body.getY(), thumbArea.getBottom() + 12.0f);

    auto& button = compactPanelOf (e).getDryWetControl();
    const auto panel = e.getLocalArea (popup, popup->getLocalBounds());
    // Keeps the button's vertical extent but stretches it across the editor, so the whole status
    // strip is covered and not just this button.
    const auto strip = e.getLocalArea (&button, button.getLocalBounds()).withX (0).withWidth (e.getWidth());
    EXPECT_TRUE (panel.contains (body)) << body.toString() << " leaves the panel " << panel.toString();
    EXPECT_LT (panel.getBottom(), strip.getY()) << "the box's arrow lies between the panel and the strip";
    EXPECT_FALSE (body.intersects (strip)) << body.toString() << " over the strip " << strip.toString();

    const auto area = box->getBounds().getUnion (bubbles.getFirst()->getBounds());
    EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (e, 2.0f).getClippedImage (area * 2), "dry-wet-panel.png"));

    mouseThroughPeer (e, thumb + juce::Point<float> (-40.0f, 0.0f), {});
    // dismiss() closes the box through the message loop, not at once. The wait lets that finish
    // before the window goes, and box must not be used afterwards.
    box->dismiss();
    kztest::runMessageLoopUntil ([&] { return compactPanelOf (e).getDryWetControl().getPopup() == nullptr; });
    e.removeFromDesktop();
}

// The oversampling panel: every button's text keeps clear of the button's edges.
TEST_F (EditorFixture, OversamplingPanelButtonTextsKeepClearOfTheirEdges)
{
    auto& e = openEditor();
    showOnDesktop (e);
    // The value is normalised, so 0 is the low end of the range. It is set before the click, so
    // the panel opens with it in place.
    processor->getParameterTree().getParameter ("os_render_same")->setValueNotifyingHost (0.0f);
    auto* box = openPanel (e, compactPanelOf (e).getOsControl());
    ASSERT_NE (box, nullptr);
    kztest::runMessageLoopFor (50);

    EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (e, 2.0f).getClippedImage (box->getBounds() * 2), "oversampling-panel.png"));

    // Each label's ink against the same button without it: room at both ends, a fifth of the
    // button at most (the narrow factor buttons have little to spare).
    const auto buttons = textButtonsIn (*box);
    // Fifteen in all. A fatal check, so that a button missing from the panel cannot slip past the
    // loop unmeasured.
    ASSERT_EQ (buttons.size(), 5 + 2 + 1 + 5 + 2);
    for (auto* button : buttons)
    {
        const auto text = button->getButtonText();
        const auto withText = kztest::paintToImage (*button);
        // With the text blanked, the label is the only difference between the two pictures, so the
        // differing pixels are its ink. The text is put back before anything is checked.
        button->setButtonText ({});
        const auto without = kztest::paintToImage (*button);
        button->setButtonText (text);

        const auto ink = kztest::differenceBounds (withText, without);
        // No ink would mean the label was not drawn at all, leaving no edges to measure.
        ASSERT_FALSE (ink.isEmpty()) << text;
        // A button 40 pixels wide needs 40 / 5 - 2 = 6 pixels at each end; from a width of 50
        // upwards the limit of 8 applies.
        const auto room = juce::jmin (8, button->getWidth() / 5 - 2);
        EXPECT_GE (ink.getX(), room) << text;
        EXPECT_GE (button->getWidth() - ink.getRight(), room) << text;
    }

    box->dismiss();
    kztest::runMessageLoopUntil ([&] { return compactPanelOf (e).getOsControl().getPopup() == nullptr; });
    e.removeFromDesktop();
}

// The whole editor at 150 %, a while after it opened (the strip's texts come from the message
// loop, the CPU meter's after a second) and with a signal on the meters.
TEST_F (EditorFixture, PictureOfTheEditorAt150Percent)
{
    // Set before opening, since the editor is expected to come up at this scale already.
    processor->setViewScale (1.5f);
    auto& e = openEditor();
    ASSERT_FLOAT_EQ (e.getViewScaleFactor(), 1.5f);
    auto& panel = compactPanelOf (e);

    juce::AudioBuffer<float> tone (2, 441);
    // 0.02 cycles per sample makes a period of 50 samples, so the block holds nearly nine periods
    // with a peak of 0.25, about -12 dB.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (ch, i, 0.25f * std::sin (juce::MathConstants<float>::twoPi * 0.02f * (float) i));
    // Declared after tone and so destroyed before it, which keeps the captured reference valid for
    // as long as the timer exists.
    kztest::TimerCall feed (10, kztest::TimerCall::Repeat::yes, [&]
                            {
                                processor->getInputLevelMeasurer().measure (tone, tone.getNumSamples());
                                processor->getOutputLevelMeasurer().measure (tone, tone.getNumSamples());
                            });
    // Fatal on timeout, so no picture is written of an editor whose texts or meter bars are still
    // absent.
    ASSERT_TRUE (kztest::runMessageLoopUntil ([&]
                                              {
                                                  return panel.getCPUMeter().getText().isNotEmpty() && panel.getDryWetControl().getText().isNotEmpty()
                                                         && panel.getOsControl().getText().isNotEmpty() && panel.getInputMeter().getNumBars() == 2;
                                              },
                                              30000));

    EXPECT_TRUE (kztest::writePicture (kztest::paintToImage (e, 1.5f), "editor-150.png"));
}
