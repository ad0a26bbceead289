/*
 * Draws the editor's bottom bar and ties its controls to the processor's parameters. The
 * constructor builds the controls and their attachments, resized() shares the width out from both
 * ends and hides side buttons that no longer fit, and the destructor takes things down in reverse,
 * the bypass attachment before its button. The bypass button paints itself from its toggle state,
 * where toggled means bypassed.
 */
#include "ui/editor/PluginStatusBar.h"
#include "app/settings/SettingsFile.h"
#include "core/BoolParameter.h"
#include "core/PluginProcessor.h"
#include "ui/controls/DryWetControl.h"
#include "ui/controls/InputSelector.h"
#include "ui/controls/OsControl.h"
#include "ui/editor/CPUMeter.h"
#include "ui/editor/PluginEditor.h"
#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"
#include "ui/look/IconGlyphs.h"

namespace cmn
{
namespace
{
    constexpr int edge = 11;
    // Width of a side button, and also the limit that the space left must exceed for one to be
    // shown.
    constexpr int sideButtonWidth = 56;
}

//==============================================================================
PluginStatusBar::BypassButton::BypassButton()
{
    setButtonText ("K");
    setTooltip ("Enable/disable processing");
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false); // it shows no focus
}

void PluginStatusBar::BypassButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::TextButton::mouseEnter (e);
    // paint() draws the hover state, so entering and leaving must both ask for a repaint.
    repaint();
}

void PluginStatusBar::BypassButton::mouseExit (const juce::MouseEvent& e)
{
    juce::TextButton::mouseExit (e);
    repaint();
}

void PluginStatusBar::BypassButton::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto hovered = isMouseOverOrDragging();
    const auto toggled = getToggleState();

    if (hovered)
    {
        g.setColour (findColour ((int) ThemeColourId::toolbarHover));
        g.fillRoundedRectangle (3.0f, 4.0f, (float) juce::jmax (0, w - 6), (float) juce::jmax (0, h - 8), 5.0f);
    }

    const auto parentEnabled = getParentComponent() == nullptr || getParentComponent()->isEnabled();
    auto colour = juce::Colour (0xff808080);
    if (isEnabled() && parentEnabled)
        colour = findColour ((int) (toggled ? ThemeColourId::toolbarText : ThemeColourId::toolbarActiveText));
    if (hovered)
        colour = colour.brighter (toggled ? 0.8f : 0.4f);

    const auto glyph = getButtonText();
    if (toggled)
    {
        drawIconGlyph (g, glyph, getLocalBounds(), colour, -1);
        return;
    }

    // Processing: the glyph with a soft halo behind it.
    auto* fonts = Fonts::getInstance();
    const auto iconFont = fonts != nullptr ? juce::Font (fonts->getTypeface (Fonts::iconSlot)) : juce::Font();
    // For a button 24 high the glyph is 20 high and the halo 22. The halo is drawn first, so the
    // glyph lies on top of it.
    const auto height = (float) h / 1.2f;
    g.setFont (iconFont.withHeight (height * 1.1f));
    g.setColour (colour.darker (0.4f).withAlpha (0.25f));
    g.drawText (glyph, getLocalBounds().toFloat(), juce::Justification::centred, false);
    g.setFont (iconFont.withHeight (height));
    g.setColour (colour);
    g.drawText (glyph, getLocalBounds().toFloat(), juce::Justification::centred, false);
}

//==============================================================================
PluginStatusBar::LevelMeter::LevelMeter (PluginEditor* editorToUse, bool isInput)
    : HorzLevelFader (*editorToUse, {}, juce::Colours::transparentBlack),
      owner (editorToUse)
{
    setOpaque (true);

    auto& processor = owner->getPluginProcessor();
    setLevelMeasurer (isInput ? &processor.getInputLevelMeasurer() : &processor.getOutputLevelMeasurer());
    attachment.reset (processor.createSliderAttachment (isInput ? "in_level" : "out_level", *slider));

    resized();
    slider->labelPrefix = isInput ? "Inp: " : "Out: ";
    // Sets barBackground for the first time; it is a stored colour, so a change of look has to
    // fetch it again.
    lookAndFeelChanged();
}

PluginStatusBar::LevelMeter::~LevelMeter()
{
    // The attachment refers to the slider of the base class, so it is released before the base is
    // destroyed.
    attachment.reset();
}

void PluginStatusBar::LevelMeter::lookAndFeelChanged()
{
    barBackground = findColour ((int) ThemeColourId::toolbarBackground).contrasting (0.1f);
    repaint();
}

//==============================================================================
PluginStatusBar::PluginStatusBar (PluginEditor* editorToUse)
    : settings (SettingsFile::getInstance()),
      editor (editorToUse)
{
    setOpaque (true);

    auto& processor = editor->getPluginProcessor();
    // A plain button is kept when there is no boolean "bypass" parameter. It is not added to the
    // bar, but resized() and getBypassButton() dereference it without a check, so the pointer must
    // not be null.
    bypassButton = std::make_unique<juce::TextButton>();
    if (dynamic_cast<kvb::BoolParameter*> (processor.getParameterTree().getParameter ("bypass")) != nullptr)
    {
        bypassButton = std::make_unique<BypassButton>();
        // Toggled means bypassed.
        bypassAttachment.reset (processor.createButtonAttachment ("bypass", *bypassButton));
        addAndMakeVisible (*bypassButton);
    }

    inputSelector = std::make_unique<InputSelector> (*editor);
    inputFader = std::make_unique<LevelMeter> (editor, true);
    cpuMeter = std::make_unique<CPUMeter> (*editor);
    dryWet = std::make_unique<DryWetControl> (*editor);
    osControl = std::make_unique<OsControl> (*editor);
    outputFader = std::make_unique<LevelMeter> (editor, false);
    for (juce::Component* child : { (juce::Component*) inputSelector.get(), (juce::Component*) inputFader.get(),
                                    (juce::Component*) cpuMeter.get(), (juce::Component*) dryWet.get(),
                                    (juce::Component*) osControl.get(), (juce::Component*) outputFader.get() })
        addAndMakeVisible (child);
}

PluginStatusBar::~PluginStatusBar()
{
    outputFader.reset();
    osControl.reset();
    dryWet.reset();
    cpuMeter.reset();
    inputFader.reset();
    inputSelector.reset();
    bypassAttachment.reset();
    bypassButton.reset();
}

void PluginStatusBar::paint (juce::Graphics& g)
{
    g.fillAll (findColour ((int) ThemeColourId::toolbarBackground));
    g.setColour (findColour ((int) ThemeColourId::outline));
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), 1));
}

void PluginStatusBar::resized()
{
    const auto w = getWidth(), h = getHeight();
    auto x = edge;
    // r is the width still free and x its left end. At 800 by 30, r starts at 778, the bypass
    // button is 30 wide at x 11, the selector starts at 63 and the input fader at 168, which
    // leaves x 299 and r 490 for the right-hand group.
    auto r = juce::jmax (0, w - 2 * edge);
    // Takes no more than the space left, so a gap cannot make r negative. The left side adds the
    // result to x; the right side ignores it, as shrinking r is enough there.
    auto gap = [&r] (int amount) { const auto taken = juce::jmin (r, amount); r -= taken; return taken; };

    const auto side = juce::jmin (r, h);
    bypassButton->setBounds (edge, 0, side, juce::jmax (0, h));
    r -= side;
    x += side;
    x += gap (edge);
    x += gap (edge);

    auto width = juce::jmin (r, 100);
    inputSelector->setBounds (x, 2, juce::jmax (0, width), juce::jmax (0, h - 4));
    x += width;
    r -= width;
    x += gap (5);

    width = juce::jmin (r, 120);
    inputFader->setBounds (x, 2, juce::jmax (0, width), juce::jmax (0, h - 4));
    x += width;
    r -= width;
    x += gap (edge);

    // From the right end.
    width = juce::jmin (r, 120);
    // From here on x stays put and r shrinks, so x + r is the right end of the free space: 299 +
    // 490 - 120 puts the fader at 669.
    outputFader->setBounds (x + r - width, 2, width, juce::jmax (0, h - 4));
    r -= width;
    gap (edge);

    juce::Component* rightButtons[] = { cpuMeter.get(), osControl.get(), dryWet.get() };
    for (int i = 0; i < 3; ++i)
    {
        auto* button = rightButtons[i];
        // A button that does not fit leaves r as it is, so those after it do not fit either: as
        // the bar narrows, dry/wet goes first, then oversampling, then the CPU meter. Exactly 56
        // left is too little.
        const auto fits = r > sideButtonWidth;
        button->setVisible (fits);
        if (! fits)
            continue;
        width = juce::jmin (r, sideButtonWidth);
        button->setBounds (x + r - width, 0, width, juce::jmax (0, h));
        r -= width;
        if (i < 2)
            gap (edge);
    }
}
} // namespace cmn
