#pragma once

#include <juce_cryptography/juce_cryptography.h>

namespace cmn
{
/** The framework's Blowfish cipher under the maker's name; the key is the caller's. */
class StringEncryptor : public juce::BlowFish
{
public:
    using juce::BlowFish::BlowFish;
};
} // namespace cmn
