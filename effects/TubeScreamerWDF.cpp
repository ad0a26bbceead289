/*
 * Runs one overdrive channel as a tree of wave elements. Each sample becomes the voltage of Vin;
 * the diode pair at the root pulls the reflected waves up through P2, Op and P1, solves the
 * clipping and sends its answer back down, after which the output is read across the load. Drive
 * and diode count reach the tree through two ramps and updateComponents(). prepare() has to run
 * before process(), because the op-amp matrix stays all zero until Vin or Zg passes an impedance
 * change up.
 */
#include "effects/TubeScreamerWDF.h"

namespace zbd
{
float TubeScreamerWDF::ImpedanceCalc::calcImpedance (Matrix& S, const std::array<float, 3>& childResistances)
{
    // An op-amp with open-loop gain K and output resistance r, driving the load, with the input
    // network on its + input and the gain leg on its - input. Evaluated in 32-bit float; the largest
    // intermediate terms stay near 1e38 only for rates far below audio.
    constexpr float K = 1.0e9f;
    constexpr float r = 0.1f;

    // The order follows OpType's children: P1, Zg, Rload. Child k owns row and column k + 1 of S,
    // and index 0 is the port facing P2. At 48 kHz R0 is about 10.4 ohm and R1 about 4.92 kOhm.
    const auto R0 = childResistances[0];
    const auto R1 = childResistances[1];
    const auto R2 = childResistances[2];

    const auto K2 = K * K;
    const auto r2 = r * r;
    const auto R0sq = R0 * R0;
    const auto R1sq = R1 * R1;
    const auto R2sq = R2 * R2;
    const auto h = R0 * R1;
    const auto d = R0 + R1;

    const auto Q1 = R2 * d + R2 * K - r * (d + K);
    const auto Q2 = R2 * h + 101.0f * R1 * R2 * K - r * (R2 * d + h + (R1 + R2) * K);
    const auto U = (2.0f * R0 * R1 + R1sq + 2.0f * R2 * d) * K + R0 * R1 * d + (R1 + R2) * K2 + d * d * R2;
    const auto Q3 = (102.0f * R0 * R1 + 101.0f * R1sq) * R2 * K + 101.0f * R1 * R2 * K2 + R0 * R1 * d * R2 - r * U;
    const auto Q4 = (102.0f * R0 * R1 + 101.0f * R1sq) * R2sq * K + 101.0f * R1 * R2sq * K2 + R0 * R1 * d * R2sq
                    + r2 * U
                    - r * (((104.0f * R0 * R1 + 102.0f * R1sq) * R2 + 2.0f * d * R2sq) * K + d * d * R2sq
                           + (102.0f * R1 * R2 + R2sq) * K2 + 2.0f * R0 * R1 * d * R2);
    const auto W = (200.0f * R0 * R1 + 100.0f * R1sq) * R2;

    // Zero only because Q2 / Q1, returned below, is the resistance that adapts this port.
    // RtypeAdaptor::reflected() leaves this entry out of its sum, so the two must stay matched.
    S[0][0] = 0.0f;
    S[0][1] = (100.0f * R2 * K - R1 * R2 + r * R1) / Q1;
    S[0][2] = -(101.0f * R2 * K + R0 * R2 - r * (R0 + K)) / Q1;
    S[0][3] = -r / (R2 - r);

    S[1][0] = -h * (R2 - r) / Q2;
    S[1][1] = (r * (R0sq * R1 - (R1 + R2) * K2 + (R0sq - R1sq) * R2 - (2.0f * R1 * R2 + R1sq) * K)
               + 101.0f * R1 * R2 * K2 + 101.0f * R1sq * R2 * K - R0sq * R1 * R2) / Q3;
    S[1][2] = (101.0f * R0 * R1 * R2 * K + R0sq * R1 * R2
               - r * (2.0f * (h + R0sq) * R2 + R0sq * R1 + (h + 2.0f * R0 * R2) * K)) / Q3;
    S[1][3] = -r * h / Q2;

    S[2][0] = -(R2 * h + R1 * R2 * K - r * (R1 * K + h)) / Q2;
    S[2][1] = ((201.0f * R1sq + 100.0f * R0 * R1) * R2 * K + 100.0f * R1 * R2 * K2 + R0 * R1sq * R2
               - r * (2.0f * (h + R1sq) * R2 + R0 * R1sq + (2.0f * R1 * R2 + R1sq) * K)) / Q3;
    S[2][2] = -(101.0f * R1sq * R2 * K + R0 * R1sq * R2
                - r * (R0 * R1sq - R2 * K2 - (R0sq - R1sq) * R2 + (R1sq - 2.0f * R0 * R2) * K)) / Q3;
    S[2][3] = -r * (R1 * K + h) / Q2;

    S[3][0] = (100.0f * R1 * R2 * K - r * (R2 * d + R2 * K)) / Q2;
    // The first term is the one closest to the float limit of about 3.4e38: at 48 kHz with a 1
    // MOhm load it is about 5e37. R2 enters squared, so a load of 3 MOhm would already overflow.
    S[3][1] = (10200.0f * R1 * R2sq * K2 + W * R2 * K + r2 * (R2 * (h + R1sq) + R1 * R2 * K)
               - r * ((200.0f * R1 * R2 + 100.0f * R2sq) * K2 + R2sq * (h + R1sq)
                      + ((101.0f * R1 + 100.0f * R0) * R2sq + W) * K)) / Q4;
    S[3][2] = -(r * (R2sq * (h + R0sq) - (99.0f * R2sq + 100.0f * R1 * R2) * K2
                     - ((99.0f * R1 + 98.0f * R0) * R2sq + 100.0f * R0 * R1 * R2) * K)
                + 10100.0f * R1 * R2sq * K2 + 100.0f * R0 * R1 * R2sq * K
                - r2 * ((R1 + 2.0f * R0) * R2 * K + R2 * K2 + R2 * (h + R0sq))) / Q4;
    S[3][3] = -(R2sq * h + 101.0f * R1 * R2sq * K - r2 * (R1 * K + h) - r * (R2sq * K + R2sq * d))
              / (R2sq * h + 101.0f * R1 * R2sq * K + r2 * (R2 * d + h + (R1 + R2) * K)
                 - r * (2.0f * R0 * R1 * R2 + R2sq * d + (102.0f * R1 * R2 + R2sq) * K));

    return Q2 / Q1;
}

//==============================================================================
void TubeScreamerWDF::Ramp::jumpTo (float value) noexcept
{
    current = target = value;
    step = 0.0f;
    remaining = 0;
}

// process() calls this every block, so an unchanged target must return early or a running ramp
// would restart each time. A new target in mid-ramp starts from the value reached so far and takes
// the full numSteps again.
void TubeScreamerWDF::Ramp::setTarget (float value) noexcept
{
    if (value == target)
        return;

    // Also keeps the division below away from zero steps.
    if (numSteps <= 0)
    {
        jumpTo (value);
        return;
    }

    current = this->value();
    target = value;
    remaining = numSteps;
    step = (target - current) / (float) numSteps;
}

float TubeScreamerWDF::Ramp::advance() noexcept
{
    // The last step assigns the target itself, so rounding in the added steps leaves no residue.
    // From 0 to 1 in 4 steps this yields 0.25, 0.5, 0.75, 1.
    if (remaining > 0)
        current = --remaining == 0 ? target : current + step;

    return value();
}

//==============================================================================
TubeScreamerWDF::TubeScreamerWDF()
{
    // Replaces the diode pair's built-in defaults with type 0 and a single diode.
    D.setDiodeParameters (saturationCurrent, thermalVoltage);
}

float TubeScreamerWDF::saturationCurrentFor (int diodeIndex) noexcept
{
    switch (diodeIndex)
    {
        case 0:  return 2.52e-9f;  // GZ34
        case 1:  return 2.0e-10f;  // 1N34
        case 2:  return 2.64e-9f;  // 1N4148
        default: return 1.0e-9f;
    }
}

void TubeScreamerWDF::prepare (double sampleRate, float taper, float numDiodes, int diodeIndex)
{
    const auto fs = (float) sampleRate;
    Vin.prepare (fs);
    Zg.prepare (fs);
    Zf.prepare (fs);

    const auto steps = (int) std::floor (0.01 * sampleRate);
    diodeRamp.setNumSteps (steps);
    driveRamp.setNumSteps (steps);
    diodeRamp.jumpTo (numDiodes);
    driveRamp.jumpTo (taper);

    // Must precede updateComponents(), which reads this member.
    saturationCurrent = saturationCurrentFor (diodeIndex);
    updateComponents (numDiodes, taper);
}

void TubeScreamerWDF::reset() noexcept
{
    Vin.reset();
    Zg.reset();
    Zf.reset();
}

// A changed resistance travels from Zf through P2 to D; Op sits beside Zf, so its costly matrix is
// not recomputed. The count scales the thermal voltage (2 diodes give 0.0517 V) and must stay
// above zero, because D divides by the product.
void TubeScreamerWDF::updateComponents (float numDiodes, float taper) noexcept
{
    Zf.setResistanceValue (feedbackResistanceFor (taper));
    D.setDiodeParameters (saturationCurrent, numDiodes * thermalVoltage);
}

inline float TubeScreamerWDF::processSample (float x) noexcept
{
    // The order matters: D.process() consumes the voltage and leaves the fresh incident wave in
    // Rload.
    Vin.setVoltage (x);
    D.process();
    return Rload.voltage();
}

void TubeScreamerWDF::process (float* samples, int numSamples, int diodeIndex, float numDiodes, float taper) noexcept
{
    saturationCurrent = saturationCurrentFor (diodeIndex);
    diodeRamp.setTarget (numDiodes);
    driveRamp.setTarget (taper);

    if (! isRamping())
    {
        // Needed even at rest, since the diode type may have changed since the last block.
        updateComponents (diodeRamp.value(), driveRamp.value());

        for (int i = 0; i < numSamples; ++i)
            samples[i] = processSample (samples[i]);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto n = diodeRamp.advance();
            updateComponents (n, driveRamp.advance());
            samples[i] = processSample (samples[i]);
        }
    }

    // A non-finite input sample would otherwise leave the capacitors' states non-finite for good.
    if (numSamples > 0 && ! std::isfinite (samples[numSamples - 1]))
        reset();
}
} // namespace zbd
