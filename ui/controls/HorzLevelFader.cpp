/*
 * Puts a fixed label column in front of the level fader and hands it the host editor's render
 * manager. The column's width follows from the label's text, and getMeterArea gives the base class
 * what is left for slider and bars. Painting also ends the update timer once the measurer is gone.
 */
#include "ui/controls/HorzLevelFader.h"
#include "ui/editor/RenderManager.h"
#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"

namespace cmn
{
namespace
{
    RenderManager* renderManagerOf (juce::AudioProcessorEditor& editor)
    {
        auto* owner = dynamic_cast<IRenderManagerOwner*> (&editor);
        jassert (owner != nullptr); // the bars would only be painted
        return owner != nullptr ? &owner->getRenderManager() : nullptr;
    }

    juce::Font boldFont()
    {
        return Fonts::getSharedInstance()->getFont (1);
    }
}

// The base is built before the member editor exists, so the render manager is looked up from the
// argument.
HorzLevelFader::HorzLevelFader (juce::AudioProcessorEditor& e, const juce::String& labelText, juce::Colour colour)
    : LevelFader (renderManagerOf (e)),
      editor (e),
      label (labelText),
      labelColour (colour)
{
    setOpaque (true);
}

int HorzLevelFader::getLabelWidth() const
{
    if (label.isEmpty())
        return 0;
    return juce::roundToInt (std::ceil (boldFont().getStringWidthFloat (label)) * 1.25f);
}

juce::Rectangle<int> HorzLevelFader::getMeterArea()
{
    // The cap keeps the meter from a negative width: 30 px with a 50 px label gives x = 30 and
    // width 0.
    const auto x = juce::jmin (getWidth(), getLabelWidth());
    return { x, 0, getWidth() - x, getHeight() };
}

void HorzLevelFader::paint (juce::Graphics& g)
{
    g.fillAll (findColour ((int) ThemeColourId::toolbarBackground));

    if (label.isNotEmpty() && ! labelColour.isTransparent())
    {
        g.setFont (boldFont());
        g.setColour (findColour ((int) ThemeColourId::toolbarText));
        const auto w = juce::jmax (0, juce::jmin (getWidth(), getLabelWidth()) - 4);
        g.drawText (label, 2, 0, w, getHeight(), juce::Justification::centredRight, true);
    }

    if (measurer == nullptr && timerRunning)
    {
        clear();
        stopUpdates();
    }
}
} // namespace cmn
