/*
 * Provides a status bar button that opens a pop-up, and two parameter controls, a slider and a row
 * of buttons, that can fill one. The button's text can be set directly or handed over through
 * PendingText, which applies it later. Both controls look up their parameter by id, take their
 * name from it and connect to it. They also listen to the editor and drop the parameter when it is
 * deleted, because a pop-up can still exist then.
 */
#include "ui/controls/StatusBarButton.h"
#include "core/FloatParameter.h"
#include "core/PluginProcessor.h"
#include "ui/controls/IconFont.h"
#include "ui/look/ColourTable.h"

namespace cmn
{
namespace
{
    juce::Colour themeColour (const juce::Component& c, ThemeColourId key) { return c.findColour ((int) key); }

    /** Each of red, green and blue moved towards white: 255 - (255 - c) x num / den. */
    juce::Colour lightened (juce::Colour c, int num, int den)
    {
        // With 5/7, a channel of 115 becomes 255 - 140 * 5 / 7 = 155.
        auto f = [num, den] (juce::uint8 v) { return (juce::uint8) (255 - (255 - v) * num / den); };
        return juce::Colour::fromRGBA (f (c.getRed()), f (c.getGreen()), f (c.getBlue()), c.getAlpha());
    }

    juce::Colour darkened (juce::Colour c, int num, int den)
    {
        // With 5/7, a channel of 140 becomes 100.
        auto f = [num, den] (juce::uint8 v) { return (juce::uint8) (v * num / den); };
        return juce::Colour::fromRGBA (f (c.getRed()), f (c.getGreen()), f (c.getBlue()), c.getAlpha());
    }

    /** The radio group of the selector buttons: the 32-bit FNV-1a hash of "selector". */
    constexpr int selectorRadioGroup = 872080380;
}

juce::RangedAudioParameter* findMainParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    // Any other kind of processor gives nullptr, which both selectors accept: the slider stays
    // unattached and the choice row stays empty.
    if (auto* common = dynamic_cast<PluginProcessor*> (&processor))
        return common->getParameterTree().getParameter (id);
    return nullptr;
}

//==============================================================================
/** Text handed over from another thread, applied on the message thread. */
struct StatusBarButton::PendingText : public FlaggedAsyncUpdater
{
    // A host may build the editor on its own thread: started once built, whatever the thread.
    explicit PendingText (StatusBarButton& b) : button (b) { startUpdates(); }
    // A pending update must not run after this, since it would use a button that is being
    // destroyed.
    ~PendingText() override { cancelUpdate(); }

    void set (const juce::String& t)
    {
        {
            // The lock covers just the copy and is released before the update is triggered. A
            // second text set before the update runs replaces the first, so the button shows the
            // latest one.
            const juce::SpinLock::ScopedLockType sl (lock);
            text = t;
        }
        triggerUpdate();
    }

    void handleAsyncUpdate() override
    {
        juce::String t;
        {
            // Copied out first, so that setText and its repaint run without the lock and a writer
            // spins only briefly.
            const juce::SpinLock::ScopedLockType sl (lock);
            t = text;
        }
        button.setText (t);
    }

    StatusBarButton& button;
    juce::SpinLock lock;
    juce::String text;
};

StatusBarButton::StatusBarButton (juce::AudioProcessorEditor& e, const juce::String& tooltip)
    : editor (e), pending (std::make_unique<PendingText> (*this))
{
    if (tooltip.isNotEmpty())
        setTooltip (tooltip);
    // Needed because paint picks its colours by whether the mouse is over the button.
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

StatusBarButton::~StatusBarButton()
{
    // Goes first, so that no handed-over text arrives while the rest of the button is taken apart.
    pending.reset();
}

void StatusBarButton::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void StatusBarButton::setTextAsync (const juce::String& newText)
{
    // Leaves the text member alone, as paint reads it without a lock; the new text reaches it
    // through setText.
    pending->set (newText);
}

void StatusBarButton::setIconGlyph (const juce::String& glyph)
{
    icon = glyph;
    repaint();
}

void StatusBarButton::mouseDown (const juce::MouseEvent& e)
{
    // A left press that gets here clears the mark of the last opening, so its release opens a
    // pop-up. A release that finds the mark still set just clears it.
    if (e.mods.isLeftButtonDown() && popupJustOpened)
        popupJustOpened = false;
}

void StatusBarButton::mouseUp (const juce::MouseEvent&)
{
    // The click that closed the open pop-up does not open it again.
    if (popupJustOpened)
    {
        popupJustOpened = false;
        return;
    }

    auto content = createPopupComponent();
    // A subclass can return no content, and then the click does nothing.
    if (content == nullptr)
        return;

    // The box becomes a child of the editor, so the area it points at must be in the editor's
    // coordinates, not the screen's.
    const auto area = editor.getLocalArea (nullptr, getScreenBounds());
    // Returns at once; the box takes over the content and deletes itself after it is dismissed.
    popup = &juce::CallOutBox::launchAsynchronously (std::move (content), area, &editor);
    popupJustOpened = true;
}

void StatusBarButton::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // The button stays lit while its pop-up is open, even with the mouse elsewhere.
    const bool highlighted = isMouseOver() || popup != nullptr;

    if (highlighted)
    {
        g.setColour (themeColour (*this, ThemeColourId::toolbarHover));
        g.fillRoundedRectangle (3.0f, 4.0f, (float) (w - 6 < 1 ? 0 : w - 6), (float) (h - 8 < 1 ? 0 : h - 8), 5.0f);
    }

    auto colour = themeColour (*this, ThemeColourId::toolbarText);
    if (highlighted)
        colour = lightened (colour, 5, 9);

    auto x0 = 0;
    if (icon.isNotEmpty())
    {
        drawIconGlyph (g, icon, { 0, 0, juce::jmin (w, 21), h }, colour, 16);
        // The text starts after the icon's column of up to 21 pixels, or at 0 when there is no
        // icon.
        x0 = juce::jmin (w, 21);
    }

    if (text.isNotEmpty())
        drawFittedDefaultText (g, text, { x0, 0, w - x0, h }, colour, 0.9f, 14.0f, juce::Justification::centredLeft);
}

//==============================================================================
StatusBarButton::ParameterFloatSelector::ParameterFloatSelector (juce::AudioProcessorEditor& e, const juce::String& parameterId)
    : editor (e), editorAlive (&e),
      valueBubble (*this, [this] { return getThumbBounds().getSmallestIntegerContainer(); }, SliderValueBubble::Side::below)
{
    setSliderStyle (LinearHorizontal);
    setTextBoxStyle (NoTextBox, false, 0, 0);
    // A press does not make the thumb jump to the mouse; the value moves by the distance dragged.
    setSliderSnapsToMousePosition (false);
    // The framework pop-up sat above the slider's middle, over the panel's caption.
    setPopupDisplayEnabled (false, false, nullptr, 2000);

    // If the id is unknown or names another kind of parameter, the slider keeps its default range,
    // gets no name and changes nothing.
    if (auto* parameter = dynamic_cast<kvb::FloatParameter*> (findMainParameter (editor.processor, parameterId)))
    {
        // SelectorPopup shows a component's name as its caption, so this also earns the slider a
        // caption row.
        setName (parameter->name);
        setNormalisableRange (juce::NormalisableRange<double> (parameter->range.start, parameter->range.end));
        setValue (parameter->get(), juce::sendNotificationAsync);
        // getDefaultValue is normalised from 0 to 1, while the slider works in the parameter's own
        // units.
        setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
        auto* common = dynamic_cast<PluginProcessor*> (&editor.processor);
        attachment = std::make_unique<FlaggedParameterAttachment::SliderAttachment> (*parameter, *this,
                                                                                     common != nullptr ? &common->getUndoManager() : nullptr);
    }

    editor.addComponentListener (this);
    // SelectorPopup records the height at the time the selector is added, so 28 is the row's
    // height there; the width is replaced by its layout.
    setSize (100, 28);
}

StatusBarButton::ParameterFloatSelector::~ParameterFloatSelector()
{
    // Null when the editor went first, in which case there is no listener left to remove.
    if (auto* e = editorAlive.getComponent())
        e->removeComponentListener (this);
    attachment.reset();
}

void StatusBarButton::ParameterFloatSelector::componentBeingDeleted (juce::Component& e)
{
    // The processor outlives its editor, not the pop-up the framework deletes later.
    e.removeComponentListener (this);
    // The slider can still be drawn and moved after this, but no longer reaches the parameter.
    attachment.reset();
}

void StatusBarButton::ParameterFloatSelector::resized()
{
    Slider::resized();
    // This is the mouse distance for the full range. Set to the thumb's travel, it makes the thumb
    // keep pace with the mouse; the minimum of 1 covers a slider narrower than its insets.
    setMouseDragSensitivity (juce::jmax (1, getWidth() - 2 * thumbInset));
}

void StatusBarButton::ParameterFloatSelector::mouseDown (const juce::MouseEvent& e)
{
    repaint();
    // Other buttons do not start a drag.
    if (e.mods.isLeftButtonDown())
        Slider::mouseDown (e);
}

void StatusBarButton::ParameterFloatSelector::mouseUp (const juce::MouseEvent& e)
{
    repaint();
    Slider::mouseUp (e);
}

void StatusBarButton::ParameterFloatSelector::mouseMove (const juce::MouseEvent& e)
{
    // The thumb darkens only while the mouse is on it, so each move within the slider can change
    // the picture.
    repaint();
    Slider::mouseMove (e);
}

juce::Rectangle<float> StatusBarButton::ParameterFloatSelector::getThumbBounds() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto e = 0.7f * h;
    const auto f = e - 12.0f;
    const auto p = (float) const_cast<ParameterFloatSelector*> (this)->valueToProportionOfLength (getValue());
    // The terms after the inset add up to minus half the thumb's width, so the thumb is centred on
    // its point of the track. At a height of 28 it is 19.6 high and 7.6 wide, starting 3.8 to the
    // left of that point.
    const auto x = (w - 2.0f * (float) thumbInset) * p + (float) thumbInset - e / 2.0f + (e - f) / 2.0f;
    // Below a height of about 17 the width would turn negative and is held at 0.
    return { x, h / 2.0f - e / 2.0f, juce::jmax (0.0f, f), e };
}

void StatusBarButton::ParameterFloatSelector::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto c = getHeight() / 2;
    const auto k = themeColour (*this, ThemeColourId::outline);

    g.setColour (k);
    // Three one-pixel rows make the track look engraved: for a height of 28, the outline colour at
    // 13, a darker one at 14 and a lighter one at 15.
    g.fillRect (16, c - 1, juce::jmax (0, w - 32), 1);
    g.setColour (darkened (k, 5, 7));
    g.fillRect (16, c, juce::jmax (0, w - 32), 1);
    g.setColour (lightened (k, 5, 7));
    g.fillRect (16, c + 1, juce::jmax (0, w - 32), 1);

    const auto thumb = getThumbBounds();
    auto colour = themeColour (*this, ThemeColourId::levelMeterThumb).withAlpha ((juce::uint8) 0xcc);
    // Dividing by 1.3 darkens the thumb: a channel of 130 becomes 100.
    if (thumb.contains (getMouseXYRelative().toFloat()) && isMouseOver())
        colour = juce::Colour::fromRGBA ((juce::uint8) (colour.getRed() / 1.3f), (juce::uint8) (colour.getGreen() / 1.3f),
                                         (juce::uint8) (colour.getBlue() / 1.3f), colour.getAlpha());
    g.setColour (colour);
    g.fillRoundedRectangle (thumb, 2.5f);
}

//==============================================================================
juce::Font StatusBarButton::ParameterChoiceSelector::ButtonsLnF::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // A button 20 high gets a 12-pixel font; from about 24 up it stays at 14.
    const auto font = getFonts().getFont (2, juce::jmin (0.6f * (float) buttonHeight, 14.0f));

    // One height for the whole row, at which every label fits its button with room at both ends:
    // squeezed to fit instead, "Linear Phase" ran up to its button's edges.
    auto scale = 1.0f;
    // Every text button of the row is measured, not just this one, so buttons of equal height
    // arrive at the same font size.
    if (auto* row = button.getParentComponent())
        for (auto* child : row->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
            {
                // On narrow buttons the padding is held to a fifth of the width, so that at least
                // three fifths remain for the label.
                const auto padding = juce::jmin (labelPadding, b->getWidth() / 5);
                const auto room = (float) (b->getWidth() - 2 * padding);
                const auto needed = font.getStringWidthFloat (b->getButtonText());
                if (room > 0.0f && needed > room)
                    scale = juce::jmin (scale, room / needed);
            }

    // With 60 pixels of room for a label that needs 80, the scale is 0.75 and a 12-pixel font
    // becomes 9, unless the minimum is higher. The minimum is itself capped at the unscaled
    // height, so it cannot enlarge the font.
    return font.withHeight (juce::jmax (juce::jmin (minimumLabelHeight, font.getHeight()), font.getHeight() * scale));
}

StatusBarButton::ParameterChoiceSelector::ParameterChoiceSelector (juce::AudioProcessorEditor& e, const juce::String& parameterId)
    : editor (e), editorAlive (&e)
{
    parameter = findMainParameter (editor.processor, parameterId);
    juce::StringArray labels;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        labels = choice->choices;
        setName (choice->name);
    }
    else if (auto* flag = dynamic_cast<juce::AudioParameterBool*> (parameter))
    {
        isBool = true;
        // The single button carries the parameter's name, so the component's own name is left
        // empty and SelectorPopup gives it no caption row.
        labels.add (flag->name);
        setName ({});
    }
    else
    {
        // Other parameter types are treated as not found: no buttons are made and no listener is
        // added.
        parameter = nullptr;
    }

    const auto background = look.findColour ((int) ThemeColourId::popupMenuBackground);
    for (int i = 0; i < labels.size(); ++i)
    {
        auto* b = buttons.add (new juce::TextButton (labels[i]));
        if (labels.size() == 1)
            b->setConnectedEdges (juce::Button::ConnectedOnRight);
        else if (i == 0)
            b->setConnectedEdges (juce::Button::ConnectedOnRight);
        else if (i == labels.size() - 1)
            b->setConnectedEdges (juce::Button::ConnectedOnLeft);
        else
            b->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

        b->setRadioGroupId (selectorRadioGroup, juce::dontSendNotification);
        // A click does not light the button itself. It changes the parameter, and updateToggles
        // then lights the button that matches, so the row shows the parameter's real value.
        b->setClickingTogglesState (false);
        b->onClick = [this, i] { selectIndex (i); };
        b->setColour (juce::TextButton::textColourOffId, look.findColour ((int) ThemeColourId::popupMenuText));
        b->setColour (juce::TextButton::textColourOnId, look.findColour ((int) ThemeColourId::toolbarActiveText));
        b->setColour (juce::TextButton::buttonColourId, background.contrasting (0.04f));
        b->setColour (juce::TextButton::buttonOnColourId, background.contrasting (0.075f));
        b->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        b->setLookAndFeel (&look);
        addAndMakeVisible (b);
    }

    // Shows the starting value, as the listener added next hears only of later changes.
    updateToggles();
    if (parameter != nullptr)
        parameter->addListener (this);
    editor.addComponentListener (this);
    setSize (100, 28);
}

StatusBarButton::ParameterChoiceSelector::~ParameterChoiceSelector()
{
    if (auto* e = editorAlive.getComponent())
        e->removeComponentListener (this);
    // Cuts the link to the parameter first, so that no callback or pending update meets
    // half-destroyed buttons.
    detach();
    for (auto* b : buttons)
        b->setLookAndFeel (nullptr);
}

void StatusBarButton::ParameterChoiceSelector::componentBeingDeleted (juce::Component& e)
{
    // The processor outlives its editor, not the pop-up the framework deletes later.
    e.removeComponentListener (this);
    detach();
}

void StatusBarButton::ParameterChoiceSelector::detach()
{
    // The listener goes before the pending update is cancelled; the other way round, a change in
    // between could queue a new one. The null pointer then makes selectIndex and updateToggles do
    // nothing.
    if (parameter != nullptr)
        parameter->removeListener (this);
    parameter = nullptr;
    cancelUpdate();
}

int StatusBarButton::ParameterChoiceSelector::getCurrentIndex() const
{
    if (parameter == nullptr)
        return -1;
    if (isBool)
        return parameter->getValue() >= 0.5f ? 1 : 0;
    // With three choices the normalised value 0.5 converts to 1; rounding absorbs small float
    // errors.
    return juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue()));
}

void StatusBarButton::ParameterChoiceSelector::selectIndex (int index)
{
    if (parameter == nullptr)
        return;

    // A bool parameter has one button, so the index is ignored and the value flips. For a choice
    // the index is normalised: index 2 of five choices gives 0.5.
    const auto value = isBool ? (parameter->getValue() >= 0.5f ? 0.0f : 1.0f)
                              : parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue ((float) index));
    // The gesture calls bracket the change, so the host can treat it as one complete user edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();
}

void StatusBarButton::ParameterChoiceSelector::updateToggles()
{
    if (parameter == nullptr)
        return;

    if (isBool)
    {
        if (auto* b = buttons[0])
            b->setToggleState (parameter->getValue() > 0.5f, juce::dontSendNotification);
        return;
    }

    const auto current = getCurrentIndex();
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == current, juce::dontSendNotification);
}

void StatusBarButton::ParameterChoiceSelector::handleAsyncUpdate()
{
    // Done before the callback, so that onChange finds the buttons already up to date.
    updateToggles();
    if (onChange != nullptr)
        onChange();
}

void StatusBarButton::ParameterChoiceSelector::resized()
{
    // Also keeps the division below from dividing by zero.
    if (buttons.isEmpty())
        return;

    // Three buttons in a width of 200 get 192 / 3 = 64 each and start at 4, 68 and 132. A
    // remainder stays as empty pixels on the right.
    const auto each = (getWidth() - 8) / buttons.size();
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (4 + i * each, 4, juce::jmax (0, each), juce::jmax (0, getHeight() - 8));
}
} // namespace cmn
