#include <gtest/gtest.h>
#include "host/ForwardedAutomation.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>

// Its own namespace: the host tests compile in batches, and their helpers share names.
namespace kz_offline_render_host_test
{

// A DAW's offline export of one session, made again and again with one instance: the host goes to
// the session's start, sets non-realtime, prepares and runs the blocks back to back on a thread of
// its own, while the plug-in's message thread (the host's, with the editor open) runs whenever it
// happens to: before the prepare, between it and the first block, between blocks, or not at all.
// Each export must equal the first, sample for sample, whatever played before it.
namespace
{
/** Runs the host's process calls on a thread of its own, one at a time, while the calling
    (message) thread waits without running its loop: what runs between two blocks is only what
    the test lets run. Exists before the editor opens (see ForwardedAutomationHostTest). */
class RenderThread
{
public:
    RenderThread()
        : thread ([this]
                  {
                      std::unique_lock<std::mutex> lock (mutex);
                      for (int served = 0;; )
                      {
                          // Asleep between calls: on two busy cores a spinning thread takes the
                          // time the message thread and the other tests need.
                          wake.wait (lock, [&] { return quit || requested != served; });
                          if (quit)
                              return;
                          lock.unlock();
                          job();
                          lock.lock();
                          done = ++served;
                          wake.notify_all();
                      }
                  })
    {
    }

    ~RenderThread()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    /** Runs the call on the render thread and returns once it has. */
    bool run (std::function<void()> call)
    {
        std::unique_lock<std::mutex> lock (mutex);
        job = std::move (call);
        const auto number = ++requested;
        wake.notify_all();
        return wake.wait_for (lock, std::chrono::milliseconds (kztest::waitTimeoutMs), [&] { return done == number; });
    }

private:
    std::function<void()> job;
    std::mutex mutex;
    std::condition_variable wake;
    int requested = 0, done = 0;
    bool quit = false;
    std::thread thread; // last: it starts on the members above
};

/** A point of a session's automation: from the block that holds this time on, the host control
    with this name has this value. */
struct Point
{
    double seconds;
    const char* control;
    float value;
};

/** A session: the controls' values where the export starts, and what moves during it. */
struct Session
{
    const char* name;
    std::vector<Point> start, automation;
};

const std::vector<Session>& sessions()
{
    static const std::vector<Session> list {
        { "Volume automated", { { 0.0, "Volume", 0.5f } },
          { { 0.05, "Volume", 0.2f }, { 0.21, "Volume", 0.85f }, { 0.42, "Volume", 0.35f }, { 0.61, "Volume", 0.65f },
            { 0.83, "Volume", 0.45f } } },
        { "Out Gain automated", { { 0.0, "Out Gain", 0.8f } },
          { { 0.05, "Out Gain", 0.5f }, { 0.21, "Out Gain", 0.95f }, { 0.42, "Out Gain", 0.6f }, { 0.61, "Out Gain", 0.9f },
            { 0.83, "Out Gain", 0.7f } } },
        { "Tone and Sustain automated", { { 0.0, "Tone", 0.5f }, { 0.0, "Sustain", 0.5f } },
          { { 0.05, "Tone", 0.9f }, { 0.21, "Sustain", 0.15f }, { 0.42, "Tone", 0.1f }, { 0.61, "Sustain", 0.8f },
            { 0.83, "Tone", 0.6f } } },
        { "Volume set, nothing automated", { { 0.0, "Volume", 0.3f } }, {} },
        { "Out Gain automated, rendered at 2x oversampling",
          { { 0.0, "Same settings for rendering", 0.0f }, { 0.0, "Rendering OS Factor", 0.25f }, { 0.0, "Out Gain", 0.8f } },
          { { 0.05, "Out Gain", 0.5f }, { 0.21, "Out Gain", 0.95f }, { 0.42, "Out Gain", 0.6f } } },
    };
    return list;
}

/** When the plug-in's message thread runs from the host's locate to the end of an export: the
    host hands the start values to the plug-in's controller there, and the blocks' work posted
    to that thread runs there. */
struct Pump
{
    const char* name;
    bool beforeThePrepare, beforeTheFirstBlock;
    enum class During { never, afterEveryBlock, atRandomBlocks } during;
};

const Pump pumps[] {
    { "held throughout", false, false, Pump::During::never },
    { "before the prepare only", true, false, Pump::During::never },
    { "between the prepare and the first block only", false, true, Pump::During::never },
    { "after every block", false, false, Pump::During::afterEveryBlock },
    { "before the prepare and at random blocks", true, false, Pump::During::atRandomBlocks },
    { "everywhere", true, true, Pump::During::afterEveryBlock },
};

constexpr int renderSamples = 48000;

std::vector<float> exportSession (juce::AudioPluginInstance& plugin, RenderThread& render, int blockSize,
                                  const Session& session, const Pump& pump, std::mt19937& random)
{
    const auto runLoop = [&] (int ms)
    {
        if (ms <= 0)
            kztest::dispatchPendingMessages();
        else
            kztest::runMessageLoopFor (ms);
    };

    // The session plays with its transport stopped, in real time.
    {
        kztest::RollingPlayHead stopped;
        stopped.stopped = true;
        plugin.setPlayHead (&stopped);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < 8; ++i)
        {
            render.run ([&] { kztest::fillForwardedSource (block, i * blockSize); plugin.processBlock (block, midi); });
            runLoop (2);
        }
        plugin.setPlayHead (nullptr);
    }

    // The host goes to the start on a thread of its own: the controls take their values there,
    // handed to the plug-in's controller on the message thread and to its processor with the next
    // process call, whichever comes first.
    render.run ([&]
    {
        for (const auto& p : session.start)
            if (auto* parameter = kztest::findParameter (plugin, p.control))
                parameter->setValue (p.value);
    });
    if (pump.beforeThePrepare)
        kztest::runMessageLoopPastTimers (20);

    plugin.releaseResources();
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (kztest::forwardedAutomationRate, blockSize);
    if (pump.beforeTheFirstBlock)
        kztest::runMessageLoopPastTimers (20);

    std::vector<std::pair<const Point*, juce::AudioProcessorParameter*>> points;
    for (const auto& p : session.automation)
        points.emplace_back (&p, kztest::findParameter (plugin, p.control));

    kztest::RollingPlayHead head;
    plugin.setPlayHead (&head);
    std::vector<float> rendered;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 start = 0; start < renderSamples; start += blockSize)
    {
        render.run ([&]
        {
            for (const auto& [point, parameter] : points)
            {
                const auto at = (juce::int64) std::floor (point->seconds * kztest::forwardedAutomationRate);
                if (at >= start && at < start + blockSize)
                    parameter->setValue (point->value);
            }
            kztest::fillForwardedSource (block, start);
            head.position = start;
            plugin.processBlock (block, midi);
        });
        const auto* out = block.getReadPointer (0);
        rendered.insert (rendered.end(), out, out + juce::jmin ((juce::int64) blockSize, renderSamples - start));

        if (pump.during == Pump::During::afterEveryBlock)
            runLoop (1);
        else if (pump.during == Pump::During::atRandomBlocks && std::uniform_int_distribution<int> (0, 15) (random) == 0)
            runLoop (std::uniform_int_distribution<int> (0, 30) (random));
    }
    plugin.setPlayHead (nullptr);

    // Back to playing, as the session does between exports.
    plugin.releaseResources();
    plugin.setNonRealtime (false);
    plugin.prepareToPlay (kztest::forwardedAutomationRate, blockSize);
    kztest::runMessageLoopPastTimers (20);
    return rendered;
}

std::size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? a.size() : juce::jmin (a.size(), b.size());
}
} // namespace

TEST (Vst3HostOfflineRender, ExportsOfOneSessionAreEqualWheneverTheMessageThreadRunsBetweenBlocks)
{
    kztest::RestartFromAnotherThreadFilter filter; // a preset's oversampling reports a latency
    std::mt19937 random (56);
    constexpr int rounds = 2;

    for (const int blockSize : { 64, 512 })
        for (const auto& session : sessions())
        {
            SCOPED_TRACE (juce::String (session.name) + ", blocks of " + juce::String (blockSize));
            RenderThread render;
            auto plugin = kztest::loadForForwardedAutomation (blockSize);
            ASSERT_NE (plugin, nullptr);
            for (const auto* points : { &session.start, &session.automation })
                for (const auto& p : *points)
                    ASSERT_NE (kztest::findParameter (*plugin, p.control), nullptr) << p.control;
            kztest::HostWindow window (*plugin);
            ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return window.editor != nullptr && window.editor->getWidth() > 0
                                                                        && window.window.isShowing(); }));
            kztest::dispatchPendingMessages();

            std::vector<float> first;
            int differing = 0, total = 0;
            for (int round = 0; round < rounds; ++round)
                for (const auto& pump : pumps)
                {
                    const auto rendered = exportSession (*plugin, render, blockSize, session, pump, random);
                    if (first.empty())
                    {
                        first = rendered;
                        continue;
                    }
                    ++total;
                    const auto at = firstDifference (rendered, first);
                    if (at != first.size())
                    {
                        ++differing;
                        std::size_t equal = 0;
                        float largest = 0.0f;
                        for (std::size_t i = 0; i < first.size() && i < rendered.size(); ++i)
                        {
                            equal += rendered[i] == first[i] ? 1u : 0u;
                            largest = juce::jmax (largest, std::abs (first[i] - rendered[i]));
                        }
                        std::cout << "[ " << session.name << ", blocks of " << blockSize << " ] export " << total + 1
                                  << " (message thread: " << pump.name << ") differs from the first from sample " << at << " on: "
                                  << juce::String (100.0 * (double) equal / (double) first.size(), 1) << " % of samples equal, largest difference "
                                  << largest << std::endl;
                    }
                }
            std::cout << "[ " << session.name << ", blocks of " << blockSize << " ] " << differing << " of " << total
                      << " exports differ from the first" << std::endl;
            EXPECT_EQ (differing, 0);

            window.close();
            kztest::dispatchPendingMessages();
            plugin->releaseResources();
            plugin.reset();
            kztest::dispatchPendingMessages();
        }
}
} // namespace kz_offline_render_host_test
