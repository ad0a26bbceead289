/*
 * Encrypts a text in place and decrypts it with the same and with another key, checking that only
 * the same key restores it.
 */
#include <gtest/gtest.h>

#include "online/StringEncryptor.h"

TEST (StringEncryptor, RoundTripsTextWithTheSameKeyOnly)
{
    const juce::String key ("a key of the caller's");
    const auto text = juce::String::fromUTF8 ("Korvane-Zembrik 1.0.0 \xc3\xa9");
    const juce::MemoryBlock plain (text.toRawUTF8(), text.getNumBytesAsUTF8());
    auto block = plain;

    cmn::StringEncryptor cipher (key.toRawUTF8(), (int) key.getNumBytesAsUTF8());
    cipher.encrypt (block);
    EXPECT_EQ (block.getSize() % 8, 0u);
    // Compares just the first plain.getSize() bytes, since padding makes the block longer and a
    // difference in size alone would pass.
    EXPECT_NE (juce::MemoryBlock (block.getData(), plain.getSize()), plain);

    // Another key does not give the text back (its padding check usually fails first).
    cmn::StringEncryptor wrongKey ("another key", 11);
    auto copy = block;
    const auto size = wrongKey.decrypt (copy.getData(), copy.getSize());
    EXPECT_TRUE (size < 0 || juce::MemoryBlock (copy.getData(), (size_t) size) != plain);

    cmn::StringEncryptor sameKey (key.toRawUTF8(), (int) key.getNumBytesAsUTF8());
    // Decrypting the block itself also cuts it back to the text's length.
    sameKey.decrypt (block);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) block.getData(), (int) block.getSize()), text);
}
