// A host deletes the processor on a thread of its own, at any moment, while the message thread
// runs its loop (a plug-in whose editor is not open): whatever work the processor left for the
// message thread is dropped, or waited for while it runs, before anything it uses goes. Under
// AddressSanitizer and ThreadSanitizer (tools/run-sanitizers.sh) a use of what the deletion freed
// fails these tests; without them most such faults crash the test binary.
#include <gtest/gtest.h>
#include "core/DeferredAction.h"
#include "core/ParamIds.h"
#include "core/ZembrikProcessor.h"
#include "effects/BigMuffDrive.h"
#include "effects/EffectsChain.h"
#include "support/MessagePump.h"

#include <atomic>
#include <thread>

namespace
{
void playBlocks (ZembrikProcessor& processor, int numBlocks, int blockSize = 256)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < numBlocks; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < blockSize; ++s)
                block.setSample (ch, s, 0.3f * std::sin (0.03f * (float) (i * blockSize + s)));
        processor.processBlock (block, midi);
    }
}

void turn (juce::AudioProcessorParameter& parameter)
{
    parameter.setValueNotifyingHost (parameter.getValue() < 0.5f ? 0.8f : 0.2f);
}

/** Turns the oversampling factor and plays until a block has switched to it. */
bool switchFactor (ZembrikProcessor& processor)
{
    auto& stage = processor.getEffectsChain().getStage();
    const auto before = stage.getOversamplingFactor();
    auto* factor = processor.getParameterTree().getParameter (cmn::ParamIds::osFactor);
    factor->setValueNotifyingHost (factor->convertTo0to1 (before == 2 ? 3.0f : 1.0f));
    for (int i = 0; i < 200 && stage.getOversamplingFactor() == before; ++i)
        playBlocks (processor, 1);
    return stage.getOversamplingFactor() != before;
}

//==============================================================================
/** A seam in the deletion: the processor tells its listeners of its parameters' new names when
    its forwarded controls let go of their nodes, after the processor's work was ended and before
    its parameter trees and its graph go. There the deleting thread lets a held message thread go
    and waits until it has served everything raised so far (a marker made after the processor is
    served after the processor's own pieces): work that was not ended runs meanwhile, on a
    half-deleted processor. The marker then keeps the message thread until the deletion is over:
    the parameter trees' framework timers, which nothing can wait for, are not under test here.
    While a held rest capture still runs, the seam lets the deletion go on at once, to show it. */
struct DeletionWindow : juce::AudioProcessorListener
{
    explicit DeletionWindow (const std::atomic<bool>& captureRunning) : capturing (captureRunning) {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
    {
        if (deleter.load() != juce::Thread::getCurrentThreadId() || reached.exchange (true) || capturing.load())
            return;
        marker->request();
        inWindow = true;
        kztest::spinUntil ([this] { return markerServed.load(); });
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    /** Made on the host's thread once the processor exists. */
    void makeMarker()
    {
        marker = std::make_unique<kvb::DeferredAction> (1, [this]
        {
            markerServed = true;
            kztest::spinUntil ([this] { return deleted.load(); });
        });
    }

    const std::atomic<bool>& capturing;
    std::atomic<juce::Thread::ThreadID> deleter { nullptr };
    std::atomic<bool> reached { false }, inWindow { false }, markerServed { false }, deleted { false };
    std::unique_ptr<kvb::DeferredAction> marker;
};

/** Holds the message thread in a message of its own until the condition holds. */
void holdMessageThreadUntil (std::function<bool()> condition, std::atomic<bool>& holding)
{
    juce::MessageManager::callAsync ([condition = std::move (condition), &holding]
    {
        holding = true;
        kztest::spinUntil (condition);
        holding = false;
    });
    kztest::spinUntil ([&holding] { return holding.load(); });
}

/** A fuzz drive whose rest capture, once armed, holds the message thread inside the rest refresh
    until the deletion has begun, and then while the deletion goes on (a grace it takes at most
    when it does not wait), noting when the node goes during the capture. */
struct HeldDrive : zbd::BigMuffDrive
{
    struct Probe
    {
        std::atomic<bool> armed { false }, capturing { false }, deleting { false }, destroyed { false }, destroyedWhileCapturing { false };
    };

    HeldDrive (juce::UndoManager* um, Probe& p) : zbd::BigMuffDrive (um), probe (p) {}

    ~HeldDrive() override
    {
        if (probe.capturing.load())
            probe.destroyedWhileCapturing = true;
        probe.destroyed = true;
    }

    void captureRest (int slot, double sampleRate, int maxBlockSize) override
    {
        auto& p = probe; // the node may be gone when the hold ends; the probe is the test's
        if (p.armed.exchange (false))
        {
            p.capturing = true;
            kztest::spinUntil ([&p] { return p.deleting.load(); });
            const auto end = juce::Time::getMillisecondCounterHiRes() + 300.0;
            kztest::spinUntil ([&p, end] { return p.destroyed.load() || juce::Time::getMillisecondCounterHiRes() > end; });
            p.capturing = false;
            if (p.destroyed.load())
                return;
        }
        zbd::BigMuffDrive::captureRest (slot, sampleRate, maxBlockSize);
    }

    Probe& probe;
};

/** Runs the host's thread to its end while the message thread serves its loop. */
void runHost (std::function<void()> hostWork)
{
    std::atomic<bool> done { false };
    const kztest::Awaited hostDone ([&] { return done.load(); });
    std::thread host ([&]
    {
        hostWork();
        done = true;
    });
    EXPECT_TRUE (hostDone.runMessageLoopUntilTrue (60000));
    host.join();
}
} // namespace

// Each kind of work held at its worst moment through seams, a few rounds each.
TEST (ProcessorDeletionThreads, WorkLeftForTheMessageThreadNeverOutlivesWhatItUses)
{
    struct Case
    {
        const char* what;
        std::function<void (ZembrikProcessor&, DeletionWindow&, HeldDrive::Probe&, std::atomic<bool>& holding)> beforeDeleting;
    };

    const Case cases[] = {
        // The stage's report runs once the reporter is gone: the graph's work must end first.
        // Guards the processor's cancelPendingWork at the start of its destructors.
        { "a latency report pending after a factor switch", [] (ZembrikProcessor& p, DeletionWindow& window, HeldDrive::Probe&, std::atomic<bool>& holding)
          {
              holdMessageThreadUntil ([&window] { return window.inWindow.load(); }, holding);
              ASSERT_TRUE (switchFactor (p));
          } },
        // The refresh keeps the drive's rests on the message thread while the host deletes:
        // the deletion must wait for it before the nodes go. Guards the cancel's wait for an
        // update already running on another thread (FlaggedAsyncUpdater's endDeliveries); any of
        // the processor, the chain and the rest keeper may be the one that cancels.
        { "a rest refresh under way", [] (ZembrikProcessor& p, DeletionWindow&, HeldDrive::Probe& probe, std::atomic<bool>& holding)
          {
              // The node joins on the message thread, as an edit does; its rests are kept there.
              std::atomic<bool> added { false };
              juce::MessageManager::callAsync ([&p, &probe, &added]
              {
                  p.getEffectsChain().addEffect (std::make_unique<HeldDrive> (&p.getUndoManager(), probe));
                  added = true;
              });
              ASSERT_TRUE (kztest::spinUntil ([&added] { return added.load(); }));
              playBlocks (p, 4);
              probe.armed = true;
              juce::AudioProcessorParameter* smoothing = nullptr;
              for (auto* node : p.getEffectsChain().getEffects())
                  if (dynamic_cast<HeldDrive*> (node) != nullptr)
                      smoothing = node->getParameters().getParameter (zbd::BigMuffDrive::smoothingId);
              ASSERT_NE (smoothing, nullptr);
              turn (*smoothing);
              ASSERT_TRUE (kztest::spinUntil ([&probe] { return probe.capturing.load(); }));
              (void) holding;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (int round = 0; round < 4; ++round)
        {
            HeldDrive::Probe probe;
            DeletionWindow window (probe.capturing);
            std::atomic<bool> holding { false };
            runHost ([&]
            {
                auto processor = std::make_unique<ZembrikProcessor>();
                processor->prepareToPlay (48000.0, 256);
                playBlocks (*processor, 8);
                window.makeMarker();
                processor->addListener (&window);
                c.beforeDeleting (*processor, window, probe, holding);

                window.deleter = juce::Thread::getCurrentThreadId();
                probe.deleting = true;
                processor.reset();
                window.deleted = true;
            });
            EXPECT_TRUE (window.reached.load()) << "the seam in the deletion was not reached";
            EXPECT_FALSE (probe.destroyedWhileCapturing.load()) << "a node went while its rests were being kept";
            EXPECT_TRUE (kztest::runMessageLoopUntilReady ([&holding] { return ! holding.load(); }));
            kztest::runMessageLoopPastTimers (10);
        }
    }
}
