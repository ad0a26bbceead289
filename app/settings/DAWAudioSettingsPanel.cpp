/*
 * Shows two editable rows: the tail row is bound to the shared value itself, so edits land there
 * directly, while the latency row edits the panel's own value, which a listener passes on to the
 * processor.
 */
#include "app/settings/DAWAudioSettingsPanel.h"

#include "core/AppAdapterImpl.h"
#include "core/PluginProcessor.h"
#include "ui/controls/DraggableNumber.h"

namespace cmn
{
DAWAudioSettingsPanel::DAWAudioSettingsPanel (PluginProcessor& processorToUse)
    : processor (processorToUse)
{
    setInterceptsMouseClicks (false, true);

    tailValue.referTo (AppAdapterImpl::getInstance().getSharedValue());
    latencyValue = processor.getLatencySamples();
    // The listener joins after the current latency has been stored, so filling the row does not
    // count as an edit.
    latencyValue.addListener (this);

    auto latency = std::make_unique<PropertiesPanel::EditableComponent<int>> ("Latency (samples)", latencyValue, 0.0, 0.0);
    latency->getNumber().setMinimum (64);
    auto tail = std::make_unique<PropertiesPanel::EditableComponent<float>> ("Tail length (seconds)", tailValue, 0.0, 0.0);

    std::vector<std::unique_ptr<PropertiesPanelProperty>> rows;
    rows.push_back (std::move (latency));
    rows.push_back (std::move (tail));
    panel.addSection ("Audio", std::move (rows));

    addAndMakeVisible (panel);
}

DAWAudioSettingsPanel::~DAWAudioSettingsPanel()
{
    latencyValue.removeListener (this);
}

void DAWAudioSettingsPanel::resized()
{
    panel.setBounds (getLocalBounds());
}

void DAWAudioSettingsPanel::valueChanged (juce::Value&)
{
    const auto samples = (int) latencyValue.getValue();
    // An unchanged number stops here, so the processor is not told the same latency twice.
    if (samples != processor.getLatencySamples())
        processor.setLatencySamples (samples);
}
} // namespace cmn
