/*
 * Stacks selectors into one column and draws a caption and a line above them. A subclass adds its
 * selectors, each already at its wanted height, and then calls finishLayout, whose size change
 * makes resized place them. The panel keeps plain pointers, and painting repeats the same walk
 * over the recorded heights.
 */
#include "ui/controls/SelectorPopup.h"
#include "ui/look/ColourTable.h"
#include "ui/look/Fonts.h"

namespace cmn
{
SelectorPopup::SelectorPopup (juce::AudioProcessorEditor& e, int width) : editor (e), panelWidth (width)
{
}

SelectorPopup::~SelectorPopup()
{
    if (onClose != nullptr)
        onClose();
}

void SelectorPopup::addItem (juce::Component& selector)
{
    addAndMakeVisible (selector);
    items.add (&selector);
    // Recorded now because resized may shorten the selector, and paint needs the height it came
    // with.
    itemHeights.add (selector.getHeight());
    itemBottoms.add (0);
    // A named selector 28 high adds 24 + 28 + 4 = 56.
    fullHeight += (selector.getName().isNotEmpty() ? captionHeight : 0) + selector.getHeight() + spacing;
}

void SelectorPopup::finishLayout()
{
    setSize (panelWidth, fullHeight);
}

int SelectorPopup::getBottomOfItem (const juce::Component& item) const
{
    const auto i = items.indexOf (const_cast<juce::Component*> (&item));
    return i >= 0 ? itemBottoms[i] : 0;
}

void SelectorPopup::resized()
{
    const auto w = getWidth();
    auto y = spacing;
    auto spaceLeft = 2048;

    for (int i = 0; i < items.size(); ++i)
    {
        auto* item = items[i];
        if (item->getName().isNotEmpty())
        {
            const auto skip = juce::jmin (spaceLeft, captionHeight);
            y += skip;
            spaceLeft -= skip;
        }

        const auto h = juce::jmin (spaceLeft, itemHeights[i]);
        item->setBounds (spacing, y, juce::jmax (0, w - 2 * spacing), h);
        const auto gap = juce::jmin (spaceLeft - h, spacing);
        y += h + gap;
        spaceLeft -= h + gap;
        // The gap is included: a first named selector 28 high lies from 28 to 56, and its bottom
        // is stored as 60.
        itemBottoms.set (i, y);
    }
}

void SelectorPopup::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    // Starts at 0 where resized starts at the spacing, so a line runs 4 pixels above its selector:
    // at 24 for one placed at 28.
    auto y = 0;
    const auto text = findColour ((int) ThemeColourId::popupMenuText);
    const auto outline = findColour ((int) ThemeColourId::outline);

    for (auto* item : items)
    {
        if (item->getName().isNotEmpty())
        {
            g.setColour (text);
            g.setFont (Fonts::getSharedInstance()->getFont (1, 15.0f));
            g.drawText (item->getName(), 0, y, w, captionHeight, juce::Justification::centred, true);
            y += captionHeight;
        }

        g.setColour (outline);
        g.drawLine (4.0f, (float) y + 0.5f, (float) (w - 8), (float) y + 0.5f, 1.0f);
        y += itemHeights[items.indexOf (item)] + spacing;
    }
}
} // namespace cmn
