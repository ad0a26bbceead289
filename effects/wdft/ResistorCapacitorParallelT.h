/*
 * Models a resistor and capacitor in parallel as one port whose only memory is z, the capacitor's
 * wave. reflected() has to run before incident() in each sample, because the state update reuses
 * the b it stored.
 */
#pragma once

#include "effects/wdft/ResistorCapacitorBase.h"

namespace kvb::wdft
{
/** A resistor in parallel with a capacitor, folded into one adapted port. */
template <typename SampleType>
class ResistorCapacitorParallelT final : public ResistorCapacitorBase<SampleType>
{
public:
    ResistorCapacitorParallelT (SampleType resistanceValue, SampleType capacitanceValue,
                                SampleType sampleRate = (SampleType) 48000)
        : ResistorCapacitorBase<SampleType> (resistanceValue, capacitanceValue, sampleRate)
    {
        calcImpedance();
    }

    void calcImpedance() override
    {
        // The port resistance is the resistor in parallel with T / 2C. For 51 kOhm and 51 pF at 48
        // kHz, R is about 40.8 kOhm and alpha about 0.2.
        const auto twoRC = (SampleType) 2 * this->resistance * this->capacitance;
        this->R = this->resistance * this->T / (this->T + twoRC);
        this->G = (SampleType) 1 / this->R;
        this->alpha = twoRC / (this->T + twoRC);
    }

    inline SampleType reflected() noexcept
    {
        this->b = this->alpha * this->z;
        return this->b;
    }

    inline void incident (SampleType x) noexcept
    {
        this->a = x;
        // Both parts share the voltage (a + b) / 2, so the capacitor's new wave is twice that
        // minus its old one.
        this->z = this->a + this->b - this->z;
    }
};
} // namespace kvb::wdft
