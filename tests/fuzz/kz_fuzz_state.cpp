// Feeds arbitrary bytes to the processor's state restore: blobs, plain text, damaged data.
#include "FuzzEnvironment.h"
#include "core/ZembrikProcessor.h"
#include "core/StateBlob.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kzfuzz::initialiseOnce();
    auto* processor = &kzfuzz::reused<ZembrikProcessor>(); // restores pile up as in a host

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    processor->setStateInformation (data, (int) size);

    // Whatever came in, the state can still be written and read back.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    if (kvb::readStateText (saved.getData(), saved.getSize()).isEmpty())
        __builtin_trap();
    return 0;
}
