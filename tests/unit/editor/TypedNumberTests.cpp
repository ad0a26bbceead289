#include "unit/editor/EditorTestSupport.h"
#include "app/settings/DAWAudioSettingsPanel.h"
#include "app/settings/SettingsDialog.h"
#include "support/MouseEvents.h"
#include "support/XInput.h"
#include "ui/controls/DraggableNumber.h"
#include "ui/controls/ParamRotaryKnob.h"
#include "ui/editor/ZembrikCtrlPanel.h"

#include <X11/keysym.h>

#include <optional>

using cmn::ParamRotaryKnob;
using kztest::EditorFixture;

// Every field the user types a number into, given the same texts: a text with no number at its
// start leaves the value as it was and the field shows that value again; a number beyond the
// range sets the range's end and the field shows the value set; the number at the start of a
// text is read as it always was ("-12 dB" gives -12).
namespace
{
/** The pedal face's knob of a parameter, or nullptr. */
ParamRotaryKnob* faceKnob (cmn::PluginEditor& e, const juce::String& parameterId)
{
    auto* face = kztest::compactPanelOf (e).getPedalFace();
    for (int i = 0; face != nullptr && i < face->getNumControls(); ++i)
        if (auto* knob = dynamic_cast<ParamRotaryKnob*> (face->getControl (i)); knob != nullptr && knob->getParameterId() == parameterId)
            return knob;
    return nullptr;
}

/** The processor's parameter of an id (the pedal's forwarded ones included), or nullptr. */
juce::RangedAudioParameter* parameterWithId (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->paramID == id)
            return ranged;
    return nullptr;
}

/** The value bubble of a knob, opened as a press on the knob opens it. */
juce::Label* bubbleFieldOf (ParamRotaryKnob& knob)
{
    auto& slider = knob.getSlider();
    const auto centre = slider.getLocalBounds().toFloat().getCentre();
    slider.mouseDown (kztest::makeMouseEvent (slider, centre));
    slider.mouseUp (kztest::makeMouseEvent (slider, centre));
    auto* bubble = ParamRotaryKnob::getCurrentPopup();
    return bubble != nullptr && &bubble->getOwner() == &knob ? &bubble->getLabel() : nullptr;
}

/** A knob's own text box (the label inside its slider). */
juce::Label* textBoxOf (ParamRotaryKnob& knob)
{
    for (auto* child : knob.getSlider().getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

/** Opens the field's editor, puts the text in and presses Return there. */
bool typeInto (juce::Label& field, const juce::String& text)
{
    field.showEditor();
    auto* editor = field.getCurrentTextEditor();
    if (editor == nullptr)
        return false;
    editor->setText (text, true);
    const kztest::Awaited closed ([&] { return ! field.isBeingEdited(); });
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    return closed.runMessageLoopUntilTrue() && kztest::dispatchPendingMessages();
}

/** One place a number is typed. */
struct Entry
{
    const char* name;
    std::function<juce::Label*()> openField;
    std::function<void (double)> set;
    std::function<double()> value;          // what the product uses: the parameter, the latency
    std::function<juce::String (double)> textOf;
    std::optional<double> minimum, maximum; // the ends that limit the field
    double start;
    const char* numberText;
    double number;
};
} // namespace

TEST_F (EditorFixture, EveryTypedNumberKeepsItsValueForTextWithoutANumberAndStopsAtTheRangesEnds)
{
    auto& e = openEditor();
    kztest::showOnDesktop (e);
    auto* volume = faceKnob (e, "volumeParam");
    auto* sustain = faceKnob (e, "sustainParam");
    ASSERT_TRUE (volume != nullptr && sustain != nullptr);
    for (auto* knob : { volume, sustain })
        knob->popupHideDelay = 600000; // the bubble stays while the test types into it

    // A knob that keeps its text box, as the knob does unless a panel turns the box off.
    auto* toneParameter = parameterWithId (*processor, "toneParam");
    ASSERT_NE (toneParameter, nullptr);
    ParamRotaryKnob boxed (*processor, *toneParameter, nullptr);
    e.addAndMakeVisible (boxed);
    boxed.setBounds (10, 40, 120, 120);

    // The host page of the settings: the latency field, limited to 64 samples and more.
    cmn::SettingsDialog dialog (e);
    dialog.addToDesktop (0);
    dialog.setVisible (true);
    auto* page = dynamic_cast<cmn::DAWAudioSettingsPanel*> (dialog.getPage (0));
    ASSERT_NE (page, nullptr);
    auto* latencyRow = dynamic_cast<cmn::PropertiesPanel::EditableComponent<int>*> (page->getPropertiesPanel()->getSection (0)->getRows()[0]);
    ASSERT_NE (latencyRow, nullptr);
    auto& latency = latencyRow->getNumber();

    // A number field with both ends.
    cmn::DraggableNumber limitedNumber (cmn::DraggableNumber::digitDrag);
    limitedNumber.setMinimum (-10.0);
    limitedNumber.setMaximum (10.0);
    limitedNumber.setEditable (true, true, false);
    e.addAndMakeVisible (limitedNumber);
    limitedNumber.setBounds (10, 200, 120, 24);

    const auto knobEntry = [&] (const char* name, ParamRotaryKnob& knob, std::function<juce::Label*()> open, double start,
                                const char* numberText, double number)
    {
        auto& slider = knob.getSlider();
        auto* parameter = parameterWithId (*processor, knob.getParameterId());
        return Entry { name, std::move (open), [&slider] (double v) { slider.setValue (v, juce::sendNotificationSync); },
                       [parameter] { return (double) parameter->convertFrom0to1 (parameter->getValue()); },
                       [&slider] (double v) { return slider.getTextFromValue (v); },
                       slider.getMinimum(), slider.getMaximum(), start, numberText, number };
    };
    const auto numberEntry = [] (const char* name, cmn::DraggableNumber& field, std::function<double()> value,
                                 std::optional<double> maximum, double start, const char* numberText, double number)
    {
        return Entry { name, [&field] { return &field; }, [&field] (double v) { field.setValue (v, true); }, std::move (value),
                       [&field] (double v) { return field.formatValue (v, 0); },
                       field.getMinimum(), maximum, start, numberText, number };
    };

    const Entry entries[] = {
        knobEntry ("VOLUME's value bubble", *volume, [volume] { return bubbleFieldOf (*volume); }, -6.0, "-12 dB", -12.0),
        knobEntry ("SUSTAIN's value bubble", *sustain, [sustain] { return bubbleFieldOf (*sustain); }, 0.4, "30 %", 0.3),
        knobEntry ("a knob's text box", boxed, [&boxed] { return textBoxOf (boxed); }, 0.4, "75%", 0.75),
        // A whole number holds no more than an int does; a larger one would wrap when read back.
        numberEntry ("the latency field", latency, [this] { return (double) processor->getLatencySamples(); },
                     (double) std::numeric_limits<int>::max(),
                     256.0, "128 samples", 128.0),
        numberEntry ("a number field with both ends", limitedNumber, [&limitedNumber] { return limitedNumber.getText().getDoubleValue(); },
                     10.0, 2.5, "-7.25 units", -7.25),
    };

    enum class Outcome { kept, minimum, maximum, number };
    struct Case
    {
        const char* text;
        Outcome outcome;
    };
    const Case cases[] = {
        { "x", Outcome::kept },        { "abc", Outcome::kept },        { "", Outcome::kept },
        { "-", Outcome::kept },        { " dB", Outcome::kept },        { "nan", Outcome::kept },
        { "99999999999", Outcome::maximum }, { "-99999999999", Outcome::minimum }, { nullptr, Outcome::number },
    };

    for (const auto& entry : entries)
    {
        for (const auto& c : cases)
        {
            std::optional<double> expected;
            switch (c.outcome)
            {
                case Outcome::kept: expected = entry.start; break;
                case Outcome::minimum: expected = entry.minimum; break;
                case Outcome::maximum: expected = entry.maximum; break;
                case Outcome::number: expected = entry.number; break;
            }
            if (! expected)
                continue; // a field without that end takes the number as it is

            const juce::String text = c.text != nullptr ? c.text : entry.numberText;
            entry.set (entry.start);
            ASSERT_TRUE (kztest::dispatchPendingMessages());
            ASSERT_NEAR (entry.value(), entry.start, 1.0e-4) << entry.name;

            auto* field = entry.openField();
            ASSERT_NE (field, nullptr) << entry.name;
            ASSERT_TRUE (typeInto (*field, text)) << entry.name << " \"" << text << "\"";

            EXPECT_NEAR (entry.value(), *expected, 1.0e-4) << entry.name << " \"" << text << "\"";
            EXPECT_EQ (field->getText(), entry.textOf (*expected)) << entry.name << " \"" << text << "\"";
        }
    }

    e.removeChildComponent (&boxed);
    e.removeChildComponent (&limitedNumber);
}

// As the user does it, with the X server's own pointer and keys: a click on VOLUME opens its
// value bubble, a click on the bubble opens its field, and the keys go there.
TEST_F (EditorFixture, TypedIntoVolumesValueFieldWithTheKeys)
{
    kztest::XInput input;
    ASSERT_TRUE (input.isAvailable());

    auto& e = openEditor();
    kztest::showOnDesktop (e);
    auto* knob = faceKnob (e, "volumeParam");
    ASSERT_NE (knob, nullptr);
    knob->popupHideDelay = 600000; // the bubble stays until the test lets it go
    auto* parameter = parameterWithId (*processor, "volumeParam");
    ASSERT_NE (parameter, nullptr);
    const auto decibels = [parameter] { return parameter->convertFrom0to1 (parameter->getValue()); };

    knob->getSlider().setValue (-6.0, juce::sendNotificationSync);
    ASSERT_NEAR (decibels(), -6.0f, 1.0e-4f);

    struct Step
    {
        const char* what;
        std::vector<unsigned long> keys;
        float decibels;
        const char* shown;
    };
    const Step steps[] = {
        { "x", { XK_x }, -6.0f, "-6.00 dB" },
        { "1e9", { XK_1, XK_e, XK_9 }, 18.0f, "18.00 dB" },
        { "-12 db", { XK_minus, XK_1, XK_2, XK_space, XK_d, XK_b }, -12.0f, "-12.00 dB" },
        { "an emptied field", { XK_BackSpace }, -12.0f, "-12.00 dB" },
    };

    for (const auto& step : steps)
    {
        const kztest::Awaited bubbleOpen ([&]
        {
            auto* bubble = ParamRotaryKnob::getCurrentPopup();
            return bubble != nullptr && &bubble->getOwner() == knob && bubble->isShowing();
        });
        input.click (knob->getScreenBounds().getCentre());
        ASSERT_TRUE (bubbleOpen.runMessageLoopUntilTrue()) << step.what;
        auto* bubble = ParamRotaryKnob::getCurrentPopup();
        auto& field = bubble->getLabel();

        const kztest::Awaited editing ([&] { return field.isBeingEdited(); });
        input.click (field.getScreenBounds().getCentre());
        ASSERT_TRUE (editing.runMessageLoopUntilTrue()) << step.what;

        // The field's whole text is selected: the keys replace it.
        const kztest::Awaited entered ([&] { return ! field.isBeingEdited(); });
        for (auto key : step.keys)
            input.pressKey (key);
        input.pressKey (XK_Return);
        ASSERT_TRUE (entered.runMessageLoopUntilTrue()) << step.what;

        EXPECT_NEAR (decibels(), step.decibels, 1.0e-4f) << step.what;
        EXPECT_EQ (field.getText(), step.shown) << step.what;
        EXPECT_EQ (parameter->getCurrentValueAsText(), step.shown) << step.what;

        // The bubble goes, so that the next click opens a new one.
        const kztest::Awaited gone ([] { return ParamRotaryKnob::getCurrentPopup() == nullptr; });
        bubble->startHideTimer (1);
        ASSERT_TRUE (gone.runMessageLoopUntilTrue()) << step.what;
    }
}
