#pragma once

#include "effects/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** An ideal voltage source in series with a capacitor; the circuit input of the overdrive.
    Its source voltage is set before every sample and needs no impedance update.
*/
template <typename SampleType>
class CapacitiveVoltageSourceT final : public BaseWDF<SampleType>
{
public:
    explicit CapacitiveVoltageSourceT (SampleType capacitanceValue, SampleType sampleRate = (SampleType) 48000)
        : capacitance (capacitanceValue), fs (sampleRate)
    {
        calcImpedance();
    }

    /** Stores the rate, updates the tree above and clears the capacitor's state. */
    void prepare (SampleType sampleRate)
    {
        fs = sampleRate;
        this->propagateImpedanceChange();
        reset();
    }

    void reset() noexcept
    {
        z = (SampleType) 0;
        previousVoltage = (SampleType) 0;
    }

    /** The source voltage of the coming sample. */
    void setVoltage (SampleType newVoltage) noexcept { voltage = newVoltage; }

    void calcImpedance() override
    {
        this->R = (SampleType) 1 / ((SampleType) 2 * capacitance * fs);
        this->G = (SampleType) 1 / this->R;
    }

    inline SampleType reflected() noexcept
    {
        this->b = z + voltage - previousVoltage;
        previousVoltage = voltage;
        return this->b;
    }

    inline void incident (SampleType x) noexcept
    {
        this->a = x;
        z = x;
    }

private:
    SampleType capacitance;
    SampleType fs;
    SampleType voltage = (SampleType) 0;
    SampleType previousVoltage = (SampleType) 0;
    SampleType z = (SampleType) 0;
};
} // namespace kvb::wdft
