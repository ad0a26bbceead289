#include <gtest/gtest.h>
#include "host/ForwardedAutomation.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

// Its own namespace: the host tests compile in batches, and their helpers share names.
namespace kz_forwarded_automation_host_test
{

// A DAW's export of a session that automates the pedal's Volume, Tone and Sustain, through the
// built bundle: faster than real time, the host hands each value to the process call of its block,
// and whenever the plug-in's message thread comes round (never during the render, or at its own
// pace) the render is the same, sample for sample, as one where the plug-in had taken each value
// before its block.
namespace
{
/** How far one render is from another: what share of samples is equal, the difference's level
    against the reference's in dB, and the largest difference. */
struct Difference
{
    double equalShare = 0.0, levelDb = -400.0;
    float largest = 0.0f;

    juce::String describe() const
    {
        return juce::String (100.0 * equalShare, 1) + " % of samples equal, difference at " + juce::String (levelDb, 1)
               + " dB, largest " + juce::String (largest, 4);
    }
};

Difference differenceOf (const std::vector<float>& rendered, const std::vector<float>& reference)
{
    Difference d;
    if (rendered.size() != reference.size() || reference.empty())
        return { 0.0, 0.0, 1.0f };

    std::size_t equal = 0;
    double differenceEnergy = 0.0, referenceEnergy = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
    {
        const auto e = rendered[i] - reference[i];
        equal += e == 0.0f ? 1 : 0;
        differenceEnergy += (double) e * e;
        referenceEnergy += (double) reference[i] * reference[i];
        d.largest = juce::jmax (d.largest, std::abs (e));
    }
    d.equalShare = (double) equal / (double) reference.size();
    if (differenceEnergy > 0.0)
        d.levelDb = 10.0 * std::log10 (differenceEnergy / juce::jmax (referenceEnergy, 1.0e-30));
    return d;
}

/** Where the plug-in's message thread is while the host exports on a render thread of its own.
    With its editor open the plug-in runs its messages on the host's message thread (the test's),
    without it on a thread of its own. */
enum class MessageThread
{
    /** The host's, held for the whole render: nothing the plug-in posts runs between blocks. */
    heldByTheHost,
    /** The host's, running its loop meanwhile at its own pace against the render's. */
    runningInTheHost,
    /** The plug-in's own, running meanwhile at its own pace. */
    thePlugInsOwn
};

std::vector<float> exportOnRenderThread (juce::AudioPluginInstance& plugin, int blockSize, MessageThread messageThread)
{
    // The render thread exists before the editor opens: the plug-in's own message thread ends
    // then, and a thread started after it could get its id (the plug-in tells its message thread
    // by id, and would take such a thread for it until its poll has run on the host's).
    std::vector<float> rendered;
    std::atomic<bool> go { false }, done { false };
    std::thread render ([&]
    {
        kztest::spinUntil ([&] { return go.load(); });
        rendered = kztest::renderForwardedAutomation (plugin, blockSize, kztest::HostHandOver::inTheProcessCall);
        done.store (true);
    });

    std::unique_ptr<kztest::HostWindow> window;
    if (messageThread != MessageThread::thePlugInsOwn)
    {
        window = std::make_unique<kztest::HostWindow> (plugin);
        EXPECT_TRUE (kztest::runMessageLoopUntilReady ([&] { return window->editor != nullptr && window->editor->getWidth() > 0
                                                                    && window->window.isShowing(); }));
        kztest::dispatchPendingMessages();
    }

    go.store (true);
    if (messageThread == MessageThread::runningInTheHost)
    {
        EXPECT_TRUE (kztest::runMessageLoopUntilReady ([&] { return done.load(); }, 120000));
    }
    render.join();

    if (window != nullptr)
    {
        window->close();
        kztest::dispatchPendingMessages();
    }
    return rendered;
}
} // namespace

// Per block size, each render from an instance of its own: the reference takes every value
// through the host's controls before its block; two exports with the plug-in's message thread
// held, and two with it running, must equal it. A value that reached its node only through the
// message thread would be heard late, or never while the thread is held.
TEST (Vst3HostForwardedAutomation, ExportsOfAutomatedForwardedControlsAreEqualAndHearEachValueInItsBlock)
{
    kztest::RestartFromAnotherThreadFilter filter; // a preset's oversampling reports a latency

    for (const int blockSize : { 32, 512, 2048 })
    {
        SCOPED_TRACE ("blocks of " + juce::String (blockSize));

        auto referenceInstance = kztest::loadForForwardedAutomation (blockSize);
        ASSERT_NE (referenceInstance, nullptr);
        const auto reference = kztest::renderForwardedAutomation (*referenceInstance, blockSize,
                                                                  kztest::HostHandOver::beforeTheBlockOnTheMessageThread);
        referenceInstance.reset();

        // Proof that the automation is heard: the same render without it differs widely.
        {
            auto still = kztest::loadForForwardedAutomation (blockSize);
            ASSERT_NE (still, nullptr);
            std::vector<float> unautomated;
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            for (juce::int64 start = 0; start < kztest::forwardedAutomationSamples; start += blockSize)
            {
                kztest::fillForwardedSource (block, start);
                still->processBlock (block, midi);
                unautomated.insert (unautomated.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            }
            unautomated.resize (reference.size());
            const auto d = differenceOf (unautomated, reference);
            EXPECT_GT (d.levelDb, -20.0) << "without automation: " << d.describe();
        }

        struct Export
        {
            const char* name;
            MessageThread messageThread;
        };
        const Export exports[] {
            { "first export, message thread held", MessageThread::heldByTheHost },
            { "second export, message thread held", MessageThread::heldByTheHost },
            { "export, the host's message thread running", MessageThread::runningInTheHost },
            { "export, the plug-in's own message thread running", MessageThread::thePlugInsOwn },
        };

        std::vector<float> first;
        for (const auto& e : exports)
        {
            auto plugin = kztest::loadForForwardedAutomation (blockSize);
            ASSERT_NE (plugin, nullptr);
            const auto rendered = exportOnRenderThread (*plugin, blockSize, e.messageThread);
            const auto d = differenceOf (rendered, reference);
            std::cout << "[ blocks of " << blockSize << ", " << e.name << " ] against the reference: " << d.describe();
            if (first.empty())
                first = rendered;
            else
                std::cout << "; against the first export: " << differenceOf (rendered, first).describe();
            std::cout << std::endl;
            EXPECT_EQ (d.equalShare, 1.0) << e.name << ": " << d.describe();

            plugin->releaseResources();
            plugin.reset();
            kztest::dispatchPendingMessages();
        }
    }
}
} // namespace kz_forwarded_automation_host_test
