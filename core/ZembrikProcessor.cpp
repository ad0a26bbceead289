#include "core/ZembrikProcessor.h"
#include "core/PluginStateManager.h"

const std::vector<ZembrikProcessor::ForwardedParameterInfo>& ZembrikProcessor::forwardedParameterTable()
{
    static const std::vector<ForwardedParameterInfo> table {
        { "2014CA72-561A-4B6C-8063-1AE49A46906F", 1, "gain", "volumeParam", "Volume", 1 },
        { "FAD8DF73-921A-405F-94F7-495C48440AA5", 0, "tone", "toneParam", "Tone", 1 },
        { "B3611F91-7CE6-484D-A065-B1A6A030CDF4", 0, "sustain", "sustainParam", "Sustain", 1 },
    };
    return table;
}

cmn::PluginProcessor::Options ZembrikProcessor::createOptions()
{
    Options options;
    options.createForwardingManager = [] (cmn::PluginProcessor& processor)
    {
        const auto& table = forwardedParameterTable();
        return std::make_unique<kvb::ForwardingParametersManager> (
            processor, (int) table.size(),
            [&table] (int i) { return juce::ParameterID (table[(size_t) i].forwardingId, table[(size_t) i].versionHint); });
    };
    return options;
}

ZembrikProcessor::ZembrikProcessor()
    : cmn::PluginProcessor (createOptions())
{
}

ZembrikProcessor::~ZembrikProcessor() = default;

juce::Point<int> ZembrikProcessor::getSavedWindowSize() const
{
    const auto& ui = getStateManager().getUIState();
    return { ui.getInt ("wnd_width", -1), ui.getInt ("wnd_height", -1) };
}

juce::AudioProcessorEditor* ZembrikProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessorValueTreeState::SliderAttachment* ZembrikProcessor::createSliderAttachment (const juce::String& id, juce::Slider& slider)
{
    if (auto* forwarding = getForwardingManager(); forwarding != nullptr && forwarding->findForwardingParameter (id) != nullptr)
        return new juce::AudioProcessorValueTreeState::SliderAttachment (forwarding->getTree(), id, slider);
    return cmn::PluginProcessor::createSliderAttachment (id, slider);
}

juce::AudioProcessorValueTreeState::ButtonAttachment* ZembrikProcessor::createButtonAttachment (const juce::String& id, juce::Button& button)
{
    if (auto* forwarding = getForwardingManager(); forwarding != nullptr && forwarding->findForwardingParameter (id) != nullptr)
        return new juce::AudioProcessorValueTreeState::ButtonAttachment (forwarding->getTree(), id, button);
    return cmn::PluginProcessor::createButtonAttachment (id, button);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZembrikProcessor();
}
