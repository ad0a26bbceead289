#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include "core/FlaggedAsyncUpdater.h"
#include "core/ModParameterMixin.h"
#include "platform/SpinLock.h"

namespace kvb
{
/** A host parameter that stands for a parameter of an effect node. While bound it shows the
    target's name, range, value and texts, passes host changes to it and its changes to the host;
    unbound it is "Unused", reads 0 and ignores writes.

    Binding changes run on the message thread. Readers on any thread take no lock: they register
    with a two-slot reader gate, and setTarget() does not return before every reader of the old
    binding has left, so a node may be freed as soon as its parameters were unbound. */
class ForwardingParameter : public juce::RangedAudioParameter,
                            public ParamUtils::ModParameterMixin
{
public:
    /** Carries values and gestures between a bound proxy and its target; owned by the proxy
        and registered as a listener of the target. */
    class ForwardingAttachment final : private juce::AudioProcessorParameter::Listener,
                                       private FlaggedAsyncUpdater
    {
    public:
        ForwardingAttachment (juce::RangedAudioParameter& target, ForwardingParameter& forwardingParameter);
        ~ForwardingAttachment() override;

        /** Writes a host value to the target at once, on any thread. On the message thread its
            listeners hear it now; from another thread they hear it later on the message thread,
            or when deliverHostValue() runs first. */
        void forwardHostValue (float normalisedValue);

        /** Tells the target's listeners now of a host value they have not heard of yet. Message
            thread or under its lock. */
        void deliverHostValue();

    private:
        void parameterValueChanged (int, float newValue) override;
        void parameterGestureChanged (int, bool gestureIsStarting) override;
        void handleAsyncUpdate() override;

        juce::RangedAudioParameter& target;
        ForwardingParameter& forwardingParameter;
        std::atomic<bool> ignoreCallbacks { false }, hostValuePending { false };

        JUCE_DECLARE_NON_COPYABLE (ForwardingAttachment)
    };

    /** processor is told when names or ranges change (may be null). */
    ForwardingParameter (const juce::ParameterID& parameterId, juce::AudioProcessor* processor,
                         const juce::String& defaultName);
    ~ForwardingParameter() override;

    /** Binds to newTarget (null unbinds). An empty name shows the target's own name. Unless
        deferHostNotification is set, the host is told that parameter information changed.
        Message thread; waits for readers of the old binding to leave. */
    void setTarget (juce::RangedAudioParameter* newTarget, const juce::String& hostName, bool deferHostNotification);

    /** The bound parameter, or null. Message thread. */
    juce::RangedAudioParameter* getTarget() const noexcept;

    /** Tells the listeners the unbound value if the parameter was unbound since it last told
        one and is unbound still: whoever unbinds it calls this once its change is over. A graph
        change unbinds and binds again in one go, and a 0 told in between would reach the host,
        which may send it back with a block after the new binding. Message thread or under its lock. */
    void sendPendingUnboundNotice();

    /** Lets the target's listeners (its node's tree) hear now a host value written on another
        thread that they would hear only later: whoever compares or copies that tree calls it
        first. Message thread or under its lock. */
    void deliverPendingHostValue();

    //==============================================================================
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    int getNumSteps() const override;
    bool isDiscrete() const override { return false; }
    bool isBoolean() const override { return false; }
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    bool supportsModulation() const override;
    bool supportsSecondaryModulation() const override;
    void setModulationOffset (double offset) override;
    void applySecondaryModulation (double amount) override;

private:
    /** One binding, immutable once published. */
    struct Binding
    {
        juce::RangedAudioParameter* target = nullptr;
        ParamUtils::ModParameterMixin* targetMixin = nullptr;
        juce::String customName;
        const juce::NormalisableRange<float>* range = nullptr;
    };

    /** Lets readers use a binding without a lock; the writer waits until none can still see
        the binding it replaced. Readers enter the slot of the current epoch; the writer flips
        the epoch twice and waits for the slot left behind each time, so readers that arrive
        meanwhile never hold it up for long. */
    class ReaderGate
    {
    public:
        int enter() noexcept
        {
            const auto slot = (int) (epoch.load() & 1u);
            readers[(size_t) slot].fetch_add (1);
            return slot;
        }
        void leave (int slot) noexcept { readers[(size_t) slot].fetch_sub (1); }
        void waitForReaders() noexcept;

    private:
        std::atomic<unsigned> epoch { 0 };
        std::array<std::atomic<int>, 2> readers {};
    };

    /** Holds the gate for one read and gives the binding it saw (null while unbound). */
    class ReadScope
    {
    public:
        explicit ReadScope (const ForwardingParameter& p) noexcept
            : gate (p.gate), slot (gate.enter()), binding (p.binding.load()) {}
        ~ReadScope() { gate.leave (slot); }
        const Binding* get() const noexcept { return binding; }
        juce::RangedAudioParameter* target() const noexcept { return binding != nullptr ? binding->target : nullptr; }

    private:
        ReaderGate& gate;
        const int slot;
        const Binding* binding;
    };

    void sendHostUpdate();

    /** A copy of a target's range that lives as long as this parameter: callers of
        getNormalisableRange() keep using the reference after the target may be gone.
        Ranges with the same law share one copy. Message thread. */
    const juce::NormalisableRange<float>& keepRange (const juce::NormalisableRange<float>& range);

    juce::AudioProcessor* const processor;
    std::atomic<Binding*> binding { nullptr };
    std::unique_ptr<ForwardingAttachment> attachment;
    SpinLock lock;
    mutable ReaderGate gate;
    const juce::String defaultName;
    const juce::NormalisableRange<float> unboundRange { 0.0f, 1.0f, 0.01f };
    std::vector<std::unique_ptr<const juce::NormalisableRange<float>>> keptRanges;
    // Unbound since the last notice, and not yet told so. Message thread or under its lock.
    bool unboundNoticePending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ForwardingParameter)
};
} // namespace kvb
