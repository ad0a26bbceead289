#include "core/VersionNumber.h"

namespace cmn
{
juce::String VersionNumber::toString() const
{
    return juce::String (major) + "." + juce::String (minor) + "." + juce::String (build);
}

VersionNumber VersionNumber::fromString (const juce::String& text)
{
    // Each piece counts by its first run of digits only, so a suffix such as "-rc2" never
    // adds digits to the number and a prefix such as "v" is skipped.
    juce::StringArray pieces;
    pieces.addTokens (text, ".", {});

    auto readPiece = [&pieces] (int index)
    {
        if (index >= pieces.size())
            return 0;

        const auto& piece = pieces.getReference (index);
        const auto firstDigit = piece.indexOfAnyOf ("0123456789");
        if (firstDigit < 0)
            return 0;

        const auto digits = piece.substring (firstDigit).initialSectionContainingOnly ("0123456789");
        return digits.substring (0, 9).getIntValue();
    };

    VersionNumber v;
    v.major = readPiece (0);
    v.minor = readPiece (1);
    v.build = readPiece (2);
    return v;
}
} // namespace cmn
