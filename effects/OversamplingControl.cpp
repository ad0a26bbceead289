#include "effects/OversamplingControl.h"

namespace zbd
{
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
} // namespace zbd
