// The product editor (run under a display, e.g. xvfb-run):
//  - the time to open it: construct it as the processor's factory does and paint it once, in an
//    image (arg 0) or in a window on the screen (arg 1);
//  - the CPU of an open idle editor while an audio thread plays a tone through the processor and
//    the meters move: the message thread, the OpenGL thread, Mesa's rasteriser threads and the
//    framework's timer thread together ("editor_pct", per cent of one core) and apart, and how
//    often the meter bars repainted.
#include <benchmark/benchmark.h>

#include "core/ZembrikProcessor.h"
#include "support/MessagePump.h"
#include "support/ReadbackRenderManager.h"
#include "ui/editor/PluginControlPanelCompact.h"
#include "ui/editor/ZembrikEditor.h"

#include <ctime>
#include <fstream>
#include <map>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "WindowManagerAtoms.h"

namespace
{
/** Settings, logs and presets in a folder of their own while it lives. */
struct ScopedConfigFolder
{
    ScopedConfigFolder() : folder (juce::File::createTempFile ("kz_bench_config"))
    {
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedConfigFolder() { folder.deleteRecursively(); }
    juce::File folder;
};

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

/** CPU seconds of the process's threads by kind of name, from /proc (10 ms resolution). */
std::map<std::string, double> cpuByThreadKind()
{
    std::map<std::string, double> result;
    const auto ticks = (double) sysconf (_SC_CLK_TCK);
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto name = task.getChildFile ("comm").loadFileAsString().trim();
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        // Fields after the closing parenthesis of the name: state is field 3, utime 14, stime 15.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        if (fields.size() < 13)
            continue;
        const auto seconds = (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / ticks;
        std::string kind = name.startsWith ("llvmpipe") ? "llvmpipe" : name.toStdString();
        result[kind] += seconds;
    }
    return result;
}

/** Plays a tone through the processor at about the real-time rate of 48 kHz, 512-sample blocks. */
struct AudioThread
{
    explicit AudioThread (ZembrikProcessor& p) : processor (p)
    {
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            int offset = 0;
            auto next = std::chrono::steady_clock::now();
            while (! stop.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        block.setSample (ch, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (offset + i) / 48000.0));
                offset += 512;
                processor.processBlock (block, midi);
                cpuSeconds.store (threadCpuSeconds());
                next += std::chrono::microseconds (10667);
                std::this_thread::sleep_until (next);
            }
        });
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }

    ZembrikProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<double> cpuSeconds { 0.0 };
    std::thread thread;
};

/** The message loop as a host runs it: blocked in the window system's poll until something
    arrives (the tests' pump polls instead, which would be counted as the editor's work). */
void runBlockingMessageLoopFor (int milliseconds)
{
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::Timer::callAfterDelay (milliseconds, [done] { done->store (true); });
    while (! done->load())
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** How often the compact panel's meter bars asked to be repainted so far. */
int meterRepaints (juce::AudioProcessorEditor* editor)
{
    auto* e = dynamic_cast<cmn::PluginEditor*> (editor);
    auto* panel = e != nullptr ? dynamic_cast<cmn::PluginControlPanelCompact*> (e->getControlPanel()) : nullptr;
    if (panel == nullptr)
        return 0;
    int count = 0;
    for (auto* meter : { &panel->getInputMeter(), &panel->getOutputMeter() })
        for (int i = 0; i < meter->getNumBars(); ++i)
            count += meter->getBar (i)->getRepaintRequests();
    return count;
}

std::unique_ptr<ZembrikProcessor> makeProcessor()
{
    auto processor = std::make_unique<ZembrikProcessor>();
    processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    return processor;
}

void closeEditor (ZembrikProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    if (editor == nullptr)
        return;
    editor->removeFromDesktop();
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}
} // namespace

// Arg 0: construct and paint into an image; arg 1: construct, put in a window and paint it
// there. The first open of a process decodes the shared images too.
static void BM_EditorOpen (benchmark::State& state)
{
    kzCreateWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    const bool onScreen = state.range (0) != 0;
    if (onScreen && ! kztest::haveDisplay())
    {
        state.SkipWithError ("no display");
        return;
    }

    ScopedConfigFolder config;
    auto processor = makeProcessor();
    double first = -1.0, total = 0.0;
    int count = 0;

    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        if (onScreen)
        {
            // With nothing drawn through OpenGL the window is painted by the framework: its
            // first paint is done when the pending repaint has been put on the screen.
            editor->setOpaque (true);
            editor->addToDesktop (0);
            editor->setVisible (true);
            if (auto* peer = editor->getPeer())
                peer->performAnyPendingRepaintsNow();
        }
        else
        {
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
        }
        const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
        state.SetIterationTime (ms * 0.001);
        if (first < 0.0)
            first = ms;
        total += ms;
        ++count;

        state.PauseTiming();
        closeEditor (*processor, editor);
        kztest::runMessageLoopFor (30);
        state.ResumeTiming();
    }

    state.counters["first_ms"] = first;
    state.counters["mean_ms"] = total / juce::jmax (1, count);
    processor->releaseResources();
    processor.reset();
}
BENCHMARK (BM_EditorOpen)->Arg (0)->Arg (1)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);

// CPU per second while audio runs: arg 0 without an editor (what the processor's own timers and
// threads cost), arg 1 with the editor open and idle, its meters moving. "editor_pct" is the
// message thread, the OpenGL thread, Mesa's rasteriser threads and the framework's timer thread
// together; the processor's analyser threads and the audio thread are counted apart.
static void BM_EditorIdleCpu (benchmark::State& state)
{
    kzCreateWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    if (! kztest::haveDisplay())
    {
        state.SkipWithError ("no display");
        return;
    }

    ScopedConfigFolder config;
    auto processor = makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    cmn::RenderManager* manager = nullptr;
    if (state.range (0) != 0)
    {
        editor.reset (processor->createEditorIfNeeded());
        manager = &dynamic_cast<ZembrikEditor&> (*editor).getRenderManager();
        editor->setOpaque (true);
        editor->addToDesktop (0);
        editor->setTopLeftPosition (20, 20);
        editor->setVisible (true);
    }

    {
        AudioThread audio (*processor);
        runBlockingMessageLoopFor (1500); // settle: first frames, meters and CPU meter going

        for (auto _ : state)
        {
            const auto wall0 = juce::Time::getMillisecondCounterHiRes();
            const auto audio0 = audio.cpuSeconds.load();
            const auto message0 = threadCpuSeconds();
            const auto threads0 = cpuByThreadKind();
            const auto frames0 = manager != nullptr ? manager->getNumFramesRendered() : 0;
            const auto repaints0 = meterRepaints (editor.get());

            runBlockingMessageLoopFor (5000);

            const auto wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
            const auto threads1 = cpuByThreadKind();
            const auto percent = [wall] (double seconds) { return seconds / wall * 100.0; };
            const auto kind = [&] (const std::string& name)
            {
                const auto a = threads0.count (name) != 0 ? threads0.at (name) : 0.0;
                const auto b = threads1.count (name) != 0 ? threads1.at (name) : 0.0;
                return percent (b - a);
            };
            const auto message = percent (threadCpuSeconds() - message0);
            const auto opengl = kind ("OpenGL Renderer"), llvmpipe = kind ("llvmpipe"), timer = kind ("JUCE Timer");
            state.counters["editor_pct"] = message + opengl + llvmpipe + timer;
            state.counters["message_pct"] = message;
            state.counters["opengl_pct"] = opengl;
            state.counters["llvmpipe_pct"] = llvmpipe;
            state.counters["timer_pct"] = timer;
            state.counters["analysers_pct"] = kind ("analyzer");
            state.counters["audio_pct"] = percent (audio.cpuSeconds.load() - audio0);
            state.counters["meter_repaints_per_s"] = (meterRepaints (editor.get()) - repaints0) / wall;
            state.counters["frames_per_s"] = manager != nullptr ? (manager->getNumFramesRendered() - frames0) / wall : 0.0;
        }
    }

    closeEditor (*processor, editor);
    kztest::runMessageLoopFor (50);
    processor->releaseResources();
    processor.reset();
}
BENCHMARK (BM_EditorIdleCpu)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);

// One repaint of a knob-sized area of the compact panel, as a knob turn asks for, at a view
// scale of range(0) per cent: the editor painted through that scale into an image of its
// physical size, clipped to the area. At every scale the panel's artwork should cost what it
// costs at 100 %.
static void BM_PanelRepaintAtScale (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ScopedConfigFolder config;
    auto processor = makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    const auto scale = (float) state.range (0) / 100.0f;

    auto* e = dynamic_cast<cmn::PluginEditor*> (editor.get());
    auto* panel = e != nullptr ? e->getControlPanel() : nullptr;
    if (panel == nullptr)
    {
        state.SkipWithError ("no control panel");
        return;
    }
    // A knob-sized square in the middle of the panel, in editor coordinates.
    const auto knob = editor->getLocalArea (panel, juce::Rectangle<int> (0, 0, 64, 64).withCentre (panel->getLocalBounds().getCentre()));

    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor->getWidth() * scale),
                       juce::roundToInt ((float) editor->getHeight() * scale), true);
    auto paintOnce = [&]
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (knob);
        editor->paintEntireComponent (g, true);
    };
    paintOnce(); // caches filled

    for (auto _ : state)
        paintOnce();

    state.SetLabel (juce::String (state.range (0)).toStdString() + " %");
    closeEditor (*processor, editor);
    processor->releaseResources();
}
BENCHMARK (BM_PanelRepaintAtScale)->ArgName ("scale_pct")->Arg (100)->Arg (125)->Arg (150)->Unit (benchmark::kMicrosecond);
