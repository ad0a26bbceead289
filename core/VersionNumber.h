#pragma once

namespace cmn
{
/** Version of a state or preset: major.minor.build, 1.0.0 by default. */
struct VersionNumber
{
    int major = 1, minor = 0, build = 0;

    bool operator== (const VersionNumber& other) const noexcept
    {
        return major == other.major && minor == other.minor && build == other.build;
    }
    bool operator!= (const VersionNumber& other) const noexcept { return ! operator== (other); }
};
} // namespace cmn
