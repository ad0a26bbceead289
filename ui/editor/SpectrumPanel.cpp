/*
 * Frames the spectrum with margins for its labels and paints the labels into them. resized and
 * paint read the same flags, so a hidden grid takes up no margin and gets no labels. Grid
 * positions are relative to the spectrum, so paint adds the spectrum's own origin to them.
 */
#include "ui/editor/SpectrumPanel.h"
#include "ui/look/Fonts.h"

namespace cmn
{
SpectrumPanel::SpectrumPanel (RenderManager& renderManager)
    : spectrum (std::make_unique<SpectrumComp> (renderManager))
{
    addAndMakeVisible (*spectrum);
}

SpectrumPanel::~SpectrumPanel() = default;

void SpectrumPanel::resized()
{
    const auto shown = spectrum->getFlags();
    // The limit keeps the spectrum's width from going negative: a panel 10 wide gives x 10 and
    // width 0.
    const auto x = (shown & SpectrumComp::dbGridShown) != 0 ? juce::jmin (getWidth(), 24) : 0;
    const auto h = (shown & SpectrumComp::frequencyGridShown) != 0 ? getHeight() - juce::jmin (getHeight(), 20) : getHeight();
    spectrum->setBounds (x, 0, getWidth() - x, h);
}

void SpectrumPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff17212b));

    const auto shown = spectrum->getFlags();
    const auto bounds = spectrum->getBounds();
    const auto plot = spectrum->getPlotArea();
    const auto labelColour = juce::Colour (0xffc0c0c0).withAlpha ((juce::uint8) 153);
    g.setFont (Fonts::getSharedInstance()->getFont (0, 13.0f));
    g.setColour (labelColour);

    if ((shown & SpectrumComp::dbGridShown) != 0)
    {
        for (const auto& line : spectrum->getDbGrid())
        {
            // Only even dB values get a label: -6 is written, 3 is skipped.
            if (juce::roundToInt (line.value) % 2 != 0)
                continue;
            auto y = bounds.getY() + juce::roundToInt (line.position) - 6;
            // The inner maximum keeps the upper limit from falling below the lower one when the
            // spectrum is less than 13 high.
            y = juce::jlimit (bounds.getY(), juce::jmax (bounds.getY(), bounds.getBottom() - 13), y);
            g.drawText (line.label, bounds.getX() - 24, y, 22, 13, juce::Justification::centredRight, false);
        }
    }

    if ((shown & SpectrumComp::frequencyGridShown) != 0)
    {
        const auto frequencies = spectrum->getGridFrequencies();
        // The last grid frequency gets no label: 100, 1000 and 10000 give two.
        for (int i = 0; i + 1 < frequencies.size(); ++i)
        {
            const auto x = bounds.getX() + juce::roundToInt (spectrum->xForFrequency (frequencies[i]));
            const auto left = juce::jmax (bounds.getX(), x - 25);
            g.drawText (SpectrumComp::frequencyLabel (frequencies[i]), left, bounds.getY() + juce::roundToInt (plot.getBottom()),
                        50, 13, juce::Justification::centred, false);
        }
        g.setColour (labelColour.withAlpha ((juce::uint8) 128));
        g.fillRect (bounds.getX(), bounds.getBottom() - 1, bounds.getWidth(), 1);
    }
}
} // namespace cmn
