// The editor as a DAW opens it (run under a display, e.g. xvfb-run): the built VST3 bundle
// loaded through the framework's VST3 hosting, its plug-in view put into a host window, and the
// time from the host's request for the view (createView, inside createEditorIfNeeded) until the
// editor's first complete frame is on the X server: what the user waits for. The first opening
// of the process and the median of the reopenings are reported apart.
#include <benchmark/benchmark.h>

#include "host/LoadedPlugin.h"
#include "support/MessagePump.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <iostream>

#include "WindowManagerAtoms.h"

namespace
{
/** Points of the editor (869 x 510) on parts that do not move without audio: the toolbar, the
    pedal face and the panel artwork beside it. */
const juce::Point<int> probes[] = { { 120, 16 }, { 434, 120 }, { 434, 380 }, { 160, 250 }, { 700, 250 } };

/** Reads single pixels of a window from the X server. */
struct ServerPixels
{
    ServerPixels() : display (XOpenDisplay (nullptr)) {}
    ~ServerPixels()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    std::vector<juce::uint32> read (juce::Component& window)
    {
        std::vector<juce::uint32> result;
        auto* peer = window.getPeer();
        if (display == nullptr || peer == nullptr)
            return result;
        const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        for (auto p : probes)
        {
            juce::uint32 value = 0;
            if (auto* shot = XGetImage (display, handle, p.x, p.y, 1, 1, AllPlanes, ZPixmap))
            {
                value = (juce::uint32) XGetPixel (shot, 0, 0) & 0xffffffu;
                XDestroyImage (shot);
            }
            result.push_back (value);
        }
        return result;
    }

    Display* display;
};

bool closeTo (const std::vector<juce::uint32>& a, const std::vector<juce::uint32>& b)
{
    if (a.size() != b.size() || a.empty())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : { 0, 8, 16 })
            if (std::abs ((int) ((a[i] >> shift) & 0xff) - (int) ((b[i] >> shift) & 0xff)) > 8)
                return false;
    return true;
}
} // namespace

static void BM_HostEditorFirstFrame (benchmark::State& state)
{
    kzCreateWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("no display");
        return;
    }

    auto plugin = kztest::loadPlugin (48000.0, 512);
    if (plugin == nullptr || ! plugin->hasEditor())
    {
        state.SkipWithError ("the VST3 bundle did not load");
        return;
    }
    plugin->prepareToPlay (48000.0, 512);
    ServerPixels pixels;

    // The first opening of the process: the probes are read until they have not changed for
    // half a second; the face is shown from the first reading equal to the settled one.
    std::vector<juce::uint32> finished;
    double firstMs = 0.0;
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        if (std::getenv ("KZ_BENCH_VERBOSE") != nullptr)
            std::cerr << std::fixed << "start at " << start << std::endl;
        kztest::HostWindow host (*plugin);
        if (std::getenv ("KZ_BENCH_VERBOSE") != nullptr)
            std::cerr << std::fixed << "visible at " << juce::Time::getMillisecondCounterHiRes() << std::endl;
        std::vector<std::pair<double, std::vector<juce::uint32>>> readings;
        // Settled: something other than the empty window shows, unchanged for a second.
        double lastChange = -1.0;
        for (auto t = 0.0; t < 15000.0 && (lastChange < 0.0 || t - lastChange < 1000.0);
             t = juce::Time::getMillisecondCounterHiRes() - start)
        {
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (0);
            auto now = pixels.read (host.window);
            if (! readings.empty() && ! closeTo (now, readings.back().second))
                lastChange = t;
            readings.emplace_back (t, std::move (now));
        }
        finished = readings.back().second;
        if (std::getenv ("KZ_BENCH_VERBOSE") != nullptr)
            for (auto& r : readings)
            {
                std::cerr << r.first << ":";
                for (auto v : r.second)
                    std::cerr << " " << std::hex << v << std::dec;
                std::cerr << std::endl;
            }
        for (auto& r : readings)
            if (closeTo (r.second, finished))
            {
                firstMs = r.first;
                break;
            }
        host.close();
        kztest::runMessageLoopFor (100);
    }

    std::vector<double> reopen;
    int missed = 0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        kztest::HostWindow host (*plugin);
        if (std::getenv ("KZ_BENCH_VERBOSE") != nullptr)
            std::cerr << std::fixed << "visible at " << juce::Time::getMillisecondCounterHiRes() << std::endl;
        bool shown = false;
        std::vector<juce::uint32> last;
        while (! shown && juce::Time::getMillisecondCounterHiRes() < start + 10000)
        {
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (0);
            last = pixels.read (host.window);
            shown = closeTo (last, finished);
        }
        const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
        if (std::getenv ("KZ_BENCH_VERBOSE") != nullptr)
            std::cerr << "start " << start << " shown after " << ms << std::endl;
        state.SetIterationTime (ms * 0.001);
        if (shown)
            reopen.push_back (ms);
        else
        {
            ++missed;
            for (size_t i = 0; i < last.size() && i < finished.size(); ++i)
                std::cerr << std::hex << last[i] << " vs " << finished[i] << std::dec << std::endl;
        }

        state.PauseTiming();
        host.close();
        kztest::runMessageLoopFor (100);
        state.ResumeTiming();
    }

    std::sort (reopen.begin(), reopen.end());
    state.counters["first_ms"] = firstMs;
    state.counters["reopen_median_ms"] = reopen.empty() ? 0.0 : reopen[reopen.size() / 2];
    state.counters["never_shown"] = missed;
    plugin->releaseResources();
    plugin.reset();
    kztest::runMessageLoopFor (100);
}
BENCHMARK (BM_HostEditorFirstFrame)->Iterations (15)->UseManualTime()->Unit (benchmark::kMillisecond);
