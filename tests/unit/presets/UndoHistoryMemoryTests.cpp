#include <gtest/gtest.h>
#include "core/ZembrikProcessor.h"
#include "core/ProductPresetManager.h"
#include "effects/BigMuffDrive.h"
#include "effects/EffectsChain.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "unit/presets/DriveParameter.h"
#include "support/SanitizedRuntime.h"

#include <cmath>
#include <functional>
#include <iostream>
#include <malloc.h>

#if KZ_SANITIZED_RUNTIME
// Every sanitizer's allocator counts its live bytes; GCC ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
/** The bytes the program holds on the heap now, the framework's and the C library's blocks too. */
size_t liveHeapBytes()
{
   #if KZ_SANITIZED_RUNTIME
    return __sanitizer_get_current_allocated_bytes();
   #else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
   #endif
}
} // namespace

// Every preset step and A/B switch stays in the undo history with the nodes it took out, but
// those keep none of their processing storage there (the fuzz nodes' is sized for the host's block
// at the highest oversampling factor: close to 2 MB a change at 2048 samples). What the history
// still holds of a change is the nodes themselves (their parameters and trees) and the preset
// states: 55 to 70 KB. A thousand steps or switches at 2048-sample blocks hold under 100 KB a
// change more than ten, and Undo still reaches back over all of them.
TEST (UndoHistoryMemory, NodesTheUndoHistoryHoldsKeepNoProcessingStorage)
{
    constexpr size_t boundPerChange = 100 * 1024;
    // The bound is a change's: under a sanitizer's slower heap a hundred changes past the ten
    // show it as well as a thousand.
    constexpr int lastChange = KZ_SANITIZED_RUNTIME ? 110 : 1000;
    struct Road
    {
        const char* what;
        std::function<void (zbd::PresetManager&, ZembrikProcessor&)> setUp, change;
    };
    const Road roads[] = {
        { "preset steps",
          [] (zbd::PresetManager& manager, ZembrikProcessor& processor)
          {
              // A second preset that plays another sound: every step rebuilds the graph.
              kztest::setDriveParameter (processor, zbd::BigMuffDrive::sustainId, 1.0f);
              kztest::setDriveParameter (processor, zbd::BigMuffDrive::numStagesId, 3.0f);
              ASSERT_TRUE (manager.saveUserPreset ("Fuzz Wall", "Leads"));
          },
          [] (zbd::PresetManager& manager, ZembrikProcessor&) { manager.selectAdjacentPreset (true); } },
        { "A/B switches",
          [] (zbd::PresetManager& manager, ZembrikProcessor& processor)
          {
              manager.switchABStates(); // B starts as a copy of A, and then gets its own sound
              kztest::setDriveParameter (processor, zbd::BigMuffDrive::sustainId, 0.1f);
          },
          [] (zbd::PresetManager& manager, ZembrikProcessor&) { manager.switchABStates(); } },
    };

    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.what);
        ZembrikProcessor processor;
        processor.prepareToPlay (48000.0, 2048);
        auto& manager = static_cast<zbd::PresetManager&> (*processor.getPresetManager());
        road.setUp (manager, processor);
        ASSERT_FALSE (HasFatalFailure());

        const auto changeAndSettle = [&]
        {
            road.change (manager, processor);
            ASSERT_TRUE (kztest::dispatchPendingMessages());
        };
        for (int i = 0; i < 10; ++i)
            changeAndSettle();
        const auto afterTen = liveHeapBytes();

        // Stopped once past the bound: kept whole, the nodes of a thousand changes hold a gigabyte.
        const auto grownSince = [&] { const auto now = liveHeapBytes(); return now > afterTen ? now - afterTen : 0; };
        size_t grown = 0;
        int made = 10;
        while (made < lastChange && grown <= boundPerChange * (size_t) (made - 10))
        {
            changeAndSettle();
            if (++made % 50 == 0)
                grown = grownSince();
        }
        grown = grownSince();
        std::cout << road.what << ": " << (double) grown / (1024.0 * 1024.0) << " MB more after " << made << " changes than after 10, "
                  << (double) grown / (1024.0 * (made - 10)) << " KB a change" << std::endl;
        EXPECT_LT (grown, boundPerChange * (size_t) (made - 10)) << "after " << made << " changes";
        EXPECT_GE (processor.getUndoManager().getUndoDescriptions().size(), made) << "the undo history let changes go";

        // The nodes Undo brings back were prepared for their return: a block allocates nothing.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (processor.getUndoManager().undo());
        juce::AudioBuffer<float> block (2, 2048);
        juce::MidiBuffer midi;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2048; ++i)
                block.setSample (ch, i, 0.25f * std::sin ((float) i * 0.05f));
        const kztest::AllocationCounter allocations;
        processor.processBlock (block, midi);
        EXPECT_EQ (allocations.count(), 0u) << "allocations in the block after the undo";
    }
}
