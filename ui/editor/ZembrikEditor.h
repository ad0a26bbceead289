#pragma once

#include "ui/editor/PluginEditor.h"

class ZembrikProcessor;

/** This product's editor: the shell with the product's panels and a preset bar of 350 px
    that is not centred. It always shows the compact view, sized by its control panel. */
class ZembrikEditor : public cmn::PluginEditor
{
public:
    explicit ZembrikEditor (ZembrikProcessor& processorToUse);
    ~ZembrikEditor() override;

    std::unique_ptr<cmn::PluginPanel> createMainPanel() override;
    std::unique_ptr<cmn::PluginControlPanel> createControlPanel() override;
    std::unique_ptr<cmn::PluginControlPanel> createCompactControlPanel() override;
    int getPresetBarWidth (bool& centred) override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZembrikEditor)
};
