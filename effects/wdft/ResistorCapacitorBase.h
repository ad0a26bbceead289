#pragma once

#include "effects/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** Values and state shared by the adapted resistor-capacitor pairs: resistance, capacitance,
    sample period, the coefficient alpha and the capacitor's state z.
*/
template <typename SampleType>
class ResistorCapacitorBase : public BaseWDF<SampleType>
{
public:
    /** Stores the period, updates the tree above and clears the state. */
    void prepare (SampleType sampleRate)
    {
        T = (SampleType) 1 / sampleRate;
        this->propagateImpedanceChange();
        reset();
    }

    void reset() noexcept
    {
        z = (SampleType) 0;
        this->a = (SampleType) 0;
        this->b = (SampleType) 0;
    }

    /** Changes the resistance; the tree above is updated only when the value differs. */
    void setResistanceValue (SampleType newResistance)
    {
        this->changeComponentValue (resistance, newResistance);
    }

    SampleType getResistanceValue() const noexcept { return resistance; }

protected:
    ResistorCapacitorBase (SampleType resistanceValue, SampleType capacitanceValue, SampleType sampleRate)
        : resistance (resistanceValue), capacitance (capacitanceValue), T ((SampleType) 1 / sampleRate)
    {
    }

    SampleType resistance;
    SampleType capacitance;
    SampleType T;
    SampleType alpha = (SampleType) 0;
    SampleType z = (SampleType) 0;
};
} // namespace kvb::wdft
