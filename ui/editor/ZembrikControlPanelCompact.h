#pragma once

#include "ui/editor/PluginControlPanelCompact.h"

class ZembrikCtrlPanel;

/** The product's compact panel: the rack artwork with the pedal face embedded in it, the
    meters and faders moved to the artwork's wells, and a 30-pixel strip below the artwork
    for the input selector, dry/wet, oversampling and CPU meter. */
class ZembrikControlPanelCompact : public cmn::PluginControlPanelCompact
{
public:
    explicit ZembrikControlPanelCompact (cmn::PluginEditor* editor);
    ~ZembrikControlPanelCompact() override;

    /** The panel without its bottom strip. */
    juce::Rectangle<int> getContentBounds() override;

    /** The embedded pedal face. */
    ZembrikCtrlPanel* getPedalFace() const;

    void resized() override;
    void paint (juce::Graphics&) override;

    const int bottomStripHeight = 30;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZembrikControlPanelCompact)
};
