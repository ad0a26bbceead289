#pragma once

#include "core/ForwardingParameter.h"
#include <functional>
#include <utility>

namespace kvb
{
/** Creates a fixed number of forwarding parameters in their own tree ("fwd_params") on the
    processor, and binds and unbinds them by index. The processor owns the parameters; the
    manager owns their tree. Binding runs on the message thread. */
class ForwardingParametersManager
{
public:
    using IdFactory = std::function<juce::ParameterID (int index)>;
    /** Gives the parameter (or null) and the host name for an index. */
    using Provider = std::function<std::pair<juce::RangedAudioParameter*, juce::String> (int index)>;

    ForwardingParametersManager (juce::AudioProcessor& processor, int count, IdFactory idFactory);
    /** Unbinds every parameter (one host update unless suspended), then drops the tree. */
    virtual ~ForwardingParametersManager();

    /** Unbinds the parameters first <= i < last; one host update for the range. */
    void unbindRange (int first, int last);
    /** Binds the parameters first <= i < last to what the provider gives; one host update. */
    void bindRange (int first, int last, const Provider& provider);

    /** Tells the listeners of each parameter that a change left unbound its unbound value
        (ForwardingParameter::sendPendingUnboundNotice). Message thread or under its lock. */
    void sendPendingUnboundNotices();

    /** Lets the bound nodes' trees hear now the host values written on other threads that they
        would hear only later on the message thread; whoever compares or copies those trees
        calls it first. Message thread or under its lock. */
    void deliverPendingHostValues();

    /** The parameter with exactly this id, or null. */
    ForwardingParameter* findForwardingParameter (const juce::String& id) const;

    juce::AudioProcessorValueTreeState& getTree() noexcept { return *tree; }
    const juce::Array<ForwardingParameter*>& getParameters() const noexcept { return parameters; }

    /** While set, bindRange() and unbindRange() leave the host alone (a restore tells it once). */
    bool getSuspendHostNotifications() const noexcept { return suspendHostNotifications; }
    void setSuspendHostNotifications (bool shouldSuspend) noexcept { suspendHostNotifications = shouldSuspend; }

    /** Tells the host that parameter information changed, unless notifications are suspended. */
    void sendHostUpdate();

protected:
    juce::AudioProcessor& processor;

private:
    juce::Array<ForwardingParameter*> parameters;
    std::unique_ptr<juce::AudioProcessorValueTreeState> tree;
    bool suspendHostNotifications = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ForwardingParametersManager)
};
} // namespace kvb
