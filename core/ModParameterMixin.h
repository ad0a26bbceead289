#pragma once

namespace kvb::ParamUtils
{
/** Modulation hooks carried by every parameter class of the product.
    Nothing in the product modulates, so offsets stay at 0. */
class ModParameterMixin
{
public:
    virtual ~ModParameterMixin() = default;

    /** True for parameters that take a modulation offset. */
    virtual bool supportsModulation() const = 0;
    /** No parameter of the product has a secondary modulation input. */
    virtual bool supportsSecondaryModulation() const { return false; }
    /** Stores the offset in normalised units (ignored by switches). */
    virtual void setModulationOffset (double offset) = 0;
    /** Secondary modulation is never applied. */
    virtual void applySecondaryModulation (double /*amount*/) {}
};
} // namespace kvb::ParamUtils
