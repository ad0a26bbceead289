#pragma once

#include "core/PluginProcessor.h"
#include "effects/ParamForwardManager.h"

/** This product's processor. Its product hooks are empty: everything runs in the common road.
    It forwards three pedal controls to the host and looks their ids up first when controls
    ask for attachments. */
class ZembrikProcessor final : public cmn::PluginProcessor
{
public:
    /** One forwarded host control: which node parameter it stands for and how the host sees it. */
    struct ForwardedParameterInfo
    {
        juce::String effectUid;
        int instance;
        juce::String targetParameterId;
        juce::String forwardingId;
        juce::String hostName;
        int versionHint;
    };

    /** The forwarded controls; a row's index is its forwarding parameter's index. */
    static const std::vector<ForwardedParameterInfo>& forwardedParameterTable();

    /** Binds each row's forwarding parameter when its node enters the graph, and unbinds the
        parameters bound to a node when that node leaves. */
    class ParamForwardManager : public zbd::ParamForwardManager
    {
    public:
        ParamForwardManager (juce::AudioProcessor& processor, zbd::EffectsChain& chain);
        ~ParamForwardManager() override;

        void effectAdded (zbd::EffectBase& node) override;
        void effectRemoved (zbd::EffectBase& node) override;
    };

    ZembrikProcessor();
    ~ZembrikProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;

    /** The editor size saved in the UI state ("wnd_width", "wnd_height"), -1 each when none. */
    juce::Point<int> getSavedWindowSize() const;

    cmn::FlaggedParameterAttachment::SliderAttachment* createSliderAttachment (const juce::String& id, juce::Slider&) override;
    cmn::FlaggedParameterAttachment::ButtonAttachment* createButtonAttachment (const juce::String& id, juce::Button&) override;

protected:
    void prepareProduct (double, int) override {}
    void releaseProduct() override {}
    void processProduct (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

private:
    static Options createOptions();

    /** Keeps the processor listening to the node parameter that a forwarded control stands for. */
    void effectAdded (zbd::EffectBase& node);
    void effectRemoved (zbd::EffectBase& node);

    kvb::ScopedConnection addedConnection, removedConnection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZembrikProcessor)
};
