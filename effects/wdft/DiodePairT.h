#pragma once

#include <cmath>
#include "effects/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** An antiparallel pair of identical diodes at the root of a tree, solved in closed form with the
    Wright omega function (Werner's formulation).

    @tparam NextType       the adaptor below the root
    @tparam quality        approximation quality; 1 uses the full difference of two omega terms
    @tparam OmegaProvider  supplies static float omega (float)
*/
template <typename SampleType, typename NextType, int quality, typename OmegaProvider>
class DiodePairT final : public RootWDF<SampleType>
{
public:
    static_assert (quality == 1, "only the two-term solution is implemented");

    explicit DiodePairT (NextType& nextElement) : next (nextElement)
    {
        next.parent = this;
        calcImpedance();
    }

    /** Saturation current Is and thermal voltage Vt (already multiplied by the number of diodes). */
    void setDiodeParameters (SampleType newIs, SampleType newVt) noexcept
    {
        Is = newIs;
        Vt = newVt;
        twoVt = (SampleType) 2 * Vt;
        oneOverVt = (SampleType) 1 / Vt;
        calcImpedance();
    }

    SampleType getSaturationCurrent() const noexcept { return Is; }
    SampleType getThermalVoltage() const noexcept { return Vt; }

    void calcImpedance() override
    {
        R_Is = Is * next.R;
        R_Is_overVt = R_Is * oneOverVt;
        logR_Is_overVt = std::log (R_Is_overVt);
    }

    /** One sample: pull the reflected wave up the tree, solve the diodes, push the answer down. */
    inline void process() noexcept
    {
        this->a = next.reflected();

        const auto s = signOf (this->a);
        const auto x = s * this->a * oneOverVt;
        this->b = this->a - twoVt * s * (OmegaProvider::omega (logR_Is_overVt + x)
                                         - OmegaProvider::omega (logR_Is_overVt - x));

        next.incident (this->b);
    }

private:
    static inline SampleType signOf (SampleType v) noexcept
    {
        return (SampleType) ((v > (SampleType) 0) - (v < (SampleType) 0));
    }

    NextType& next;

    SampleType Is = (SampleType) 4.352e-9;
    SampleType Vt = (SampleType) 0.0492701;
    SampleType twoVt = (SampleType) 2 * (SampleType) 0.0492701;
    SampleType oneOverVt = (SampleType) 20.296286;
    SampleType R_Is = (SampleType) 0;
    SampleType R_Is_overVt = (SampleType) 0;
    SampleType logR_Is_overVt = (SampleType) 0;
};
} // namespace kvb::wdft
