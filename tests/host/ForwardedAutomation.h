#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "host/LoadedPlugin.h"
#include "support/MessagePump.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace kztest
{
/** A DAW's transport while it exports: rolling (unless stopped), at the position of the block it hands over. */
struct RollingPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (! stopped);
        info.setTimeInSamples (position);
        info.setBpm (120.0);
        return info;
    }

    juce::int64 position = 0;
    bool stopped = false;
};

/** One point of the host's automation of the pedal's forwarded controls: from the block that
    holds this time on, the control has this value. */
struct ForwardedPoint
{
    double seconds;
    const char* control;
    float value;
};

/** A second of automation from the default preset's values: each control moves several times,
    at times that fall inside blocks of every size; two controls move together in one block. */
inline const std::vector<ForwardedPoint>& forwardedAutomation()
{
    static const std::vector<ForwardedPoint> points {
        { 0.11, "Volume", 0.2f },  { 0.23, "Tone", 0.9f },   { 0.31, "Sustain", 0.15f },
        { 0.42, "Volume", 0.85f }, { 0.42, "Tone", 0.1f },   { 0.57, "Sustain", 0.8f },
        { 0.66, "Volume", 0.35f }, { 0.74, "Tone", 0.6f },   { 0.83, "Volume", 0.65f },
        { 0.91, "Sustain", 0.4f },
    };
    return points;
}

constexpr double forwardedAutomationRate = 48000.0;
constexpr int forwardedAutomationSamples = 48000;

/** The source that plays under the automation, locked to the transport: a low note with a
    high partial, so tone and drive both change what comes out. */
inline void fillForwardedSource (juce::AudioBuffer<float>& block, juce::int64 start)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const auto t = (double) (start + i) / forwardedAutomationRate;
            block.setSample (ch, i, (float) (0.2 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                                             + 0.05 * std::sin (juce::MathConstants<double>::twoPi * 1330.0 * t)));
        }
}

/** The built plug-in with its default preset restored, prepared afresh for the block size: two
    of them fed the same blocks give the same output. Null when that cannot be had. */
inline std::unique_ptr<juce::AudioPluginInstance> loadForForwardedAutomation (int blockSize)
{
    auto plugin = loadPlugin (forwardedAutomationRate, blockSize);
    if (plugin == nullptr)
        return nullptr;
    plugin->prepareToPlay (forwardedAutomationRate, blockSize);

    // The default preset is restored on the message thread: then the controls are bound to its
    // nodes and show their names, and the pedal sounds.
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::int64 played = 0;
    const auto restored = runMessageLoopUntilReady ([&]
    {
        fillForwardedSource (block, played);
        played += blockSize;
        plugin->processBlock (block, midi);
        return block.getMagnitude (0, blockSize) > 0.0f && findParameter (*plugin, "Volume") != nullptr
               && findParameter (*plugin, "Tone") != nullptr && findParameter (*plugin, "Sustain") != nullptr;
    });
    if (! restored)
        return nullptr;

    plugin->releaseResources();
    plugin->prepareToPlay (forwardedAutomationRate, blockSize);
    return plugin;
}

/** How the host hands the automation's values to the plug-in. */
enum class HostHandOver
{
    /** Given to the process call of their block, as a DAW's audio thread does; the transport rolls. */
    inTheProcessCall,
    /** Set through the host's controls on the message thread before their block and the message
        loop run past its timers, the transport stopped: the plug-in has taken them when the block comes. */
    beforeTheBlockOnTheMessageThread
};

/** Renders forwardedAutomationSamples of the source through the plug-in in blocks of the given
    size on the calling thread, with the automation's points handed over at the start of their
    blocks. aroundProcess, when given, makes each process call (it gets the block's
    number of host changes and the call). Returns the first channel. */
inline std::vector<float> renderForwardedAutomation (juce::AudioPluginInstance& plugin, int blockSize, HostHandOver handOver,
                                                     const std::function<void (int numChanges, const std::function<void()>& process)>& aroundProcess = {})
{
    RollingPlayHead head;
    plugin.setPlayHead (handOver == HostHandOver::inTheProcessCall ? &head : nullptr);

    std::vector<float> rendered;
    rendered.reserve ((size_t) forwardedAutomationSamples);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // Looked up before the first block: a name lookup allocates.
    std::vector<std::pair<const ForwardedPoint*, juce::AudioProcessorParameter*>> points;
    for (const auto& point : forwardedAutomation())
        points.emplace_back (&point, findParameter (plugin, point.control));

    for (juce::int64 start = 0; start < forwardedAutomationSamples; start += blockSize)
    {
        int numChanges = 0;
        for (const auto& [point, parameter] : points)
        {
            const auto at = (juce::int64) std::floor (point->seconds * forwardedAutomationRate);
            if (at < start || at >= start + blockSize)
                continue;
            parameter->setValue (point->value);
            ++numChanges;
        }
        // Past the timers too: the host's own hand-over to the plug-in's controller runs at 60 Hz.
        if (handOver == HostHandOver::beforeTheBlockOnTheMessageThread && numChanges > 0)
            runMessageLoopPastTimers (20);

        fillForwardedSource (block, start);
        head.position = start;
        const auto process = [&] { plugin.processBlock (block, midi); };
        if (aroundProcess)
            aroundProcess (numChanges, process);
        else
            process();

        const auto* out = block.getReadPointer (0);
        rendered.insert (rendered.end(), out, out + juce::jmin ((juce::int64) blockSize, forwardedAutomationSamples - start));
    }

    plugin.setPlayHead (nullptr);
    return rendered;
}
} // namespace kztest
