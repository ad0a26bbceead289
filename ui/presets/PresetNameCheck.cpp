/*
 * Tests the name before the category and returns the first problem found as a ready sentence, so
 * an empty result means that both passed.
 */
#include "ui/presets/PresetNameCheck.h"

namespace zbd
{
static juce::String checkPathComponent (const juce::String& text, const juce::String& what)
{
    if (text.containsAnyOf ("/\\"))
        return what + " must not contain \"/\" or \"\\\"";

    if (text == "." || text == "..")
        return what + " must not be \".\" or \"..\"";

    for (auto c : text)
        if (c < 32 || c == 127)
            return what + " must not contain control characters";

    return {};
}

juce::String checkPresetNameAndCategory (const juce::String& name, const juce::String& category)
{
    if (name.isEmpty())
        return "Preset name must not be empty";

    if (auto problem = checkPathComponent (name, "Preset name"); problem.isNotEmpty())
        return problem;

    if (category.isNotEmpty() && category.trim().isEmpty())
        return "Preset category must not be only blanks";

    // An empty category falls through all the tests of checkPathComponent and so gives the empty,
    // accepting result.
    return checkPathComponent (category, "Preset category");
}
} // namespace zbd
