#pragma once

namespace kvb::wdft
{
/** Common state of every wave digital filter element: its port resistance and its two waves.

    Only the impedance bookkeeping is virtual; the per-sample operations (reflected() and
    incident()) live in the concrete element types, which the adaptors know statically.
*/
template <typename SampleType>
class BaseWDF
{
public:
    virtual ~BaseWDF() = default;

    /** Recomputes R, G and the element's own coefficients from its component values. */
    virtual void calcImpedance() = 0;

    /** Recomputes this element's impedance and passes the change on to the adaptor above it. */
    virtual void propagateImpedanceChange()
    {
        calcImpedance();

        if (parent != nullptr && ! dontPropagate)
            parent->propagateImpedanceChange();
    }

    /** The voltage across this port, (a + b) / 2. */
    SampleType voltage() const noexcept { return (a + b) * (SampleType) 0.5; }

    /** The adaptor this element is connected to; null for the root. */
    BaseWDF* parent = nullptr;
    /** When set, impedance changes stop here instead of travelling up the tree. */
    bool dontPropagate = false;

    /** Port resistance and conductance (1 / R). */
    SampleType R = (SampleType) 1.0e-9;
    SampleType G = (SampleType) 1.0e9;

    /** Incident wave (from the parent) and reflected wave (toward the parent). */
    SampleType a = (SampleType) 0;
    SampleType b = (SampleType) 0;

protected:
    /** Stores a component value and updates the tree, but only when the value really changes. */
    void changeComponentValue (SampleType& stored, SampleType newValue)
    {
        if (newValue == stored)
            return;

        stored = newValue;
        propagateImpedanceChange();
    }
};

/** Marks an element that cannot be adapted and therefore sits at the root of a tree. */
template <typename SampleType>
class RootWDF : public BaseWDF<SampleType>
{
};

} // namespace kvb::wdft
