#include "core/PluginProcessor.h"
#include "app/settings/AppDataFileOptions.h"
#include "app/settings/InstanceLog.h"
#include "app/settings/MidiDeviceManager.h"
#include "app/settings/SettingsFile.h"
#include "core/AppAdapterImpl.h"
#include "core/ParamIds.h"
#include "core/PeakAbsoluteValue.h"
#include "core/PluginStateManager.h"
#include "core/ProductPresetManager.h"
#include "core/FloatParameter.h"
#include "core/LatencyReporter.h"
#include "core/ParameterGestureAction.h"
#include "effects/EffectsChain.h"
// The processor opens its dialogs in the editor's dialog host.
#include "ui/editor/FullClientDialog.h"

namespace cmn
{
static kvb::LoggerOptions createLogOptions()
{
    const auto makerFolder = makeAppDataFileOptions ("_log", ".log").getDefaultFile().getParentDirectory();
    return kvb::LoggerOptions (makerFolder.getChildFile ("logs").getFullPathName(),
                               AppAdapterImpl::getInstance().getProductName() + "_log_");
}

static juce::AudioProcessorValueTreeState::ParameterLayout createMainLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    zbd::ChainIOStage::createParameters (layout);
    return layout;
}

//==============================================================================
/** Makes each gesture on one of the processor's parameters (a knob turned, a fader moved, a
    switch or a choice clicked, a value typed) one undo step, from the value before it to the
    value after it; preset loads and A/B switches make their own steps. Only gestures enter the
    history: the host's automation, its controls and a restored state change values without
    one, and the parameter trees keep their values out of the history. Gestures come from the
    editor, on the message thread; calls on other threads change nothing. */
class PluginProcessor::GestureSteps : private juce::AudioProcessorParameter::Listener
{
public:
    GestureSteps (PluginProcessor& p) : processor (p), open ((size_t) p.getParameters().size())
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~GestureSteps() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

private:
    /** A gesture under way: the value it started from, and whether the preset was clean then. */
    struct OpenGesture
    {
        bool active = false;
        float valueBefore = 0.0f;
        bool presetWasClean = false;
    };

    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int index, bool gestureIsStarting) override
    {
        auto* presets = processor.getPresetManager();
        auto* parameter = processor.getParameters()[index];
        if (presets == nullptr || parameter == nullptr || ! juce::isPositiveAndBelow (index, (int) open.size())
            || ! FlaggedAsyncUpdater::isMessageThread())
            return;

        auto& gesture = open[(size_t) index];
        if (gestureIsStarting)
        {
            if (! gesture.active)
                gesture = { true, parameter->getValue(), ! presets->isDirty() };
            return;
        }

        if (! std::exchange (gesture.active, false))
            return;

        const auto valueAfter = parameter->getValue();
        std::unique_ptr<juce::UndoableAction> change;
        if (valueAfter != gesture.valueBefore)
            change = std::make_unique<ParameterGestureAction> (*parameter, gesture.valueBefore, valueAfter);
        presets->addGestureStep (std::move (change), gesture.presetWasClean);
    }

    PluginProcessor& processor;
    std::vector<OpenGesture> open; // by parameter index
};

//==============================================================================
PluginProcessor::PluginProcessor (Options options)
    : PluginBase (BusesProperties()
                      .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                      .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                  &undoManager, createMainLayout())
{
    instanceLog = std::make_unique<kvb::InstanceLog> (createLogOptions(),
                                                      [this] (const juce::File& log) { crashLogFile = log.getFullPathName(); });
    midiDevices = std::make_unique<MidiDeviceManager>();
    settings = SettingsFile::getInstance();

    {
        auto& adapter = AppAdapterImpl::getInstance();
        const juce::ScopedLock sl (adapter.getLock());
        adapter.setWrapperType ((int) wrapperType);
    }

    juce::Logger::writeToLog (createEnvironmentReport());

    editCallbacks.undoManager = &undoManager;
    chain = std::make_unique<zbd::EffectsChain> (parameters, presetManager,
                                                 [this] (int latency) { latencyChanged (latency); },
                                                 &editCallbacks, &forwardingManager);
    latencyReporter = std::make_unique<LatencyReporter> (*this, [this] { return chain->getStage().getLatencySamples(); });

    if (options.createForwardingManager)
        forwardingManager = options.createForwardingManager (*this);

    presetManager = std::make_unique<zbd::PresetManager> (*chain, parameters, [] (juce::OwnedArray<kvb::Preset>& list)
                                                          { return AppAdapterImpl::getInstance().getFactoryPresets (list); });
    static_cast<zbd::PresetManager&> (*presetManager).setMessageFunction ([] (juce::Component& parent, const juce::String& text)
    {
        FullClientDialog::showMessageWithCallback (parent, text, nullptr, "Okay");
    });
    stateManager = std::make_unique<PluginStateManager> (parameters, *chain, *presetManager);

    setViewMode (settings->getInt ("view_mode"));
    setViewScale (settings->getFloat ("view_scale", 1.0f));

    // Every main parameter gets a smoothing record; the first update maps them all.
    for (auto child : parameters.state)
    {
        auto id = child.getProperty ("id").toString();
        if (id.isEmpty())
            continue;
        parameters.addParameterListener (id, this);
        smoothing.emplace (id, std::make_unique<SmoothedParameter>());
        if (auto* raw = parameters.getRawParameterValue (id))
            parameterChanged (id, raw->load());
    }

    inputLevel = new LevelMeasurer (-96.0f);
    outputLevel = new LevelMeasurer (-96.0f);

    inputAnalyser = new FftAnalyser<float>();
    inputAnalyserFeed = [this] (const juce::AudioBuffer<float>& buffer, int firstChannel, int numChannels)
    { feedAnalyser (*inputAnalyser, buffer, firstChannel, numChannels); };
    outputAnalyser = new FftAnalyser<float>();

    gestureSteps = std::make_unique<GestureSteps> (*this);
    AppAdapterImpl::getInstance().addActionListener (this);
}

PluginProcessor::~PluginProcessor()
{
    cancelPendingWork();
    AppAdapterImpl::getInstance().removeActionListener (this);
    gestureSteps.reset();
    latencyReporter.reset(); // it reads the stage's latency and tells this processor
    if (auto* editor = getActiveEditor())
    {
        editorBeingDeleted (editor);
        delete editor;
    }
    // Its film strips leave the process-wide strip cache, which only the message thread changes:
    // another instance's editor may be adding to it now. A host may delete us on its own thread.
    if (editorKeepsake != nullptr && ! juce::MessageManager::existsAndIsLockedByCurrentThread())
        juce::MessageManager::callAsync ([keepsake = std::move (editorKeepsake)]() mutable { keepsake.reset(); });
    editorKeepsake.reset();
    for (auto& entry : smoothing)
        parameters.removeParameterListener (entry.first, this);

    inputAnalyser = nullptr;
    outputAnalyser = nullptr;

    forwardingManager.reset(); // it may hold on to effect nodes of the graph
    stateManager.reset();
    chain.reset();
    midiDevices.reset();
    settings.reset();
    instanceLog.reset(); // last, so everything above can still log
}

void PluginProcessor::cancelPendingWork()
{
    cancelUpdate();
    editorCalls.cancel();
    // The graph's work reports latencies and marks the preset: it ends before the reporter goes.
    if (chain != nullptr)
        chain->cancelPendingWork();
}

int PluginProcessor::getViewMode() const
{
    return stateManager != nullptr ? stateManager->getUIState().getInt ("view_mode", 0) : 0;
}

float PluginProcessor::getViewScale() const
{
    // A restored state may carry any number here; one that cannot be a display size reads as 1.
    const auto scale = stateManager != nullptr ? stateManager->getUIState().getDouble ("view_scale", 1.0f) : 1.0f;
    return SettingsFile::isUsableScale (scale) ? scale : 1.0f;
}

void PluginProcessor::setViewMode (int mode)
{
    stateManager->setUIStateValue ("view_mode", mode);
    settings->setProperty ("view_mode", mode);
}

void PluginProcessor::setViewScale (float scale)
{
    const auto current = (double) getViewScale();
    const auto wanted = (double) scale;
    const auto same = (std::isfinite (current) && std::isfinite (wanted))
                          ? std::abs (current - wanted) <= 0.001 * std::max (std::abs (current), std::abs (wanted))
                          : current == wanted;
    if (same)
        return;

    stateManager->setUIStateValue ("view_scale", wanted);
    settings->setProperty ("view_scale", wanted);
}

bool PluginProcessor::showEditorDialog (const juce::String& title, std::unique_ptr<juce::Component> content,
                                        bool withDismissButton, bool closeOnOutsideClick)
{
    auto* editor = getActiveEditor();
    if (editor == nullptr)
        return false;

    FullClientDialog::show (*editor, title, std::move (content), withDismissButton, closeOnOutsideClick, 0.25f);
    return true;
}

static std::unique_ptr<juce::ModalComponentManager::Callback> makeModalCallback (std::function<void (int)> callback)
{
    if (! callback)
        return nullptr;
    return std::unique_ptr<juce::ModalComponentManager::Callback> (juce::ModalCallbackFunction::create (std::move (callback)));
}

void PluginProcessor::postToActiveEditor (std::function<void (juce::AudioProcessorEditor&)> call)
{
    editorCalls.post ([this, call = std::move (call)]
                      {
                          if (auto* editor = getActiveEditor())
                              call (*editor);
                      });
}

void PluginProcessor::showMessageAsync (const juce::String& text, std::function<void (int)> callback, const juce::String& buttonText)
{
    if (text.isEmpty())
        return;

    postToActiveEditor ([text, callback, buttonText] (juce::AudioProcessorEditor& editor)
    {
        FullClientDialog::showOkCancel (editor, text, makeModalCallback (callback), buttonText);
    });
}

void PluginProcessor::showOkMessageAsync (const juce::String& text, std::function<void (int)> callback)
{
    if (text.isEmpty())
        return;

    postToActiveEditor ([text, callback] (juce::AudioProcessorEditor& editor)
    {
        FullClientDialog::showMessageWithCallback (editor, text, makeModalCallback (callback), "Okay");
    });
}

const juce::String PluginProcessor::getName() const
{
    return AppAdapterImpl::getInstance().getProductName();
}

juce::String PluginProcessor::createEnvironmentReport() const
{
    auto& adapter = AppAdapterImpl::getInstance();
    juce::String compiler;
   #if defined(__clang__)
    compiler << "Clang " << __clang_major__ << "." << __clang_minor__;
   #elif defined(__GNUC__)
    compiler << "GCC " << __GNUC__ << "." << __GNUC_MINOR__;
   #else
    compiler << "an unknown compiler";
   #endif

    const auto buildDate = juce::Time::getCompilationDate().toString (true, false);
    const auto brand = juce::SystemStats::getCpuModel().trim();

    juce::String report;
    report << "Version: " << adapter.getProductName() << " " << adapter.getVersionString() << "\n";
    report << "Build: " << buildDate << " with " << compiler << "\n";
    report << "System: " << "Linux (Desktop)" << " with "
           << juce::SystemStats::getOperatingSystemName()
           << (juce::SystemStats::isOperatingSystem64Bit() ? " (64-bit)" : " (32-bit)")
           << " on " << juce::SystemStats::getNumCpus() << " Core, " << brand << "\n";
    report << "Plugin Info: " << getWrapperTypeDescription() << " running in "
           << juce::PluginHostType().getHostDescription() << " running at sample rate "
           << juce::String (getSampleRate() / 1000.0, 1) << " kHz with block size " << getBlockSize() << "\n";
    return report;
}

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    juce::Logger::writeToLog ("Prepare To Play: SR = " + juce::String (juce::roundToInt (sampleRate))
                              + ", SPB = " + juce::String (samplesPerBlock));

    inputAnalyser->prepare (sampleRate, samplesPerBlock);
    outputAnalyser->prepare (sampleRate, samplesPerBlock);

    // The records belong to the message thread; a host prepares from a thread of its own.
    preparedRampLength.store ((int) std::floor (sampleRate * 0.05));
    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPreparedRampLength();
    else
        triggerUpdate();

    setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);
    midiDevices->setSampleRate (sampleRate);
    {
        // The host knows the latency it prepared for when this call returns.
        const LatencyReporter::HostCall hostCall (*latencyReporter);
        chain->prepare (sampleRate, samplesPerBlock);
    }
    loadMeasurer.reset (sampleRate, samplesPerBlock);

    prepareProduct (sampleRate, samplesPerBlock);
}

void PluginProcessor::releaseResources()
{
    juce::Logger::writeToLog ("Release plugin resources");
    releaseProduct();
    inputLevel->reset();
    outputLevel->reset();
    // Without a timeout: a killed analyser thread would unwind through its own locks.
    inputAnalyser->stopThread (-1);
    outputAnalyser->stopThread (-1);
}

void PluginProcessor::memoryWarningReceived()
{
    const juce::MessageManagerLock mml;
    undoManager.clearUndoHistory();
}

double PluginProcessor::getLastTempo() const noexcept
{
    return chain->getTempo();
}

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    return chain != nullptr ? chain->getStage().getBypassParameter() : nullptr;
}

void PluginProcessor::latencyChanged (int newLatency)
{
    latencyReporter->report (newLatency);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

double PluginProcessor::readHostTempo()
{
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto bpm = position->getBpm())
                return *bpm;
    return 120.0;
}

static bool anySampleReaches (const juce::AudioBuffer<float>& buffer, float limit) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (reachesMagnitude (buffer.getReadPointer (ch), buffer.getNumSamples(), limit))
            return true;
    return false;
}

bool PluginProcessor::blockFailsSafetyCheck (const juce::AudioBuffer<float>& buffer) noexcept
{
    return anySampleReaches (buffer, 100.0f);
}

bool PluginProcessor::inputFailsSafetyCheck (const juce::AudioBuffer<float>& buffer) noexcept
{
    return anySampleReaches (buffer, std::numeric_limits<float>::infinity());
}

void PluginProcessor::registerLoad (double startMs, int numSamples)
{
    // The measurer only tries its lock: a contended block loses its time, never waits.
    loadMeasurer.registerRenderTime (juce::Time::getMillisecondCounterHiRes() - startMs, numSamples);
}

void PluginProcessor::feedAnalyser (FftAnalyser<float>& analyser, const juce::AudioBuffer<float>& buffer,
                                    int firstChannel, int numChannels)
{
    // The reader count is an atomic: the audio thread never waits for the analyser's client lock.
    if (analyser.getNumClients() > 0)
        analyser.pushBuffer (buffer, firstChannel, numChannels);
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    runBlock (buffer, midi, false);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The same road as "bypass": the host's input at the latency, crossfaded at each switch.
    runBlock (buffer, midi, true);
}

void PluginProcessor::runBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool hostBypass)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto numSamples = buffer.getNumSamples();

    chain->setTempo (readHostTempo());

    // Muted before anything hears it: the models' guards would turn it into finite noise
    // that the output check cannot tell from sound.
    const auto badInput = inputFailsSafetyCheck (buffer);
    if (badInput)
        buffer.clear();

    chain->process (buffer, midi, [this] (juce::AudioBuffer<float>& input)
                    {
                        inputAnalyserFeed (input, 0, input.getNumChannels());
                        inputLevel->measure (input, input.getNumSamples());
                    }, hostBypass);

    if (badInput || blockFailsSafetyCheck (buffer))
    {
        buffer.clear();
        chain->reset();
    }

    if (hostBypass)
        processProductBypassed (buffer, midi);
    else
        processProduct (buffer, midi);

    feedAnalyser (*outputAnalyser, buffer, 0, buffer.getNumChannels());
    outputLevel->measure (buffer, numSamples);
    registerLoad (start, numSamples);
}


//==============================================================================
void PluginProcessor::parameterChanged (const juce::String& id, float)
{
    auto it = smoothing.find (id);
    if (it == smoothing.end())
        return;
    it->second->changed.store (true);
    triggerUpdate();
}

void PluginProcessor::applyPreparedRampLength()
{
    const auto rampLength = preparedRampLength.exchange (-1);
    if (rampLength < 0)
        return;

    for (auto& entry : smoothing)
    {
        auto& s = *entry.second;
        s.rampLength = rampLength;
        s.current = s.target;
        s.remaining = 0;
    }
}

void PluginProcessor::handleAsyncUpdate()
{
    applyPreparedRampLength();

    for (auto& entry : smoothing)
    {
        auto& s = *entry.second;
        if (! s.changed.exchange (false))
            continue;

        auto* raw = parameters.getRawParameterValue (entry.first);
        if (raw == nullptr)
            continue;

        const auto mapped = mapParameterValue (entry.first, raw->load());
        if (! juce::approximatelyEqual (mapped, s.target))
        {
            s.target = mapped;
            if (s.rampLength > 0)
            {
                s.remaining = s.rampLength;
                s.step = (s.target - s.current) / (float) s.rampLength;
            }
            else
            {
                s.current = s.target;
                s.remaining = 0;
            }
        }
        smoothedParameterChanged (entry.first, mapped);
    }
}

const PluginProcessor::SmoothedParameter* PluginProcessor::getSmoothedParameter (const juce::String& id) const
{
    auto it = smoothing.find (id);
    return it != smoothing.end() ? it->second.get() : nullptr;
}

float PluginProcessor::mapParameterValue (const juce::String& id, float value)
{
    if (id == ParamIds::inLevel || id == ParamIds::outLevel)
        return kvb::VolumeFaderParameter::gainForPosition (value, -96.0f, 6.0f);
    return value;
}

FlaggedParameterAttachment::SliderAttachment* PluginProcessor::createSliderAttachment (const juce::String& id, juce::Slider& slider)
{
    // The framework asserts on an unknown id and hands back an attachment bound to nothing.
    if (parameters.getParameter (id) == nullptr)
        return nullptr;

    return new FlaggedParameterAttachment::SliderAttachment (*parameters.getParameter (id), slider, parameters.undoManager);
}

FlaggedParameterAttachment::ButtonAttachment* PluginProcessor::createButtonAttachment (const juce::String& id, juce::Button& button)
{
    if (parameters.getParameter (id) == nullptr)
        return nullptr;

    return new FlaggedParameterAttachment::ButtonAttachment (*parameters.getParameter (id), button, parameters.undoManager);
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    stateManager->getStateInformation (destData);
}

void PluginProcessor::setStateInformation (const void* data, int size)
{
    // A host may hold its blocks across its own state call: a change made in it need not wait
    // for blocks that will not come.
    const zbd::HostBlockTiming::ScopedHostStateCall inHostStateCall (chain->getBlockTiming());
    stateManager->setStateInformation (data, size);
}
} // namespace cmn
