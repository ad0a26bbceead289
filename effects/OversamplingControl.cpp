/*
 * Offers oversampling factor and filter mode as parameters and keeps a ready-built oversampler for
 * each combination. createParameters() puts the choices in a layout, attach() finds them again in
 * the tree, and prepare() builds the set from their texts. After that update() compares the
 * parameters with the index in use and switches if they differ. That index is the shared state
 * which getCurrent(), getFactor() and the stored latency follow.
 */
#include "effects/OversamplingControl.h"

namespace zbd
{
// The factor number is an exponent: 3 gives "8x", as 2 to the power of 3 is 8. Numbers outside 0
// to 4 give an empty text.
juce::String OversamplingControl::factorText (int factorNumber)
{
    static const char* texts[] = { "Off", "2x", "4x", "8x", "16x" };
    return juce::isPositiveAndBelow (factorNumber, 5) ? texts[factorNumber] : "";
}

juce::String OversamplingControl::modeText (int modeNumber)
{
    static const char* texts[] = { "Min. Phase", "Linear Phase" };
    return juce::isPositiveAndBelow (modeNumber, 2) ? texts[modeNumber] : "";
}

void OversamplingControl::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                            const juce::String& prefix,
                                            const juce::Array<int>& factorNumbers,
                                            const juce::Array<int>& modeNumbers)
{
    juce::StringArray factors, modes;
    for (auto f : factorNumbers)
        factors.add (factorText (f));
    for (auto m : modeNumbers)
        modes.add (modeText (m));

    // The default is a position in the list, not a factor number: with { 2, 1, 0 } "Off" is at
    // position 2. A list without 0 gives -1, which becomes the first entry.
    const auto factorDefault = juce::jmax (0, factorNumbers.indexOf (0));
    const auto modeDefault = juce::jmax (0, modeNumbers.indexOf (0));

    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { prefix + "_factor", 100 },
                                                              "Oversampling Factor", factors, factorDefault));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { prefix + "_mode", 100 },
                                                              "Oversampling Mode", modes, modeDefault));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { prefix + "_render_same", 100 },
                                                            "Same settings for rendering", true));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { prefix + "_render_factor", 100 },
                                                              "Rendering OS Factor", factors, factorDefault));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { prefix + "_render_mode", 100 },
                                                              "Rendering OS Mode", modes, modeDefault));
}

//==============================================================================
OversamplingControl::OversamplingControl (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    attach (tree, prefix);
}

void OversamplingControl::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix)
{
    factor = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (prefix + "_factor"));
    mode = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (prefix + "_mode"));
    renderFactor = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (prefix + "_render_factor"));
    renderMode = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (prefix + "_render_mode"));
    renderSame = dynamic_cast<juce::AudioParameterBool*> (tree.getParameter (prefix + "_render_same"));
    processor = &tree.processor;
    jassert (factor != nullptr && mode != nullptr && renderFactor != nullptr && renderMode != nullptr && renderSame != nullptr);

    // Also the row length in computeIndex(), so it must match the number of factors prepare()
    // builds per mode.
    numFactorChoices = factor != nullptr ? juce::jmax (1, factor->choices.size()) : 1;
    maxFactor = 1;
    // For the choices "Off", "2x" and "8x" this ends at 1 << 3 = 8.
    if (factor != nullptr)
        for (auto& text : factor->choices)
            maxFactor = juce::jmax (maxFactor, 1 << factorExponentForText (text));
}

// Goes by the text because a choice's index depends on which factors the list offers. Unknown text
// counts as "Off".
int OversamplingControl::factorExponentForText (const juce::String& text)
{
    for (int exponent = 0; exponent <= 4; ++exponent)
        if (text == factorText (exponent))
            return exponent;
    return 0;
}

void OversamplingControl::prepare (double, int blockSize)
{
    // Deletes the old oversamplers, so a pointer from an earlier getCurrent() is no longer valid.
    oversamplers.clear();

    const auto modes = mode != nullptr ? mode->choices : juce::StringArray { modeText (0) };
    const auto factors = factor != nullptr ? factor->choices : juce::StringArray { factorText (0) };
    // Modes outside, factors inside: computeIndex() relies on this order.
    for (auto& modeName : modes)
    {
        const auto filter = modeName == modeText (1) ? juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple
                                                     : juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR;
        for (auto& factorName : factors)
        {
            // The constructor takes the exponent, so "4x" passes 2.
            auto* os = oversamplers.add (new juce::dsp::Oversampling<float> (2, (size_t) factorExponentForText (factorName),
                                                                             filter, true, integerLatency));
            os->initProcessing ((size_t) juce::jmax (1, blockSize));
        }
    }

    // The index comes before noteLatency(), which reads the oversampler it selects.
    currentIndex = computeIndex();
    noteLatency();
    changed();
}

int OversamplingControl::computeIndex() const noexcept
{
    if (factor == nullptr || mode == nullptr)
        return 0;

    auto f = factor->getIndex();
    auto m = mode->getIndex();
    // The rendering choices count only in an offline render with the "same settings" switch off.
    if (processor != nullptr && processor->isNonRealtime() && renderSame != nullptr && ! renderSame->get())
    {
        f = renderFactor->getIndex();
        m = renderMode->getIndex();
    }
    // With five factors, mode 1 and factor 2 give 1 * 5 + 2 = 7. The limit keeps the index inside
    // the array, and at 0 while the array is empty.
    return juce::jlimit (0, juce::jmax (0, oversamplers.size() - 1), m * numFactorChoices + f);
}

// Returns true when the selection has changed. Switching builds nothing, as prepare() has made
// every combination.
bool OversamplingControl::update() noexcept
{
    const auto index = computeIndex();
    if (index == currentIndex.load (std::memory_order_relaxed))
        return false;

    currentIndex = index;
    // The newly selected oversampler may still hold filter history from when it last ran.
    if (auto* os = getCurrent())
        os->reset();
    noteLatency();
    return true;
}

juce::dsp::Oversampling<float>* OversamplingControl::getCurrent() const noexcept
{
    // The array gives null for an index out of range, so before prepare() getFactor() falls back
    // to 1 and noteLatency() to 0.
    return oversamplers[currentIndex.load (std::memory_order_relaxed)];
}

int OversamplingControl::getFactor() const noexcept
{
    auto* os = getCurrent();
    return os != nullptr ? (int) os->getOversamplingFactor() : 1;
}

int OversamplingControl::getLatencySamples() const noexcept
{
    return latencySamples.load();
}

void OversamplingControl::noteLatency() noexcept
{
    auto* os = getCurrent();
    // The cast drops any fraction, so 3.6 becomes 3. Storing the value lets getLatencySamples()
    // answer without touching an oversampler.
    latencySamples = os != nullptr ? (int) os->getLatencyInSamples() : 0;
}

void OversamplingControl::resetAll() noexcept
{
    // Clears the unselected oversamplers too, not just the one in use.
    for (auto* os : oversamplers)
        os->reset();
}
} // namespace zbd
