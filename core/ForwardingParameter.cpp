#include "core/ForwardingParameter.h"
#include <thread>
#include <utility>

namespace kvb
{
//==============================================================================
ForwardingParameter::ForwardingAttachment::ForwardingAttachment (juce::RangedAudioParameter& targetToUse,
                                                                 ForwardingParameter& proxy)
    : target (targetToUse), forwardingParameter (proxy)
{
    // Last, so no listener call or timer reaches an attachment that is still being built.
    target.addListener (this);
    startUpdates();
}

ForwardingParameter::ForwardingAttachment::~ForwardingAttachment()
{
    // Removing the listener waits for a change that is being reported on another thread.
    target.removeListener (this);
    cancelUpdate();
}

void ForwardingParameter::ForwardingAttachment::forwardHostValue (float normalisedValue)
{
    // The node reads its parameter at the start of each block, so the block the host put this
    // value in hears it, however late the message thread comes round; only the parameter's
    // listeners (the node's tree, its editor) wait for that thread.
    target.setValue (normalisedValue);
    hostValuePending.store (true);

    if (isMessageThread())
    {
        cancelPendingUpdate();
        deliverHostValue();
    }
    else
    {
        triggerUpdate();
    }
}

void ForwardingParameter::ForwardingAttachment::handleAsyncUpdate()
{
    deliverHostValue();
}

void ForwardingParameter::ForwardingAttachment::deliverHostValue()
{
    if (! hostValuePending.exchange (false))
        return;

    // Tells the value the target holds now: the value a later host write left there is never
    // replaced by an older one.
    const auto wasIgnoring = ignoreCallbacks.exchange (true);
    target.sendValueChangedMessageToListeners (target.getValue());
    ignoreCallbacks.store (wasIgnoring);
}

void ForwardingParameter::ForwardingAttachment::parameterValueChanged (int, float newValue)
{
    if (! ignoreCallbacks.load())
        forwardingParameter.sendValueChangedMessageToListeners (newValue);
}

void ForwardingParameter::ForwardingAttachment::parameterGestureChanged (int, bool gestureIsStarting)
{
    if (gestureIsStarting)
        forwardingParameter.beginChangeGesture();
    else
        forwardingParameter.endChangeGesture();
}

//==============================================================================
void ForwardingParameter::ReaderGate::waitForReaders() noexcept
{
    for (int phase = 0; phase < 2; ++phase)
    {
        const auto left = (size_t) (epoch.fetch_add (1) & 1u);
        while (readers[left].load() != 0)
            std::this_thread::yield();
    }
}

//==============================================================================
ForwardingParameter::ForwardingParameter (const juce::ParameterID& parameterId, juce::AudioProcessor* processorToTell,
                                          const juce::String& defaultNameToUse)
    : juce::RangedAudioParameter (parameterId, defaultNameToUse),
      processor (processorToTell),
      defaultName (defaultNameToUse)
{
}

ForwardingParameter::~ForwardingParameter()
{
    attachment.reset();
    delete binding.exchange (nullptr);
}

juce::RangedAudioParameter* ForwardingParameter::getTarget() const noexcept
{
    const auto* b = binding.load();
    return b != nullptr ? b->target : nullptr;
}

void ForwardingParameter::sendHostUpdate()
{
    if (processor != nullptr)
        processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withParameterInfoChanged (true));
}

const juce::NormalisableRange<float>& ForwardingParameter::keepRange (const juce::NormalisableRange<float>& range)
{
    const auto sameLaw = [&range] (const juce::NormalisableRange<float>& kept)
    {
        if (kept.start != range.start || kept.end != range.end || kept.interval != range.interval
            || kept.skew != range.skew || kept.symmetricSkew != range.symmetricSkew)
            return false;

        for (auto proportion : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            const auto value = range.convertFrom0to1 (proportion);
            if (kept.convertFrom0to1 (proportion) != value || kept.convertTo0to1 (value) != range.convertTo0to1 (value)
                || kept.snapToLegalValue (value) != range.snapToLegalValue (value))
                return false;
        }
        return true;
    };

    for (auto& kept : keptRanges)
        if (sameLaw (*kept))
            return *kept;

    keptRanges.push_back (std::make_unique<const juce::NormalisableRange<float>> (range));
    return *keptRanges.back();
}

void ForwardingParameter::setTarget (juce::RangedAudioParameter* newTarget, const juce::String& hostName,
                                     bool deferHostNotification)
{
    const SpinLock::ScopedLock sl (lock);

    // The node leaving may be kept for the undo history: its tree holds the host's last value.
    if (attachment != nullptr)
        attachment->deliverHostValue();
    attachment.reset();

    std::unique_ptr<Binding> next;
    if (newTarget != nullptr)
        next.reset (new Binding { newTarget, dynamic_cast<ParamUtils::ModParameterMixin*> (newTarget), hostName,
                                  &keepRange (newTarget->getNormalisableRange()) });

    // Once no reader can still see the old binding, its target may go away at any time.
    std::unique_ptr<Binding> old (binding.exchange (next.release()));
    const auto wasBound = old != nullptr;
    gate.waitForReaders();
    old.reset();

    if (! deferHostNotification)
        sendHostUpdate();

    if (newTarget != nullptr)
    {
        unboundNoticePending = false;
        sendValueChangedMessageToListeners (newTarget->getValue());
        attachment = std::make_unique<ForwardingAttachment> (*newTarget, *this);
    }
    else if (wasBound)
    {
        // As a binding tells its value, the unbound one is told too (a control shown for this
        // parameter shows it), once the change that unbound it is over.
        unboundNoticePending = true;
    }
}

void ForwardingParameter::sendPendingUnboundNotice()
{
    if (std::exchange (unboundNoticePending, false) && getTarget() == nullptr)
        sendValueChangedMessageToListeners (0.0f);
}

void ForwardingParameter::deliverPendingHostValue()
{
    if (attachment != nullptr)
        attachment->deliverHostValue();
}

//==============================================================================
float ForwardingParameter::getValue() const
{
    const ReadScope scope (*this);
    return scope.target() != nullptr ? scope.target()->getValue() : 0.0f;
}

void ForwardingParameter::setValue (float newValue)
{
    // A value that arrives while the binding changes is dropped.
    if (! lock.tryLock())
        return;

    if (auto* target = getTarget(); target != nullptr && attachment != nullptr)
        if (! juce::approximatelyEqual (newValue, target->getValue()))
            attachment->forwardHostValue (newValue);

    lock.unlock();
}

float ForwardingParameter::getDefaultValue() const
{
    const ReadScope scope (*this);
    return scope.target() != nullptr ? scope.target()->getDefaultValue() : 0.0f;
}

juce::String ForwardingParameter::getName (int maximumStringLength) const
{
    const ReadScope scope (*this);
    if (scope.target() == nullptr)
        return defaultName;
    if (scope.get()->customName.isNotEmpty())
        return scope.get()->customName;
    return scope.target()->getName (maximumStringLength);
}

int ForwardingParameter::getNumSteps() const
{
    const auto& range = getNormalisableRange();
    if (range.interval > 0.0f)
        return (int) ((range.end - range.start) / range.interval) + 1;
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

juce::String ForwardingParameter::getText (float normalisedValue, int maximumStringLength) const
{
    const ReadScope scope (*this);
    return scope.target() != nullptr ? scope.target()->getText (normalisedValue, maximumStringLength) : juce::String();
}

float ForwardingParameter::getValueForText (const juce::String& text) const
{
    const ReadScope scope (*this);
    return scope.target() != nullptr ? scope.target()->getValueForText (text) : 0.0f;
}

const juce::NormalisableRange<float>& ForwardingParameter::getNormalisableRange() const
{
    const ReadScope scope (*this);
    return scope.get() != nullptr ? *scope.get()->range : unboundRange;
}

//==============================================================================
bool ForwardingParameter::supportsModulation() const
{
    const ReadScope scope (*this);
    return scope.get() != nullptr && scope.get()->targetMixin != nullptr && scope.get()->targetMixin->supportsModulation();
}

bool ForwardingParameter::supportsSecondaryModulation() const
{
    const ReadScope scope (*this);
    return scope.get() != nullptr && scope.get()->targetMixin != nullptr && scope.get()->targetMixin->supportsSecondaryModulation();
}

void ForwardingParameter::setModulationOffset (double offset)
{
    const ReadScope scope (*this);
    if (scope.get() != nullptr && scope.get()->targetMixin != nullptr)
        scope.get()->targetMixin->setModulationOffset (offset);
}

void ForwardingParameter::applySecondaryModulation (double amount)
{
    const ReadScope scope (*this);
    if (scope.get() != nullptr && scope.get()->targetMixin != nullptr)
        scope.get()->targetMixin->applySecondaryModulation (amount);
}
} // namespace kvb
