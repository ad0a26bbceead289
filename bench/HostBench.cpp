#include "BenchSignals.h"
#include "host/LoadedPlugin.h"

// The default preset as a host sees it: the built VST3 bundle loaded through the framework's
// VST3 hosting, 48 kHz, blocks of 512, a plucked string. One iteration is about one second of
// audio; "cpu_per_audio_s" is the CPU time per second of audio. range(0) is the number of
// channels of the layout (1 mono, 2 stereo).

namespace
{
constexpr double hostRate = 48000.0;
constexpr int hostBlockSize = 512;
constexpr int blocksPerIteration = 94; // 48128 samples

/** Plays the signal through the plug-in block by block, from where the last call stopped. */
struct Player
{
    juce::AudioPluginInstance& plugin;
    const juce::AudioBuffer<float>& signal;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    int position = 0;

    Player (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& s, int numChannels)
        : plugin (p), signal (s), block (numChannels, hostBlockSize) {}

    /** Processes one block. */
    void next()
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, signal, ch % signal.getNumChannels(), position, hostBlockSize);
        position = (position + hostBlockSize) % (signal.getNumSamples() - hostBlockSize + 1);
        plugin.processBlock (block, midi);
    }
};
} // namespace

static void BM_HostDefaultPreset (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto numChannels = (int) state.range (0);

    auto plugin = kztest::loadPlugin (hostRate, hostBlockSize);
    if (plugin == nullptr)
    {
        state.SkipWithError ("the VST3 bundle did not load");
        return;
    }

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! plugin->setBusesLayout (layout))
    {
        state.SkipWithError ("the layout was refused");
        return;
    }
    plugin->prepareToPlay (hostRate, hostBlockSize);

    // A string plucked once a second, decaying to about 1 % before the next pluck.
    juce::AudioBuffer<float> signal (2, (int) hostRate);
    kzbench::fillGuitarLike (signal, hostRate, 0.3f, 0.0001);
    Player player (*plugin, signal, numChannels);

    // The plug-in restores its default preset on its own message thread: until then the graph
    // is empty and the output silent. Then one second settles every ramp.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    for (player.next(); player.block.getMagnitude (0, hostBlockSize) == 0.0f; player.next())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            state.SkipWithError ("the default preset never made a sound");
            return;
        }
        juce::Thread::sleep (1);
    }
    for (int i = 0; i < blocksPerIteration; ++i)
        player.next();

    for (auto _ : state)
    {
        for (int i = 0; i < blocksPerIteration; ++i)
            player.next();
        benchmark::DoNotOptimize (player.block.getReadPointer (0));
    }

    state.counters["cpu_per_audio_s"] = benchmark::Counter (blocksPerIteration * hostBlockSize / hostRate,
                                                         benchmark::Counter::kIsIterationInvariantRate
                                                             | benchmark::Counter::kInvert);
    state.SetLabel (numChannels == 1 ? "mono" : "stereo");
    plugin->releaseResources();
}
BENCHMARK (BM_HostDefaultPreset)->ArgName ("channels")->Arg (2)->Arg (1)->Unit (benchmark::kMillisecond);
