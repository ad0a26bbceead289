#include "BenchSignals.h"
#include "host/HostState.h"
#include "host/LoadedPlugin.h"
#include "host/PedalGraph.h"
#include <algorithm>
#include <ctime>
#include <vector>

// What a switch costs the block that carries it, as a host sees it: the built VST3 bundle with
// its default preset, 48 kHz, blocks of 32 samples (live guitar), a -12 dBFS tone. Each block's
// cost is the CPU time of the calling thread. "steady_p99_us" and "steady_median_us" are
// blocks that switch nothing; "switch_worst_us" is the worst block around a switch (the fade,
// the blocks while bypassed, the block that brings the pedal back, a factor switch's blocks),
// the median over the switches of each one's worst block, and the iteration time is the same
// figure; "worst_to_p99" relates the two. range(0) is the oversampling factor choice (0 "Off"
// .. 4 "16x").

namespace
{
constexpr double switchRate = 48000.0;
constexpr int switchBlockSize = 32;
constexpr int numFactors = 5;
constexpr int blocksPerWindow = 150; // 0.1 s

double threadCpuMicroseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
}

double percentile (std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[(size_t) std::min ((double) values.size() - 1.0, share * (double) values.size())];
}

/** Plays the tone block by block and times each block on this thread. */
struct TimedPlayer
{
    explicit TimedPlayer (juce::AudioPluginInstance& p) : plugin (p), block (2, switchBlockSize)
    {
        signal.setSize (2, (int) switchRate);
        kzbench::fillGuitarLike (signal, switchRate, 0.25f);
    }

    /** Processes one block and returns its CPU time in microseconds. */
    double next()
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal, ch, position, switchBlockSize);
        position = (position + switchBlockSize) % (signal.getNumSamples() - switchBlockSize);
        const auto start = threadCpuMicroseconds();
        plugin.processBlock (block, midi);
        return threadCpuMicroseconds() - start;
    }

    /** Plays a number of blocks and adds their times to the list; the worst of them. */
    double play (int numBlocks, std::vector<double>* times = nullptr)
    {
        double worst = 0.0;
        for (int i = 0; i < numBlocks; ++i)
        {
            const auto t = next();
            worst = std::max (worst, t);
            if (times != nullptr)
                times->push_back (t);
        }
        return worst;
    }

    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> signal, block;
    juce::MidiBuffer midi;
    int position = 0;
};

void setFactor (juce::AudioPluginInstance& plugin, int index)
{
    kztest::findParameter (plugin, "Oversampling Factor")->setValue ((float) index / (float) (numFactors - 1));
}

/** The bundle loaded and prepared at the factor, its default preset sounding and settled; null
    (the benchmark skipped) when that fails. */
std::unique_ptr<juce::AudioPluginInstance> loadSounding (benchmark::State& state, int factor)
{
    auto plugin = kztest::loadPlugin (switchRate, switchBlockSize);
    if (plugin == nullptr || kztest::findParameter (*plugin, "Oversampling Factor") == nullptr)
    {
        state.SkipWithError ("the VST3 bundle did not load");
        return nullptr;
    }
    setFactor (*plugin, factor);
    plugin->prepareToPlay (switchRate, switchBlockSize);

    // The plug-in restores its default preset on its own message thread: until then the output is silent.
    TimedPlayer player (*plugin);
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    for (player.next(); player.block.getMagnitude (0, switchBlockSize) == 0.0f; player.next())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            state.SkipWithError ("the default preset never made a sound");
            return nullptr;
        }
        juce::Thread::sleep (1);
    }
    player.play (1500);
    return plugin;
}

void report (benchmark::State& state, const std::vector<double>& steady, const std::vector<double>& worstPerSwitch)
{
    const auto p99 = percentile (steady, 0.99);
    const auto worst = percentile (worstPerSwitch, 0.5);
    state.counters["steady_median_us"] = percentile (steady, 0.5);
    state.counters["steady_p99_us"] = p99;
    state.counters["switch_worst_us"] = worst;
    state.counters["worst_to_p99"] = p99 > 0.0 ? worst / p99 : 0.0;
}
} // namespace

// The host bypasses the pedal, lets the crossfade finish and switches it on again.
static void BM_SwitchBypassBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto plugin = loadSounding (state, (int) state.range (0));
    if (plugin == nullptr)
        return;

    TimedPlayer player (*plugin);
    auto* bypass = plugin->getBypassParameter();
    std::vector<double> steady, worstPerSwitch;

    for (auto _ : state)
    {
        player.play (blocksPerWindow, &steady);
        bypass->setValue (1.0f);
        auto worst = player.play (blocksPerWindow);
        bypass->setValue (0.0f);
        worst = std::max (worst, player.play (blocksPerWindow));
        worstPerSwitch.push_back (worst);
        state.SetIterationTime (worst * 1.0e-6);
    }
    report (state, steady, worstPerSwitch);
    plugin->releaseResources();
}
BENCHMARK (BM_SwitchBypassBlock)->ArgName ("factor")->DenseRange (0, numFactors - 1)->Iterations (20)
    ->UseManualTime()->Unit (benchmark::kMicrosecond);

// The host switches the oversampling factor to the one named and back ("Off" goes to "2x" and back).
static void BM_SwitchFactorBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto factor = (int) state.range (0);
    const auto other = factor == 0 ? 1 : 0;
    auto plugin = loadSounding (state, other);
    if (plugin == nullptr)
        return;

    kztest::RestartFromAnotherThreadFilter filter; // the latency changes with the factor
    TimedPlayer player (*plugin);
    std::vector<double> steady, worstPerSwitch;

    for (auto _ : state)
    {
        for (auto to : { factor, other })
        {
            player.play (blocksPerWindow, &steady);
            setFactor (*plugin, to);
            worstPerSwitch.push_back (player.play (blocksPerWindow));
        }
        state.SetIterationTime (std::max (worstPerSwitch.end()[-1], worstPerSwitch.end()[-2]) * 1.0e-6);
    }
    report (state, steady, worstPerSwitch);
    plugin->releaseResources();
}
BENCHMARK (BM_SwitchFactorBlock)->ArgName ("factor")->DenseRange (0, numFactors - 1)->Iterations (10)
    ->UseManualTime()->Unit (benchmark::kMicrosecond);

// The host loads a state it kept, one with the clipper in the drive's place (its preset too, and
// marked changed), then the state it started with, on the thread that runs its blocks and with
// none running meanwhile (as a host that holds its lock across the call). The swap lands between
// two blocks; the blocks after it must cost what steady ones do. At the default factor.
static void BM_SwitchStateLoadBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto plugin = loadSounding (state, 1);
    if (plugin == nullptr)
        return;

    const auto playing = kztest::readDocumentWithItsPreset (*plugin);
    auto* presetState = playing != nullptr ? playing->getChildByName ("Preset_State") : nullptr;
    auto* preset = presetState != nullptr ? presetState->getChildByName ("Preset") : nullptr;
    if (preset == nullptr || preset->getChildByName ("effect_chain") == nullptr)
    {
        state.SkipWithError ("the state names no preset with a graph");
        return;
    }
    juce::XmlElement clipper (*playing);
    kztest::putClipperForDrive (*clipper.getChildByName ("effect_chain"));
    kztest::putClipperForDrive (*clipper.getChildByName ("Preset_State")->getChildByName ("Preset")->getChildByName ("effect_chain"));
    clipper.getChildByName ("Preset_State")->setAttribute ("preset_dirty", 1);
    const juce::MemoryBlock states[] = { kztest::hostStateOf (clipper), kztest::hostStateOf (*playing) };

    kztest::RestartFromAnotherThreadFilter filter; // a state's latency reaches the host
    TimedPlayer player (*plugin);
    std::vector<double> steady, worstPerSwitch;

    for (auto _ : state)
    {
        for (const auto& hostState : states)
        {
            player.play (blocksPerWindow, &steady);
            plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
            worstPerSwitch.push_back (player.play (blocksPerWindow));
        }
        state.SetIterationTime (std::max (worstPerSwitch.end()[-1], worstPerSwitch.end()[-2]) * 1.0e-6);
    }
    report (state, steady, worstPerSwitch);
    plugin->releaseResources();
}
BENCHMARK (BM_SwitchStateLoadBlock)->Iterations (10)->UseManualTime()->Unit (benchmark::kMicrosecond);
