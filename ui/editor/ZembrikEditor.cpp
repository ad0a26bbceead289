#include "ui/editor/ZembrikEditor.h"
#include "core/ZembrikProcessor.h"
#include "ui/editor/PluginPanel.h"

ZembrikEditor::ZembrikEditor (ZembrikProcessor& processorToUse)
    : cmn::PluginEditor (processorToUse)
{
    enableRenderManagerPainting();
    setSize (1024, 600);
}

ZembrikEditor::~ZembrikEditor() = default;

std::unique_ptr<cmn::PluginPanel> ZembrikEditor::createMainPanel()
{
    return nullptr;
}

std::unique_ptr<juce::Component> ZembrikEditor::createControlPanel()
{
    return nullptr; // the product's full-view panel plugs in here
}

std::unique_ptr<juce::Component> ZembrikEditor::createCompactControlPanel()
{
    return nullptr; // the product's pedal face plugs in here
}

int ZembrikEditor::getPresetBarWidth (bool& centred)
{
    centred = false;
    return 350;
}

void ZembrikEditor::paint (juce::Graphics& g)
{
    cmn::PluginEditor::paint (g);
}
