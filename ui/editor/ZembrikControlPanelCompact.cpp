/*
 * Builds a compact control panel around a pedal face, reusing the meters, faders and bypass button
 * of its base class with new relative bounds. The face is embedded in the base, and extra height
 * is added for a strip at the bottom, which getContentBounds leaves out.
 */
#include "ui/editor/ZembrikControlPanelCompact.h"
#include "ui/editor/ZembrikCtrlPanel.h"
#include "ui/look/ColourTable.h"

ZembrikControlPanelCompact::ZembrikControlPanelCompact (cmn::PluginEditor* editorToUse)
    : cmn::PluginControlPanelCompact (editorToUse, 6, 0.55f)
{
    // The artwork's wells; the image bypass button gives way to the pedal's footswitch.
    inputMeter->relativeBounds = { 0.117376, 0.140167, 0.0529344, 0.635983 };
    outputMeter->relativeBounds = { 0.836594, 0.140167, 0.0529344, 0.635983 };
    inputFader->relativeBounds = { 0.0494822, 0.125, 0.0529344, 0.72 };
    outputFader->relativeBounds = { 0.905, 0.125, 0.0529344, 0.72 };
    bypassButton->relativeBounds = {};

    auto face = std::make_unique<ZembrikCtrlPanel> (editor);
    // Clicks on the artwork between the controls reach this panel.
    face->setInterceptsMouseClicks (false, true);
    // This has to come before the move below, which leaves face empty.
    addAndMakeVisible (*face);
    setEmbeddedPanel (std::move (face));

    // Changing the size triggers resized, so the face is embedded first to be placed by it.
    setSize (getWidth(), getHeight() + bottomStripHeight);
}

ZembrikControlPanelCompact::~ZembrikControlPanelCompact() = default;

ZembrikCtrlPanel* ZembrikControlPanelCompact::getPedalFace() const
{
    return dynamic_cast<ZembrikCtrlPanel*> (getEmbeddedPanel());
}

juce::Rectangle<int> ZembrikControlPanelCompact::getContentBounds()
{
    return { 0, 0, getWidth(), juce::jmax (0, getHeight() - bottomStripHeight) };
}

void ZembrikControlPanelCompact::resized()
{
    cmn::PluginControlPanelCompact::resized();

    // The offsets are fractions of the whole panel, strip included: a width of 1000 puts the face
    // at x 291.
    if (auto* face = getEmbeddedPanel())
        face->setTopLeftPosition (juce::roundToInt (getWidth() * 0.291), juce::roundToInt (getHeight() * 0.0602679));
}

void ZembrikControlPanelCompact::paint (juce::Graphics& g)
{
    g.fillAll (findColour ((int) ThemeColourId::toolbarBackground));
    // This names a class above the direct base, so a paint override in PluginControlPanelCompact
    // would not run.
    cmn::PluginControlPanel::paint (g);
    paintSeasonalDecoration (g);
}
