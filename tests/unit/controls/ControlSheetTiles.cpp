// The buttons, number fields and parameter controls on the control sheet (see ControlSheet.h).

#include "ControlTestSupport.h"
#include "support/MouseEvents.h"
#include "tests/unit/look/ControlSheet.h"

#include "core/ZembrikProcessor.h"
#include "effects/JuceProcWrapper.h"
#include "ui/controls/DismissButton.h"
#include "ui/controls/DraggableNumber.h"
#include "ui/controls/InputSelector.h"
#include "ui/controls/MainToolbarButton.h"
#include "ui/controls/ParamControlStatic.h"
#include "ui/controls/ParamRotaryKnob.h"
#include "ui/controls/ParamSwitch.h"
#include "ui/controls/SettingsToolbarButton.h"
#include "ui/controls/SmallIconButton.h"
#include "ui/controls/WidePanelButton.h"
#include "ui/look/IconGlyphs.h"

namespace
{
using kztest::SheetTile;
using Glyphs = cmn::IconGlyphs;

/** Paints a component with its top-left corner at a point of the tile. */
void paintAt (juce::Graphics& g, cmn::KvLook& look, juce::Component& component, juce::Point<int> position)
{
    // The saved state puts the old origin back on return, so every call places its control from
    // the tile's own corner and not from the last control's.
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (position);
    kztest::paintComponent (g, look, component);
}

/** A caption under a control. */
void caption (juce::Graphics& g, cmn::KvLook& look, const juce::String& text, juce::Rectangle<int> area)
{
    cmn::drawTextWithHeight (g, text, area.toFloat(), look.getThemeColour (ThemeColourId::canvasText).withAlpha (0.7f), 11.0f,
                             juce::Justification::centredTop);
}

const SheetTile toolbarTile { "Buttons", "Toolbar: normal, hover, on, disabled, scaled", { 250, 44 },
                              [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    const struct
    {
        const juce::String& glyph;
        float scale;
        bool over, on, enabled;
    } buttons[] = { { Glyphs::undo, 1.0f, false, false, true },
                    { Glyphs::redo, 1.0f, true, false, true },
                    { Glyphs::stateA, 1.0f, false, true, true },
                    { Glyphs::syncAToB, 1.0f, false, false, false },
                    { Glyphs::menu, 1.5f, false, false, true },
                    { Glyphs::previous, 1.5f, false, false, true } };

    int x = 0;
    for (auto& b : buttons)
    {
        cmn::MainToolbarButton button;
        button.setButtonText (b.glyph);
        button.setGlyphScale (b.scale);
        button.setToggleState (b.on, juce::dontSendNotification);
        button.setEnabled (b.enabled);
        button.setSize (40, 40);
        // Forced, as no mouse is over the button. It follows setEnabled because a change of
        // enablement makes JUCE work out a button's state again, which would drop a state forced
        // earlier.
        if (b.over)
            button.setState (juce::Button::buttonOver);
        paintAt (g, look, button, { x, 0 });
        x += 42;
    }
} };

const SheetTile dismissTile { "Buttons", "Dismiss: normal, hover, down, disabled", { 220, 36 },
                              [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    int x = 0;
    for (auto state : { 0, 1, 2, 3 })
    {
        cmn::DismissButton button;
        button.setSize (28, 28);
        // State 3 is the disabled button. States 1 and 2 are forced to hover and down below, and 0
        // stays as the button was built.
        button.setEnabled (state != 3);
        if (state == 1 || state == 2)
            button.setState (state == 1 ? juce::Button::buttonOver : juce::Button::buttonDown);
        paintAt (g, look, button, { x, 4 });
        x += 36;
    }
} };

const SheetTile smallIconTile { "Buttons", "Small icons: normal, on, disabled", { 190, 36 },
                                [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    int x = 0;
    for (auto state : { 0, 1, 2 })
    {
        // The on and disabled buttons share the search glyph, so only their state tells them
        // apart; the normal one shows the clear glyph.
        cmn::SmallIconButton button (state == 0 ? Glyphs::clear : Glyphs::search, 12);
        button.setToggleState (state == 1, juce::dontSendNotification);
        button.setEnabled (state != 2);
        button.setSize (24, 24);
        paintAt (g, look, button, { x, 6 });
        x += 34;
    }
} };

const SheetTile settingsPagesTile { "Buttons", "Settings pages: shown page, other page", { 250, 40 },
                                    [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    cmn::SettingsToolbarButton audio (Glyphs::audio, "Audio"), midi (Glyphs::more, "MIDI");
    audio.setToggleState (true, juce::dontSendNotification);
    for (auto* button : { &audio, &midi })
        button->setSize (120, 40);
    paintAt (g, look, audio, { 0, 0 });
    paintAt (g, look, midi, { 125, 0 });
} };

const SheetTile inputSelectorTile { "Buttons", "Input selector", { 120, 30 },
                                    [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    // Destruction runs backwards: the selector goes before the editor it was built on, and the
    // editor before its processor. Keep this order of declarations.
    zbd::JuceProcWrapper processor ("sheet");
    // The processor takes ownership of the raw pointer. The default index 3 counts from 0, so the
    // parameter starts on Mono.
    processor.addParameter (new juce::AudioParameterChoice ({ "in_mode", 1 }, "Mode", { "Stereo", "Left", "Right", "Mono" }, 3));
    kztest::StandInEditor editor (processor);
    cmn::InputSelector selector (editor);
    selector.setSize (110, 26);
    paintAt (g, look, selector, { 0, 2 });
} };

const SheetTile widePanelTile { "Buttons", "Wide panel: a connected group, a single one", { 240, 170 },
                                [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    // The edges say where a button touches its neighbour: the first three rows join into one
    // group, and License with 0 stands alone.
    const struct
    {
        const char* text;
        const juce::String& glyph;
        int height, edges;
    } rows[] = { { "Website", Glyphs::openWebPage, 13, juce::Button::ConnectedOnBottom },
                 { "Community", Glyphs::openWebPage, 13, juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom },
                 { "Contact Us", Glyphs::openWebPage, 13, juce::Button::ConnectedOnTop },
                 { "License", Glyphs::next, 15, 0 } };

    int y = 0;
    for (auto& row : rows)
    {
        cmn::WidePanelButton button (row.glyph, row.height);
        button.setButtonText (row.text);
        button.setConnectedEdges (row.edges);
        button.setSize (240, 36);
        paintAt (g, look, button, { 0, y });
        // Rows in the group step by their own height of 36 and so touch. Only the group's last row
        // has exactly ConnectedOnTop, so it alone adds 14 more pixels; the tops are 0, 36, 72 and
        // 122. A test of the single bit would also match the middle row and split the group.
        y += row.edges == juce::Button::ConnectedOnTop ? 50 : 36;
    }
} };

const SheetTile numberTile { "Number fields", "Numbers: hovered 3rd decimal, integer, log, cut", { 300, 120 },
                             [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    juce::Component holder;
    holder.setSize (300, 120);
    // The fields added below find this look through their parent, so it is in place for the search
    // for the third decimal as well as for painting.
    holder.setLookAndFeel (&look);

    cmn::DraggableNumber digits (cmn::DraggableNumber::digitDrag), integer (cmn::DraggableNumber::integerDisplay),
        sweep (cmn::DraggableNumber::logarithmicDrag), narrow (cmn::DraggableNumber::digitDrag);
    const struct
    {
        cmn::DraggableNumber& number;
        double value;
        int width;
    } fields[] = { { digits, 12.5, 140 }, { integer, 48000.0, 140 }, { sweep, 440.0, 140 }, { narrow, 1234567.0, 44 } };

    int y = 0;
    for (auto& field : fields)
    {
        holder.addAndMakeVisible (field.number);
        field.number.setBounds (0, y, field.width, 24);
        field.number.setValue (field.value, false);
        y += 30;
    }

    // This is the title's cut field: seven digits in 44 pixels with the ellipsis turned off.
    narrow.setUseEllipsis (false);

    // Pointing at the third decimal shows its highlight and two faint zeros.
    for (int x = 0; x < 140; ++x)
        if (digits.getDigitAt (x) == 3)
        {
            // One pixel past the first match and half way down the 24-pixel field, to point inside
            // the place and not at its edge. If no x matched, the field would be painted without a
            // hover.
            digits.mouseMove (kztest::makeMouseEvent (digits, { (float) x + 1.0f, 12.0f }));
            break;
        }

    kztest::paintComponent (g, look, holder);
    holder.setLookAndFeel (nullptr);
} };

/** A themed look's panel to show the pedal's controls on. */
class Panel : public kztest::StandInEditor
{
public:
    using kztest::StandInEditor::StandInEditor;
    // findColour asks the component's current look, so the fill follows the theme instead of the
    // base class's fixed black.
    void paint (juce::Graphics& g) override { g.fillAll (findColour ((int) ThemeColourId::panelBackground)); }
};

const SheetTile knobTile { "Parameter controls", "Knobs at 0, 0.5, 1; one pressed, with its bubble", { 400, 170 },
                           [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    ZembrikProcessor processor;
    Panel panel (processor);
    panel.setSize (400, 170);

    // Three knobs share this parameter, which is not added to the processor. Their sliders are set
    // without a notification, so one knob's value is not passed on and they can show 0, 0.5 and 1
    // together.
    juce::AudioParameterFloat free ({ "free", 1 }, "Free", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
    // getParameter returns null for an unknown id, so this tile needs a processor that has
    // in_level.
    auto& gain = *processor.getParameterTree().getParameter ("in_level");
    // Declared after the processor, panel and free parameter, so the knobs are destroyed first,
    // while what they were built on still exists.
    std::vector<std::unique_ptr<cmn::ParamRotaryKnob>> knobs;

    for (int i = 0; i < 4; ++i)
    {
        // The vector may move its pointers as it grows, but knob refers to the object on the heap
        // and stays valid. The first three are built on the free parameter, the fourth on the
        // processor's.
        auto& knob = *knobs.emplace_back (std::make_unique<cmn::ParamRotaryKnob> (processor, i < 3 ? free : gain,
                                                                                  std::make_unique<cmn::ControlImageStrip> (5)));
        knob.getSlider().setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.popupOutlineColour = juce::Colour (0xffc0c0c0);
        panel.addAndMakeVisible (knob);
        knob.setBounds (10 + i * 95, 80, 83, 83);
        if (i < 3)
            knob.getSlider().setValue (i * 0.5, juce::dontSendNotification);
    }

    auto& pressed = knobs.back()->getSlider();
    // The press comes before painting and the release after it, so the picture catches the fourth
    // knob held down.
    pressed.mouseDown (kztest::makeMouseEvent (pressed, { 40.0f, 40.0f }));
    kztest::paintComponent (g, look, panel);
    pressed.mouseUp (kztest::makeMouseEvent (pressed, { 40.0f, 40.0f }));
} };

const SheetTile switchTile { "Parameter controls", "Footswitch off, on; lamp off, lit, no frame", { 300, 130 },
                             [] (juce::Graphics& g, cmn::KvLook& look, juce::Rectangle<int>)
{
    ZembrikProcessor processor;
    Panel panel (processor);
    panel.setSize (300, 130);

    // Both switches sit on this one parameter. Toggling only the second button without a
    // notification keeps the change out of the parameter, so the first still shows off.
    juce::AudioParameterBool free ({ "free", 1 }, "Free", false);
    cmn::ParamSwitch off (processor, free, std::make_unique<cmn::ControlImageStrip> (2));
    cmn::ParamSwitch on (processor, free, std::make_unique<cmn::ControlImageStrip> (2));
    on.getButton().setToggleState (true, juce::dontSendNotification);
    cmn::ParamControlStatic dark (processor, std::make_unique<cmn::ControlImageStrip> (3));
    cmn::ParamControlStatic lit (processor, std::make_unique<cmn::ControlImageStrip> (3));
    cmn::ParamControlStatic missing (processor, nullptr);
    dark.setCurrentFrame (0);
    lit.setCurrentFrame (1);

    const std::pair<juce::Component*, juce::Rectangle<int>> placed[] = {
        { &off, { 10, 10, 62, 88 } }, { &on, { 80, 10, 62, 88 } },
        { &dark, { 160, 40, 31, 31 } }, { &lit, { 200, 40, 31, 31 } }, { &missing, { 240, 40, 31, 31 } }
    };

    for (auto& [component, bounds] : placed)
    {
        panel.addAndMakeVisible (*component);
        component->setBounds (bounds);
    }

    // The panel fills its whole area, so the captions must be drawn after it or they would be
    // covered.
    kztest::paintComponent (g, look, panel);
    caption (g, look, "bypass off / on", { 10, 104, 132, 14 });
    caption (g, look, "lamp", { 160, 104, 111, 14 });
} };
} // namespace
