#pragma once

#include "core/VersionNumber.h"
#include <juce_core/juce_core.h>
#include <memory>

namespace kvb
{
/** One stored state of the effect graph with its name and place in the preset list.
    A record without state is invalid: it is never listed and never loaded. */
class Preset
{
public:
    /** An empty record: no state, version 1.0.0, empty extra info. */
    Preset();

    /** A record made from parts; the state is deep-copied and the uid generated from the
        fields. */
    Preset (const juce::String& name, const juce::String& vendor, const juce::XmlElement* state,
            const juce::String& category, const juce::File& file);

    /** Copies uid, name, vendor, category, version, state and file; the copy's extra info
        is empty. */
    Preset (const Preset& other);
    Preset (Preset&&) noexcept = default;
    Preset& operator= (Preset&&) noexcept = default;
    Preset& operator= (const Preset&) = delete;
    ~Preset();

    /** A record made from this one's parts that keeps this one's uid (A/B snapshots). */
    Preset clone() const;

    /** Reads a preset file (blob or plain XML text); the record keeps the file's path. A file
        that cannot be read, parsed or is not ours gives a record without state. */
    static Preset loadFromFile (const juce::File& file);

    /** Reads a preset held in memory (factory presets), whatever product it names. */
    static Preset loadFromMemory (const void* data, size_t numBytes);

    /** A new record filled from a "Preset" element that must name this product. */
    static std::unique_ptr<Preset> fromXml (const juce::XmlElement* element);

    /** Fills the record from a "Preset" element; reading stops at the first missing field. */
    void readXml (const juce::XmlElement* element, bool requirePlugin);

    /** The "Preset" element of this record, or null when it has no state. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Writes the preset file through a temporary file that then replaces the target; the
        old file stays as it was when anything fails. Returns false when nothing was written. */
    bool writeToFile (const juce::File& target);

    /** The uid derived from name, vendor, category and file, as "{8-4-4-4-12}" hex digits. */
    juce::String getGeneratedUid() const;

    /** Same name, vendor, category, version, state and extra info; uid and file not compared. */
    bool operator== (const Preset& other) const;
    bool operator!= (const Preset& other) const { return ! operator== (other); }

    bool hasState() const noexcept { return state != nullptr; }
    const juce::XmlElement* getState() const noexcept { return state.get(); }
    void setState (std::unique_ptr<juce::XmlElement> newState) { state = std::move (newState); }
    const juce::XmlElement& getExtraInfo() const noexcept { return *extraInfo; }

    /** Value of the "plugin" attribute that marks this product's presets and states. */
    static constexpr const char* pluginName = "Korvane-Zembrik";

    /** Files larger than this are not presets of ours and are not read. */
    static constexpr juce::int64 maxFileSize = 64 * 1024 * 1024;

    std::unique_ptr<juce::XmlElement> extraInfo;
    juce::String uid, name, vendor, category;
    cmn::VersionNumber version;
    std::unique_ptr<juce::XmlElement> state;
    juce::File file;

private:
    void readText (const juce::String& text, bool requirePlugin);

    JUCE_LEAK_DETECTOR (Preset)
};
} // namespace kvb
