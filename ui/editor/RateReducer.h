#pragma once

#include <juce_events/juce_events.h>

namespace cmn
{
/** A ready flag that a one-shot timer sets again after a period, for handlers that want to
    act at most once per period. */
class RateReducer : public juce::Timer
{
public:
    explicit RateReducer (int periodMilliseconds) noexcept : period (periodMilliseconds) {}

    /** Sets the ready flag and stops the timer. */
    void timerCallback() override
    {
        ready = true;
        stopTimer();
    }

    /** The period in milliseconds. */
    const int period;
    /** True until a user clears it; set again when the timer fires. */
    bool ready = true;
};

/** A framework component (the corner and border resizers here) with a rate reducer. The
    resizers apply every drag event at once: nothing starts the reducer's timer. */
template <class ComponentType, int PeriodMilliseconds>
class MouseRateReducedComponent : public ComponentType
{
public:
    using ComponentType::ComponentType;

    RateReducer rateReducer { PeriodMilliseconds };
};
} // namespace cmn
