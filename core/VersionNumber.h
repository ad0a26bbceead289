#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** Major, minor and build numbers of a state or preset format, written "1.2.3". */
struct VersionNumber
{
    int major = 1;
    int minor = 0;
    int build = 0;

    /** The three numbers in decimal, joined by ".". */
    juce::String toString() const;

    /** Reads up to three dot-separated numbers from the leading digits of each piece, so
        "1.2.3-rc2" reads as 1.2.3; missing or digitless pieces read as 0. */
    static VersionNumber fromString (const juce::String& text);

    bool operator== (const VersionNumber& other) const noexcept
    {
        return major == other.major && minor == other.minor && build == other.build;
    }
    bool operator!= (const VersionNumber& other) const noexcept { return ! operator== (other); }
};
} // namespace cmn
