// The OpenGL render layer on a real window (run under a display, e.g. xvfb-run):
//  - CPU of the whole process per second of an editor-sized window with the render manager
//    attached, with nothing to render and with one stereo level fader (two bars) fed by a tone;
//  - OpenGL-thread time per frame of a spectrum display with and without its curve.
#include <benchmark/benchmark.h>

#include "core/LevelMeasurer.h"
#include "platform/VectorGraphics.h"
#include "support/MessagePump.h"
#include "ui/controls/LevelFader.h"
#include "ui/editor/RenderManager.h"
#include "ui/editor/SpectrumComp.h"
#include "ui/look/KvLook.h"

#include <sys/resource.h>

#include "WindowManagerAtoms.h"

namespace
{
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** An editor-sized window (the compact editor, 869 x 510) painted like the editor's background. */
struct EditorWindow : public juce::Component
{
    EditorWindow()
    {
        setLookAndFeel (look.get());
        setOpaque (true);
        setSize (869, 510);
        addToDesktop (0);
        setVisible (true);
    }
    ~EditorWindow() override { setLookAndFeel (nullptr); }
    void paint (juce::Graphics& g) override { g.fillAll (findColour ((int) ThemeColourId::panelBackground)); }

    std::shared_ptr<cmn::KvLook> look = cmn::KvLook::getSharedInstance();
};

/** Times each frame on the OpenGL thread, the GPU's work included. */
struct TimedRenderManager : public cmn::RenderManager
{
    void renderOpenGL() override
    {
        const auto start = juce::Time::getHighResolutionTicks();
        RenderManager::renderOpenGL();
        juce::gl::glFinish();
        const auto ticks = juce::Time::getHighResolutionTicks() - start;
        totalSeconds.store (totalSeconds.load() + juce::Time::highResolutionTicksToSeconds (ticks));
        ++frames;
    }

    std::atomic<double> totalSeconds { 0.0 };
    std::atomic<int> frames { 0 };
};

bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** Runs the message loop for the time, feeding the measurer a 1 kHz tone in 10 ms blocks. */
void runFor (int milliseconds, LevelMeasurer* measurer)
{
    juce::AudioBuffer<float> block (2, 441);
    for (int i = 0; i < 441; ++i)
        for (int ch = 0; ch < 2; ++ch)
            block.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / 44100.0f));

    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (measurer != nullptr)
            measurer->measure (block, 441);
        kztest::runMessageLoopFor (10);
    }
}
} // namespace

// Arg 0: nothing to render; arg 1: a stereo level fader, two bars.
static void BM_EditorWindowCpuPerSecond (benchmark::State& state)
{
    kzCreateWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    if (! haveDisplay())
    {
        state.SkipWithError ("no display");
        return;
    }

    const bool withBars = state.range (0) != 0;
    auto window = std::make_unique<EditorWindow>();
    auto manager = std::make_unique<TimedRenderManager>();
    LevelMeasurer::Ptr measurer (new LevelMeasurer (-100.0f));
    auto fader = std::make_unique<cmn::LevelFader> (manager.get());
    if (withBars)
    {
        fader->setBounds (20, 470, 400, 30);
        window->addAndMakeVisible (*fader);
        fader->setLevelMeasurer (measurer.get());
    }
    manager->attachTo (*window);
    runFor (500, withBars ? measurer.get() : nullptr); // settle

    for (auto _ : state)
    {
        const auto cpu0 = processCpuSeconds();
        const auto wall0 = juce::Time::getMillisecondCounterHiRes();
        const auto frames0 = manager->frames.load();
        runFor (2000, withBars ? measurer.get() : nullptr);
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
        state.counters["cpu_percent"] = (processCpuSeconds() - cpu0) / wall * 100.0;
        state.counters["frames_per_s"] = (manager->frames.load() - frames0) / wall;
    }

    fader->setLevelMeasurer (nullptr);
    fader.reset();
    manager->detach();
    manager.reset();
    window.reset();
}
BENCHMARK (BM_EditorWindowCpuPerSecond)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);

// Arg 0: the spectrum display's background and grids only; arg 1: with an analysed curve
// (filled and stroked). The difference is the vector layer's cost of the curve.
static void BM_SpectrumFrameTime (benchmark::State& state)
{
    kzCreateWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    if (! haveDisplay())
    {
        state.SkipWithError ("no display");
        return;
    }

    auto window = std::make_unique<EditorWindow>();
    auto manager = std::make_unique<TimedRenderManager>();
    cmn::FftAnalyser<float>::Ptr analyser (new cmn::FftAnalyser<float>());
    analyser->prepare (44100.0, 512);
    auto spectrum = std::make_unique<cmn::SpectrumComp> (*manager);
    spectrum->setBounds (20, 20, 829, 300);
    spectrum->setAnalyser (0, analyser.get());
    cmn::SpectrumComp::Style style;
    style.smoothing = 2.0f;
    spectrum->setCurveStyle (0, style);
    spectrum->setFlags (cmn::SpectrumComp::dbGridShown | cmn::SpectrumComp::frequencyGridShown
                        | (state.range (0) != 0 ? cmn::SpectrumComp::curve1Shown : 0));
    window->addAndMakeVisible (*spectrum);
    manager->attachTo (*window);

    // Noise keeps the curve new every frame.
    juce::Random random (1);
    juce::AudioBuffer<float> block (1, 512);
    auto feed = [&] (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            for (int i = 0; i < 512; ++i)
                block.setSample (0, i, random.nextFloat() * 0.2f - 0.1f);
            analyser->pushBuffer (block, 0, 1);
            kztest::runMessageLoopFor (11);
        }
    };
    feed (500);

    for (auto _ : state)
    {
        const auto t0 = manager->totalSeconds.load();
        const auto f0 = manager->frames.load();
        feed (2000);
        const auto frames = juce::jmax (1, manager->frames.load() - f0);
        state.counters["us_per_frame"] = (manager->totalSeconds.load() - t0) / frames * 1e6;
        state.counters["frames"] = frames;
    }

    spectrum.reset();
    manager->detach();
    manager.reset();
    window.reset();
}
BENCHMARK (BM_SpectrumFrameTime)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
