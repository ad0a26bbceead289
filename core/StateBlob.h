#pragma once

#include <juce_core/juce_core.h>

namespace kvb
{
/** Appends the "KVPB" blob of an element to a block: the magic, a 16-bit format version
    (1), the 32-bit byte length of the element's XML text, then one zlib stream of that
    text. All integers little-endian. Plug-in state and preset files share this form. */
void writeStateBlob (const juce::XmlElement& element, juce::MemoryBlock& destination);

/** The XML text held by a blob, or the bytes themselves read as text when they are not a
    blob. A blob that cannot be read (stated length beyond what its data can hold, a
    truncated or corrupt stream) gives empty text, which parses as nothing. */
juce::String readStateText (const void* data, size_t numBytes);

/** Parses state or preset text. Text holding a processing instruction other than the
    leading XML declaration is refused: the framework's parser never returns on one that is
    followed by text inside an element, and our writer never makes one. */
std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text);

namespace StateBlob
{
    /** Size of the header before the compressed text. */
    inline constexpr size_t headerSize = 10;

    /** Texts longer than this are refused when reading, whatever the header says. */
    inline constexpr size_t maxTextLength = 64 * 1024 * 1024;
} // namespace StateBlob
} // namespace kvb
