#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "support/BuildFolder.h"
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

// Shared by the host tests and the host benchmark, so it reports through the console, not a test framework.
namespace kztest
{
/** This window-less host gives the plug-in no run loop, so the plug-in tells it about a new
    latency, and about the values a state the host set has changed, from threads of its own; the
    framework's host side copes, and asserts on each. Those assertions are taken by a logger
    installed once for the process (loadPlugin does) and counted by the filter in scope, if any;
    any other message still goes to the console and fails the test. */
class RestartFromAnotherThreadFilter
{
public:
    RestartFromAnotherThreadFilter() { Console::get().active.store (this); }
    ~RestartFromAnotherThreadFilter() { Console::get().active.store (nullptr); }

    /** Installs the process's logger; a logger that comes and goes could meet a plug-in thread. */
    static void install() { Console::get(); }

    std::atomic<int> restartsFromAnotherThread { 0 };

    /** Holds the plug-in's next restart from another thread inside its call to the host, as a
        host that answers it on a thread of its own and waits for that, until releaseRestart().
        The hand-over is relaxed: it orders nothing between the plug-in's threads and the test's. */
    void holdNextRestart() { released.store (false, std::memory_order_relaxed); holdNext.store (true, std::memory_order_relaxed); }

    /** Waits until a restart is held; false when none came within the time. */
    bool waitUntilRestartHeld (int timeoutMs = 20000)
    {
        return relaxedWait (held, true, timeoutMs);
    }

    /** Lets a held restart return, and holds no later one; returns once it has. */
    void releaseRestart()
    {
        holdNext.store (false, std::memory_order_relaxed);
        released.store (true, std::memory_order_relaxed);
        relaxedWait (held, false, 20000);
    }

private:
    void hold()
    {
        if (! holdNext.exchange (false, std::memory_order_relaxed))
            return;
        held.store (true, std::memory_order_relaxed);
        relaxedWait (released, true, 20000);
        held.store (false, std::memory_order_relaxed);
    }

    /** Polls with the standard clock and sleep: the framework's millisecond counter is an
        atomic that both threads would write and read, an order of its own. */
    static bool relaxedWait (const std::atomic<bool>& flag, bool wanted, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (flag.load (std::memory_order_relaxed) != wanted)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    std::atomic<bool> holdNext { false }, held { false }, released { true };

    struct Console : juce::Logger
    {
        static Console& get()
        {
            static Console console;
            return console;
        }

        Console() { juce::Logger::setCurrentLogger (this); }
        ~Console() override { juce::Logger::setCurrentLogger (nullptr); }

        void logMessage (const juce::String& m) override
        {
            if (! m.startsWith ("JUCE Assertion failure in juce_VST3PluginFormat.cpp:3635"))
                std::cerr << m << std::endl;
            else if (auto* filter = active.load())
            {
                ++filter->restartsFromAnotherThread;
                filter->hold();
            }
        }

        std::atomic<RestartFromAnotherThreadFilter*> active { nullptr };
    };
};

/** The built VST3 bundle, loaded through the framework's VST3 hosting as a DAW would; null
    (with the reason on the console) when it cannot be loaded. */
inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 48000.0, int blockSize = 512)
{
    RestartFromAnotherThreadFilter::install();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    const auto bundle = kztest::inBuild (KZ_VST3_BUNDLE_IN_BUILD).getFullPathName();
    format.findAllTypesForFile (types, bundle);
    if (types.size() != 1)
    {
        std::cerr << "Found " << types.size() << " plug-in types in " << bundle << std::endl;
        return nullptr;
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (error.isNotEmpty())
    {
        std::cerr << "Loading the plug-in failed: " << error << std::endl;
        return nullptr;
    }
    return instance;
}

/** The host-side parameter with this name, or null. */
inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}
/** The plug-in's view in a window of the host's own, as a DAW shows it: the editor is made
    through the plug-in (createView) and, when the window closes, handed back to it. */
struct HostWindow
{
    explicit HostWindow (juce::AudioPluginInstance& p, juce::Point<int> topLeft = { 30, 30 })
        : plugin (p), editor (p.createEditorIfNeeded())
    {
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (0);
        window.setContentNonOwned (editor.get(), true);
        window.setTopLeftPosition (topLeft);
        window.setVisible (true);
    }

    ~HostWindow() { close(); }

    /** Takes the view out of the window and deletes it, telling the plug-in first. */
    void close()
    {
        window.clearContentComponent();
        window.setVisible (false);
        if (editor != nullptr)
            plugin.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::AudioPluginInstance& plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::DocumentWindow window { "Host", juce::Colours::black, 0 };
};
} // namespace kztest
