#pragma once

#include "core/PluginBase.h"
#include "core/DeferredAction.h"
#include "core/FlaggedAsyncUpdater.h"
#include "core/FlaggedParameterAttachment.h"
#include "core/LevelMeasurer.h"
#include "core/ForwardingParametersManager.h"
#include "effects/ChainEditCallbacks.h"
#include "ui/editor/FftAnalyser.h"

#include <functional>
#include <memory>

namespace kvb
{
class InstanceLog;
}

namespace zbd
{
class EffectsChain;
}

namespace cmn
{
class LatencyReporter;
class MidiDeviceManager;
class PluginStateManager;
class SettingsFile;

namespace detail
{
    // A base, so the undo manager exists before the parameter tree that reports to it.
    struct UndoManagerHolder
    {
        juce::UndoManager undoManager { 500000, 30 };
    };
}

/** The maker's common processor: owns the per-instance parts, runs the block road with
    its safety check, smooths and maps the main parameters; products fill in the hooks.
    The product's final class calls startUpdates() as the last step of its constructor, and
    cancelPendingWork() as the first step of its destructor. */
class PluginProcessor : private detail::UndoManagerHolder,
                        public PluginBase<PluginProcessor>,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public FlaggedAsyncUpdater,
                        public juce::ActionBroadcaster,
                        public juce::ActionListener
{
public:
    /** One record per main parameter: a linear ramp towards the last mapped value. Only the
        message thread reads or writes a record; other threads hand changes over through the
        changed flag and the prepared ramp length. */
    struct SmoothedParameter
    {
        std::atomic<bool> changed { false };
        float current = 0.0f;
        float target = 0.0f;
        int remaining = 0;
        float step = 0.0f;
        int rampLength = 0;
    };

    /** What the product passes to the common processor. */
    struct Options
    {
        /** Makes the forwarding manager; called once the graph exists. The processor owns the result. */
        std::function<std::unique_ptr<kvb::ForwardingParametersManager> (PluginProcessor&)> createForwardingManager;
    };

    explicit PluginProcessor (Options options = {});
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void memoryWarningReceived() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    void reset() override { resetProduct(); }
    /** The main tree's "bypass", so hosts see no second bypass of their own. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return true; }

    /** One program, "Default": hosts list it by name, and presets are the product's own. */
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override { return index == 0 ? "Default" : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    //==============================================================================
    /** Maps a raw parameter value to what the audio path uses: fader positions of
        "in_level" and "out_level" become linear gains; other values pass unchanged. */
    virtual float mapParameterValue (const juce::String& id, float value);

    /** Attachments for controls, made on the main parameter tree with its undo manager. Owned
        by the caller; nullptr for an id the processor does not know. They follow automation
        from the audio thread without locking or posting there. */
    virtual FlaggedParameterAttachment::SliderAttachment* createSliderAttachment (const juce::String& id, juce::Slider&);
    virtual FlaggedParameterAttachment::ButtonAttachment* createButtonAttachment (const juce::String& id, juce::Button&);

    //==============================================================================
    /** The processor's undo manager, shared by parameters, presets and graph edits. */
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    LevelMeasurer& getInputLevelMeasurer() noexcept { return *inputLevel; }
    LevelMeasurer& getOutputLevelMeasurer() noexcept { return *outputLevel; }
    /** Spectrum analysers of the input and the output; they get audio only while a reader is registered. */
    FftAnalyser<float>& getInputAnalyser() noexcept { return *inputAnalyser; }
    FftAnalyser<float>& getOutputAnalyser() noexcept { return *outputAnalyser; }
    juce::AudioProcessLoadMeasurer& getLoadMeasurer() noexcept { return loadMeasurer; }
    /** The forwarded host controls; null when the product supplies none. */
    kvb::ForwardingParametersManager* getForwardingManager() const noexcept { return forwardingManager.get(); }

    /** The smoothing record of a main parameter, or null. Message thread. */
    const SmoothedParameter* getSmoothedParameter (const juce::String& id) const;

    /** The effect graph with its input/output stage. */
    zbd::EffectsChain& getEffectsChain() const noexcept { return *chain; }

    /** Tempo handed to the effects for the last block (120 without a host tempo). */
    double getLastTempo() const noexcept;

    /** The four-line report written to the log at construction. */
    juce::String createEnvironmentReport() const;

    //==============================================================================
    /** The view mode (0 by default), kept in the UI state; stored in the shared settings too. */
    int getViewMode() const;
    void setViewMode (int mode);
    /** The view scale (1.0 by default), kept in the UI state; stored in the shared settings too. */
    float getViewScale() const;
    /** Nothing is written when the scale differs from the current one by 0.1 % or less. */
    void setViewScale (float scale);

    //==============================================================================
    /** Shows the content in the active editor's dialog host (veil 0.25); false, and nothing
        shown, when no editor is open. */
    virtual bool showEditorDialog (const juce::String& title, std::unique_ptr<juce::Component> content,
                                   bool withDismissButton, bool closeOnOutsideClick);
    /** Callable from any thread: asks a question over the editor that is open when the
        message thread gets to it, with the button text as OK (result 1) and "Cancel"
        (result 0); dropped when no editor is open then. An empty text does nothing. */
    virtual void showMessageAsync (const juce::String& text, std::function<void (int)> callback,
                                   const juce::String& buttonText);
    /** Callable from any thread: as showMessageAsync, but a message with the one button "Okay". */
    virtual void showOkMessageAsync (const juce::String& text, std::function<void (int)> callback);

    /** Builds and restores the state document; owns the UI state. */
    PluginStateManager& getStateManager() const noexcept { return *stateManager; }

    /** The shared settings, held for the processor's whole life. */
    SettingsFile& getSettingsFile() const noexcept { return *settings; }
    /** This instance's log. */
    kvb::InstanceLog& getInstanceLog() const noexcept { return *instanceLog; }
    /** The MIDI devices of this instance. */
    MidiDeviceManager& getMidiDeviceManager() const noexcept { return *midiDevices; }
    /** The last log of a crashed run that the instance log reported; empty when none. */
    const juce::String& getCrashLogFile() const noexcept { return crashLogFile; }

    /** What an editor leaves for the next editor of this processor (decoded and resized images),
        so that reopening does not make them again; message thread. Let go of after the editor. */
    std::shared_ptr<void>& getEditorKeepsake() noexcept { return editorKeepsake; }

protected:
    /** Ends for good every piece of deferred work the processor and its graph own (updates,
        posted restores, latency reports, rest refreshes, calls posted to the editor), waiting
        for one under way on the message thread, so that a host may delete the processor on any
        thread at any moment. The final class calls it first in its destructor. */
    void cancelPendingWork();

    virtual void prepareProduct (double sampleRate, int blockSize) = 0;
    virtual void releaseProduct() = 0;
    virtual void resetProduct() {}
    virtual void processProduct (juce::AudioBuffer<float>&, juce::MidiBuffer&) = 0;
    virtual void processProductBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
    virtual void smoothedParameterChanged (const juce::String& /*id*/, float /*mappedValue*/) {}

    void parameterChanged (const juce::String& id, float newValue) override;
    void handleAsyncUpdate() override;
    void actionListenerCallback (const juce::String&) override {}

    /** True when the block must be silenced: a peak of 100 or more, or any inf/NaN sample. */
    static bool blockFailsSafetyCheck (const juce::AudioBuffer<float>& buffer) noexcept;
    /** True when an input block must be silenced before it is processed: any inf/NaN sample. */
    static bool inputFailsSafetyCheck (const juce::AudioBuffer<float>& buffer) noexcept;

private:
    class GestureSteps;

    double readHostTempo();
    void runBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool hostBypass);
    void registerLoad (double startMs, int numSamples);
    void latencyChanged (int newLatency);
    /** Runs the call on the message thread with the editor open then; nothing when none is. */
    void postToActiveEditor (std::function<void (juce::AudioProcessorEditor&)> call);

    /** Pushes channels of a buffer into an analyser while it has a reader; audio thread. */
    using AnalyserFeed = std::function<void (const juce::AudioBuffer<float>&, int firstChannel, int numChannels)>;
    static void feedAnalyser (FftAnalyser<float>&, const juce::AudioBuffer<float>&, int firstChannel, int numChannels);

    std::shared_ptr<void> editorKeepsake;
    LevelMeasurer::Ptr inputLevel, outputLevel;
    FftAnalyser<float>::Ptr inputAnalyser, outputAnalyser;
    AnalyserFeed inputAnalyserFeed;
    void applyPreparedRampLength();

    std::map<juce::String, std::unique_ptr<SmoothedParameter>> smoothing;
    std::atomic<int> preparedRampLength { -1 }; // from prepareToPlay to the records; -1 when none is waiting
    juce::String crashLogFile;
    std::unique_ptr<kvb::InstanceLog> instanceLog;
    std::unique_ptr<kvb::ForwardingParametersManager> forwardingManager;
    zbd::ChainEditCallbacks editCallbacks;
    std::unique_ptr<zbd::EffectsChain> chain;
    std::unique_ptr<LatencyReporter> latencyReporter;
    juce::AudioProcessLoadMeasurer loadMeasurer;
    // Declared before the MIDI devices, which write their ports into it when they go.
    std::shared_ptr<SettingsFile> settings;
    std::unique_ptr<MidiDeviceManager> midiDevices;
    std::unique_ptr<PluginStateManager> stateManager;
    std::unique_ptr<GestureSteps> gestureSteps;
    // Calls for the editor posted from any thread; they reach the processor, so it ends them first.
    kvb::DeferredAction editorCalls { 16 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
} // namespace cmn
