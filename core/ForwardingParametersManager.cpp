/*
 * Builds a fixed row of proxies once and afterwards changes only what each index points to, so the
 * host's parameter list keeps its length and ids. The range calls defer the notice of each proxy
 * and send one update at the end. An unbind leaves a notice pending in its proxy until
 * sendPendingUnboundNotices() runs, after the whole change.
 */
#include "core/ForwardingParametersManager.h"

namespace kvb
{
ForwardingParametersManager::ForwardingParametersManager (juce::AudioProcessor& processorToUse, int count,
                                                          IdFactory idFactory)
    : processor (processorToUse)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < count; ++i)
    {
        auto parameter = std::make_unique<ForwardingParameter> (idFactory (i), &processor, "Unused");
        parameters.add (parameter.get());
        layout.add (std::move (parameter));
    }
    // The tree hands the parameters to the processor, which owns them from now on.
    tree = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr, "fwd_params", std::move (layout));
}

ForwardingParametersManager::~ForwardingParametersManager()
{
    // The processor still owns the proxies here, and a target may die before them, so each
    // attachment must leave its target's listener list now.
    unbindRange (0, parameters.size());
    tree.reset();
}

void ForwardingParametersManager::sendHostUpdate()
{
    if (! suspendHostNotifications)
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withParameterInfoChanged (true));
}

void ForwardingParametersManager::unbindRange (int first, int last)
{
    // Limits are clamped: with 8 parameters, (-2, 20) visits 0 to 7. An empty range visits none
    // but still reaches the host update.
    for (int i = juce::jmax (0, first); i < juce::jmin (last, parameters.size()); ++i)
        parameters.getUnchecked (i)->setTarget (nullptr, {}, true);
    sendHostUpdate();
}

void ForwardingParametersManager::bindRange (int first, int last, const Provider& provider)
{
    for (int i = juce::jmax (0, first); i < juce::jmin (last, parameters.size()); ++i)
    {
        // A null parameter unbinds index i, so one pass can bind some and clear others.
        auto [parameter, name] = provider (i);
        parameters.getUnchecked (i)->setTarget (parameter, name, true);
    }
    sendHostUpdate();
}

void ForwardingParametersManager::sendPendingUnboundNotices()
{
    for (auto* p : parameters)
        p->sendPendingUnboundNotice();
}

void ForwardingParametersManager::deliverPendingHostValues()
{
    for (auto* p : parameters)
        p->deliverPendingHostValue();
}

ForwardingParameter* ForwardingParametersManager::findForwardingParameter (const juce::String& id) const
{
    for (auto* p : parameters)
        if (p->getParameterID() == id)
            return p;
    return nullptr;
}
} // namespace kvb
