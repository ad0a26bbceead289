#pragma once

#include "ui/controls/StatusBarButton.h"

namespace cmn
{
/** The pop-up panel of the dry/wet and oversampling buttons: a column of parameter selectors,
    each under a caption row when it has a name, with a line under each caption. */
class SelectorPopup : public juce::Component
{
public:
    static constexpr int captionHeight = 24;
    static constexpr int spacing = 4;

    SelectorPopup (juce::AudioProcessorEditor& editor, int width);
    /** Calls the close callback first. */
    ~SelectorPopup() override;

    /** Called first thing in the destructor; the owning control sets it. */
    std::function<void()> onClose = [] {};

    int getFullHeight() const noexcept { return fullHeight; }
    const juce::Array<juce::Component*>& getItems() const noexcept { return items; }

    void resized() override;
    void paint (juce::Graphics&) override;

protected:
    /** Makes the selector visible, appends it to the items and counts its rows into the full height. */
    void addItem (juce::Component& selector);
    /** Adds empty room below the items to the full height. */
    void addRoomBelow (int height) noexcept { fullHeight += juce::jmax (0, height); }
    /** Sizes the panel to its width and full height. */
    void finishLayout();
    /** The y below an item and its spacing in the last layout; 0 before. */
    int getBottomOfItem (const juce::Component& item) const;

    juce::AudioProcessorEditor& editor;
    const int panelWidth;

private:
    int fullHeight = 2 * spacing;
    juce::Array<juce::Component*> items;
    juce::Array<int> itemHeights, itemBottoms;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorPopup)
};
} // namespace cmn
