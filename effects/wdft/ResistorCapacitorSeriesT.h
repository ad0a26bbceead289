/*
 * Models a resistor and capacitor in series as one port, with the capacitor's wave kept negated in
 * z. The reflected wave therefore depends on past samples alone, and incident() moves the state by
 * the fraction alpha.
 */
#pragma once

#include "effects/wdft/ResistorCapacitorBase.h"

namespace kvb::wdft
{
/** A resistor in series with a capacitor, folded into one adapted port. */
template <typename SampleType>
class ResistorCapacitorSeriesT final : public ResistorCapacitorBase<SampleType>
{
public:
    ResistorCapacitorSeriesT (SampleType resistanceValue, SampleType capacitanceValue,
                              SampleType sampleRate = (SampleType) 48000)
        : ResistorCapacitorBase<SampleType> (resistanceValue, capacitanceValue, sampleRate)
    {
        calcImpedance();
    }

    void calcImpedance() override
    {
        // For 4.7 kOhm and 47 nF at 48 kHz, R is about 4.92 kOhm and alpha about 0.045.
        this->R = this->resistance + this->T / ((SampleType) 2 * this->capacitance);
        this->G = (SampleType) 1 / this->R;
        this->alpha = this->T / ((SampleType) 2 * this->resistance * this->capacitance + this->T);
    }

    inline SampleType reflected() noexcept
    {
        this->b = -this->z;
        return this->b;
    }

    inline void incident (SampleType x) noexcept
    {
        this->a = x;
        // x + z equals x - b, which is proportional to the current; when x equals b none flows and
        // z holds.
        this->z -= (x + this->z) * this->alpha;
    }
};
} // namespace kvb::wdft
