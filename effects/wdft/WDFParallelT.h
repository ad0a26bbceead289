/*
 * Joins two subtrees in parallel: reflected() blends their waves by conductance, and incident()
 * then gives both ports the same voltage. No impedance change may fall between the two calls, as
 * incident() reuses b and bDiff.
 */
#pragma once

#include "effects/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** A three-port parallel adaptor over two children whose types are known at compile time. */
template <typename SampleType, typename Port1Type, typename Port2Type>
class WDFParallelT final : public BaseWDF<SampleType>
{
public:
    WDFParallelT (Port1Type& p1, Port2Type& p2) : port1 (p1), port2 (p2)
    {
        port1.parent = this;
        port2.parent = this;
        calcImpedance();
    }

    void calcImpedance() override
    {
        this->G = port1.G + port2.G;
        this->R = (SampleType) 1 / this->G;
        port1Reflect = port1.G / this->G;
    }

    inline SampleType reflected() noexcept
    {
        bDiff = port2.reflected() - port1.reflected();
        this->b = port2.b - port1Reflect * bDiff;
        return this->b;
    }

    inline void incident (SampleType x) noexcept
    {
        // With G 3 and 1 and child waves 2 and 6, b is 3; x = 5 then sends 6 and 2 down, and both
        // ports sit at 4.
        const auto b2 = this->b - port2.b + x;
        port1.incident (bDiff + b2);
        port2.incident (b2);
        this->a = x;
    }

    Port1Type& port1;
    Port2Type& port2;

private:
    SampleType port1Reflect = (SampleType) 1;
    SampleType bDiff = (SampleType) 0;
};
} // namespace kvb::wdft
