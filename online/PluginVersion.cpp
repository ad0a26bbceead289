/*
 * Splits a version text into three numbers and compares them in order of weight.
 */
#include "online/PluginVersion.h"
#include "core/AppAdapterImpl.h"

#include <tuple>

namespace cmn
{
const char* const PluginVersion::currentVersionText = "1.0.0";

PluginVersion::PluginVersion (const juce::String& text)
    : legalNotice (AppAdapterImpl::getInstance().getLegalNotice()), versionText (text)
{
    auto tokens = juce::StringArray::fromTokens (text, ",.", {});
    tokens.trim();
    tokens.removeEmptyStrings();

    // An index past the last token yields an empty string, hence 0: "2,1" becomes 2, 1, 0.
    major = tokens[0].getIntValue();
    minor = tokens[1].getIntValue();
    build = tokens[2].getIntValue();
}

bool PluginVersion::isNewerThan (int otherMajor, int otherMinor, int otherBuild) const noexcept
{
    // The first difference decides, so 1.2.0 is newer than 1.1.9; equal versions give false.
    return std::tie (major, minor, build) > std::tie (otherMajor, otherMinor, otherBuild);
}
} // namespace cmn
