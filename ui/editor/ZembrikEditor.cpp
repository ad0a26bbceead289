/*
 * Supplies the editor shell with its product-specific parts. Each panel is made on request and
 * handed over as a unique_ptr, so the caller owns it; there is no main panel, and that request
 * gets null.
 */
#include "ui/editor/ZembrikEditor.h"
#include "core/ZembrikProcessor.h"
#include "ui/editor/PluginPanel.h"
#include "ui/editor/ZembrikControlPanelCompact.h"
#include "ui/editor/ZembrikCtrlPanel.h"

ZembrikEditor::ZembrikEditor (ZembrikProcessor& processorToUse)
    : cmn::PluginEditor (processorToUse)
{
    enableRenderManagerPainting();
    // JUCE expects an editor to have a size by the end of its constructor.
    setSize (1024, 600);
}

ZembrikEditor::~ZembrikEditor() = default;

std::unique_ptr<cmn::PluginPanel> ZembrikEditor::createMainPanel()
{
    return nullptr;
}

std::unique_ptr<cmn::PluginControlPanel> ZembrikEditor::createControlPanel()
{
    return std::make_unique<ZembrikCtrlPanel> (this);
}

std::unique_ptr<cmn::PluginControlPanel> ZembrikEditor::createCompactControlPanel()
{
    return std::make_unique<ZembrikControlPanelCompact> (this);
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
