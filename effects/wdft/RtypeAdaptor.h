#pragma once

#include <array>
#include <tuple>
#include <utility>
#include "effects/wdft/BaseWDF.h"

namespace kvb::wdft
{
/** An adaptor of any topology over N children, described by an (N+1)-by-(N+1) scattering matrix.

    Port 0 is the up port and must be adapted (S[0][0] == 0): the policy chooses the up-port
    resistance that removes the instantaneous reflection. The reflected wave is therefore computed
    from the children's current waves; taking it from the previous scattering instead would put a
    one-sample delay into every feedback path that runs through the adaptor.

    ImpedancePolicy provides
    @code
    static SampleType calcImpedance (Matrix& S, const std::array<SampleType, N>& childResistances);
    @endcode
    which fills S and returns the up-port resistance.
*/
template <typename SampleType, int upPortIndex, typename ImpedancePolicy, typename... ChildTypes>
class RtypeAdaptor final : public BaseWDF<SampleType>
{
public:
    static_assert (upPortIndex == 0, "the up port is port 0; children take ports 1 to N");

    static constexpr int numChildren = (int) sizeof... (ChildTypes);
    static constexpr int numPorts = numChildren + 1;

    using Vector = std::array<SampleType, (size_t) numPorts>;
    using Matrix = std::array<Vector, (size_t) numPorts>;

    explicit RtypeAdaptor (ChildTypes&... childElements) : children (childElements...)
    {
        forEachChild ([this] (auto& child, size_t) { child.parent = this; });
    }

    /** Asks the policy for a new matrix from the children's current port resistances. */
    void calcImpedance() override
    {
        std::array<SampleType, (size_t) numChildren> childResistances {};
        forEachChild ([&childResistances] (auto& child, size_t k) { childResistances[k] = child.R; });

        this->R = ImpedancePolicy::calcImpedance (S, childResistances);
        this->G = (SampleType) 1 / this->R;
    }

    inline SampleType reflected() noexcept
    {
        forEachChild ([this] (auto& child, size_t k) { aVec[k + 1] = child.reflected(); });

        auto b0 = (SampleType) 0;
        for (size_t k = 1; k < (size_t) numPorts; ++k)
            b0 += S[0][k] * aVec[k];

        this->b = b0;
        return this->b;
    }

    inline void incident (SampleType x) noexcept
    {
        this->a = x;
        aVec[0] = x;

        for (size_t j = 0; j < (size_t) numPorts; ++j)
        {
            auto sum = (SampleType) 0;
            for (size_t k = 0; k < (size_t) numPorts; ++k)
                sum += S[j][k] * aVec[k];
            bVec[j] = sum;
        }

        forEachChild ([this] (auto& child, size_t k) { child.incident (bVec[k + 1]); });
    }

    /** The current scattering matrix (all zero until the first impedance change arrives). */
    const Matrix& getScatteringMatrix() const noexcept { return S; }

private:
    template <typename Fn>
    void forEachChild (Fn&& fn)
    {
        forEachChildImpl (std::forward<Fn> (fn), std::index_sequence_for<ChildTypes...>());
    }

    template <typename Fn, size_t... I>
    void forEachChildImpl (Fn&& fn, std::index_sequence<I...>)
    {
        (fn (std::get<I> (children), I), ...);
    }

    std::tuple<ChildTypes&...> children;
    Matrix S {};
    Vector aVec {};
    Vector bVec {};
};
} // namespace kvb::wdft
