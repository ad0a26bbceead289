#pragma once

#include "effects/OmegaProvider.h"
#include "effects/wdft/CapacitiveVoltageSourceT.h"
#include "effects/wdft/DiodePairT.h"
#include "effects/wdft/ResistorCapacitorParallelT.h"
#include "effects/wdft/ResistorCapacitorSeriesT.h"
#include "effects/wdft/ResistorT.h"
#include "effects/wdft/RtypeAdaptor.h"
#include "effects/wdft/WDFParallelT.h"

namespace zbd
{
/** One channel of the overdrive: a non-inverting op-amp stage whose feedback loop holds a drive
    resistor, a small capacitor and a pair of antiparallel clipping diodes, as a wave digital filter.

    Diode count and drive move on linear ramps of 10 ms; while neither moves the per-sample loop
    touches no impedance at all.
*/
class TubeScreamerWDF
{
public:
    /** Fills the op-amp adaptor's scattering matrix from its children's port resistances
        (input network, gain leg, load) and returns its up-port resistance.
    */
    struct ImpedanceCalc
    {
        using Matrix = std::array<std::array<float, 4>, 4>;

        static float calcImpedance (Matrix& S, const std::array<float, 3>& childResistances);
    };

    TubeScreamerWDF();

    /** Sets every capacitor to the new rate (clearing their states), sizes the ramps to 10 ms and
        jumps them to the given values.
    */
    void prepare (double sampleRate, float taper, float numDiodes, int diodeIndex);

    /** Runs one block in place. The diode type applies at once; numDiodes and taper ramp. */
    void process (float* samples, int numSamples, int diodeIndex, float numDiodes, float taper) noexcept;

    /** Clears the circuit's memory without touching its component values. */
    void reset() noexcept;

    /** Saturation current of a diode type: 0 "GZ34", 1 "1N34", 2 "1N4148", 1e-9 A otherwise. */
    static float saturationCurrentFor (int diodeIndex) noexcept;

    /** Feedback resistance for a drive taper of 0..1: 51 kOhm to 551 kOhm. */
    static float feedbackResistanceFor (float taper) noexcept { return 51000.0f + 500000.0f * taper; }

    /** Thermal voltage of one diode. */
    static constexpr float thermalVoltage = 0.02585f;

    float getFeedbackResistance() const noexcept { return Zf.getResistanceValue(); }
    float getDiodeThermalVoltage() const noexcept { return D.getThermalVoltage(); }
    float getDiodeSaturationCurrent() const noexcept { return D.getSaturationCurrent(); }
    float getOpAmpPortResistance() const noexcept { return Op.R; }
    const ImpedanceCalc::Matrix& getScatteringMatrix() const noexcept { return Op.getScatteringMatrix(); }
    bool isRamping() const noexcept { return diodeRamp.isMoving() || driveRamp.isMoving(); }

private:
    /** A linear ramp over a fixed number of steps; without steps left it sits on its target. */
    struct Ramp
    {
        void setNumSteps (int steps) noexcept { numSteps = steps; }
        void jumpTo (float value) noexcept;
        void setTarget (float value) noexcept;
        float advance() noexcept;
        bool isMoving() const noexcept { return remaining > 0; }
        float value() const noexcept { return remaining > 0 ? current : target; }

        float current = 0.0f, target = 0.0f, step = 0.0f;
        int remaining = 0, numSteps = 0;
    };

    void updateComponents (float numDiodes, float taper) noexcept;
    inline float processSample (float x) noexcept;

    using VinType  = kvb::wdft::CapacitiveVoltageSourceT<float>;
    using RType    = kvb::wdft::ResistorT<float>;
    using P1Type   = kvb::wdft::WDFParallelT<float, VinType, RType>;
    using ZgType   = kvb::wdft::ResistorCapacitorSeriesT<float>;
    using OpType   = kvb::wdft::RtypeAdaptor<float, 0, ImpedanceCalc, P1Type, ZgType, RType>;
    using ZfType   = kvb::wdft::ResistorCapacitorParallelT<float>;
    using P2Type   = kvb::wdft::WDFParallelT<float, ZfType, OpType>;
    using DiodeType = kvb::wdft::DiodePairT<float, P2Type, 1, OmegaProvider>;

    VinType Vin { 1.0e-6f };
    RType Rin { 10.0e3f };
    P1Type P1 { Vin, Rin };
    ZgType Zg { 4.7e3f, 47.0e-9f };
    RType Rload { 1.0e6f };
    OpType Op { P1, Zg, Rload };
    ZfType Zf { feedbackResistanceFor (0.0f), 51.0e-12f };
    P2Type P2 { Zf, Op };
    DiodeType D { P2 };

    Ramp diodeRamp, driveRamp;
    float saturationCurrent = saturationCurrentFor (0);
};
} // namespace zbd
