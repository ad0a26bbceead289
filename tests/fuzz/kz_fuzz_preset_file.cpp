// Reads arbitrary bytes as a preset file and as factory preset data.
#include "FuzzEnvironment.h"
#include "core/Preset.h"
#include "core/StateBlob.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kzfuzz::initialiseOnce();
    static const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("kz_fuzz_" + juce::Uuid().toString())
                                       .withFileExtension (".zembrik_preset");

    file.replaceWithData (data, size);
    const auto fromFile = kvb::Preset::loadFromFile (file);
    const auto fromMemory = kvb::Preset::loadFromMemory (data, size);

    // A preset that reads also writes, and reads back the same.
    for (const auto* preset : { &fromFile, &fromMemory })
    {
        if (! preset->hasState())
            continue;

        const auto xml = preset->createXml();
        juce::MemoryBlock blob;
        kvb::writeStateBlob (*xml, blob);
        const auto back = kvb::Preset::loadFromMemory (blob.getData(), blob.getSize());
        if (! back.hasState() || back.uid != preset->uid || back.name != preset->name)
            __builtin_trap();
    }
    return 0;
}
