#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** The product's identity with its version split into three numbers. The version text is
    split at every "," and ".", tokens are trimmed and empty ones dropped; major, minor and
    build are the integer values of the first three tokens (0 for a missing one). */
class PluginVersion
{
public:
    explicit PluginVersion (const juce::String& versionText);
    virtual ~PluginVersion() = default;

    /** The running product's version, "1.0.0". */
    static const char* const currentVersionText;

    juce::String makerName { "Korvane" };
    juce::String productName { "Zembrik" };
    juce::String productDisplayName { "Zembrik" };
    juce::String legalNotice;
    juce::String productTitle { "Zembrik" };
    juce::String versionText;
    int major = 0;
    int minor = 0;
    int build = 0;
    juce::String extra;

    /** Compares (major, minor, build) lexicographically. */
    bool isNewerThan (int otherMajor, int otherMinor, int otherBuild) const noexcept;
};
} // namespace cmn
