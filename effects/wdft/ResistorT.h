#pragma once

#include "effects/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** A resistor: adapted, so it never reflects anything. */
template <typename SampleType>
class ResistorT final : public BaseWDF<SampleType>
{
public:
    explicit ResistorT (SampleType resistanceValue) : resistance (resistanceValue)
    {
        calcImpedance();
    }

    /** Changes the resistance; the tree above is updated only when the value differs. */
    void setResistanceValue (SampleType newResistance)
    {
        this->changeComponentValue (resistance, newResistance);
    }

    SampleType getResistanceValue() const noexcept { return resistance; }

    void calcImpedance() override
    {
        this->R = resistance;
        this->G = (SampleType) 1 / this->R;
    }

    inline SampleType reflected() noexcept
    {
        this->b = (SampleType) 0;
        return this->b;
    }

    inline void incident (SampleType x) noexcept { this->a = x; }

private:
    SampleType resistance;
};
} // namespace kvb::wdft
