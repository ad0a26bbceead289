#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "support/MessagePump.h"
#include "support/XInput.h"
#include "host/LoadedPlugin.h"
#include "host/MessageThreadWatch.h"
#include "host/RealTimePlayer.h"
#include "host/HostState.h"
#include "host/PedalLed.h"
#include "host/QuietSwap.h"
#include "host/ShownView.h"
#include "host/UserPresets.h"
#include "core/Preset.h"
#include "core/UserPresetsFolder.h"
#include "unit/presets/PresetTestSupport.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include "support/SanitizedRuntime.h"

#include <X11/keysym.h>

// Its own namespace: the host tests compile in batches, and their helpers share names.
namespace kz_preset_load_host_test
{

// A preset the host keeps (the plug-in's component state) loaded back: the component's setState,
// then the controller's setComponentState, as Ardour 7.3 loads its own presets. Ardour holds a
// lock across that load which its restartComponent takes again, so a plug-in that asks for a
// restart from inside it freezes the host for good; the host still has to hear of the loaded
// values to show them.
namespace
{
using namespace Steinberg;

constexpr double savedOutGain = 0.3, changedOutGain = 0.8;

/** The host's side of the controller, as Ardour 7.3 has it. It keeps its own view of every
    watched parameter (what its controls show): values it sends through the process call go
    there and to the processor only, never to the controller. A preset load holds a lock across
    the component's setState and the controller's setComponentState; unless the controller
    answered that as done, the component's state is read back and set into the controller
    again, and a load the controller took reads every value back into the view. restartComponent
    takes the lock again and then reads the values into the view. A call from inside a load is
    counted instead of waited for (Ardour would wait for good); a restart from another thread
    waits for the load to end, and is counted as stuck when it never does. */
class LockingComponentHandler : public Vst::IComponentHandler
{
public:
    /** How the host reads the controller's values after a load of its own. */
    enum class AfterLoad
    {
        readsBackWhenInStep,      // Ardour 7.3: re-syncs only an untaken load, reads back a taken one
        resyncsAndWaitsToBeTold   // always sets the component's state read back; reads only when told
    };

    explicit LockingComponentHandler (AfterLoad a = AfterLoad::readsBackWhenInStep) : afterLoad (a) {}

    void load (Vst::IComponent& component, Vst::IEditController& editController, MemoryStream& state)
    {
        const std::lock_guard<std::mutex> hostLock (lock);
        loadingThread.store (std::this_thread::get_id());
        state.seek (0, IBStream::kIBSeekSet, nullptr);
        component.setState (&state);
        state.seek (0, IBStream::kIBSeekSet, nullptr);
        auto inStep = editController.setComponentState (&state) == kResultOk;

        if (! inStep || afterLoad == AfterLoad::resyncsAndWaitsToBeTold)
            inStep = putComponentStateIntoController (component, editController);

        if (inStep && afterLoad == AfterLoad::readsBackWhenInStep)
            readValues();
        shownAfterLoad = editController.getParamNormalized (watched);
        loadingThread.store ({});
    }

    /** What the host does once it has made both halves: the component's state goes into the
        controller, and the values are read when the controller took it. */
    void synchronize (Vst::IComponent& component, Vst::IEditController& editController)
    {
        const std::lock_guard<std::mutex> hostLock (lock);
        loadingThread.store (std::this_thread::get_id());
        if (putComponentStateIntoController (component, editController))
            readValues();
        loadingThread.store ({});
    }

    /** The host's controls take values the host is about to send through the process call. */
    void show (const std::vector<std::pair<Vst::ParamID, Vst::ParamValue>>& values)
    {
        const std::lock_guard<std::mutex> l (recordLock);
        for (auto [id, value] : values)
            view[id] = value;
    }

    /** What the host's control of a watched parameter shows now. */
    Vst::ParamValue shown (Vst::ParamID id)
    {
        const std::lock_guard<std::mutex> l (recordLock);
        return view.count (id) != 0 ? view[id] : -1.0;
    }

    /** Waits until the host has been told that the values changed, and returns what its control
        of `watched` showed then; empty when it was never told. No message loop: the plug-in has
        its own message thread here. */
    std::optional<Vst::ParamValue> waitUntilTold()
    {
        std::unique_lock<std::mutex> l (recordLock);
        heard.wait_for (l, std::chrono::milliseconds (kztest::waitTimeoutMs), [this] { return told.has_value(); });
        return told;
    }

    /** From now on, only a new restart counts as told. */
    void forgetTold()
    {
        const std::lock_guard<std::mutex> l (recordLock);
        told.reset();
    }

    std::atomic<int> callsInsideALoad { 0 }, restartsStuck { 0 };
    Vst::IEditController* controller = nullptr;
    Vst::ParamID watched = 0;
    std::vector<Vst::ParamID> others;
    Vst::ParamValue shownAfterLoad = -1.0;

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (loadingThread.load() == std::this_thread::get_id())
        {
            ++callsInsideALoad;
            return kResultOk;
        }
        // Polled: ThreadSanitizer does not see a timed mutex taken with a time-out.
        std::unique_lock<std::mutex> hostLock (lock, std::defer_lock);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (kztest::waitTimeoutMs);
        while (! hostLock.try_lock() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (! hostLock.owns_lock())
        {
            ++restartsStuck;
            return kResultOk;
        }
        if ((flags & Vst::kParamValuesChanged) != 0)
        {
            readValues();
            {
                const std::lock_guard<std::mutex> l (recordLock);
                told = view[watched];
            }
            heard.notify_all();
        }
        return kResultOk;
    }

    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return countInsideALoad(); }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return countInsideALoad(); }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return countInsideALoad(); }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (queried, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    tresult countInsideALoad()
    {
        if (loadingThread.load() == std::this_thread::get_id())
            ++callsInsideALoad;
        return kResultOk;
    }

    static bool putComponentStateIntoController (Vst::IComponent& component, Vst::IEditController& editController)
    {
        MemoryStream state;
        if (component.getState (&state) != kResultOk)
            return false;
        state.seek (0, IBStream::kIBSeekSet, nullptr);
        return editController.setComponentState (&state) == kResultOk;
    }

    void readValues()
    {
        const std::lock_guard<std::mutex> l (recordLock);
        view[watched] = controller->getParamNormalized (watched);
        for (auto id : others)
            view[id] = controller->getParamNormalized (id);
    }

    const AfterLoad afterLoad;
    std::mutex lock;
    std::atomic<std::thread::id> loadingThread {};
    std::mutex recordLock;
    std::condition_variable heard;
    std::optional<Vst::ParamValue> told;
    std::map<Vst::ParamID, Vst::ParamValue> view;
};

/** One value for one parameter, at the block's start: the input changes of a process call. */
class ParameterChanges : public Vst::IParameterChanges
{
public:
    explicit ParameterChanges (const std::vector<std::pair<Vst::ParamID, Vst::ParamValue>>& values)
    {
        for (auto [id, value] : values)
            queues.push_back ({ id, value });
    }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return juce::isPositiveAndBelow (index, (int32) queues.size()) ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    struct Queue final : Vst::IParamValueQueue
    {
        Queue (Vst::ParamID i, Vst::ParamValue v) : id (i), value (v) {}

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return 1; }
        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& v) override
        {
            if (index != 0)
                return kResultFalse;
            sampleOffset = 0;
            v = value;
            return kResultTrue;
        }
        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

        tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID id;
        Vst::ParamValue value;
    };

    std::vector<Queue> queues;
};

/** The built bundle's component and controller, made and connected through the module's
    factory as a host does, with the given component handler on the controller. */
class RawInstance
{
public:
    explicit RawInstance (Vst::IComponentHandler& handler)
    {
        const auto binary = kztest::inBuild (KZ_VST3_BUNDLE_IN_BUILD).getChildFile ("Contents/x86_64-linux/Korvane-Zembrik.so");
        library = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry> (dlsym (library, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (library))
            return;
        entered = true;
        factory = getFactory();
        if (factory == nullptr)
            return;

        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component);
        }
        if (component == nullptr || component->initialize (hostContext()) != kResultOk)
            return;

        TUID controllerId {};
        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &controller) != kResultOk
            || controller->initialize (hostContext()) != kResultOk)
            return;

        component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);
        if (componentPoint == nullptr || controllerPoint == nullptr)
            return;
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        controller->setComponentHandler (&handler);
    }

    ~RawInstance()
    {
        if (processing)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        if (processor != nullptr)
            processor->release();
        if (controller != nullptr)
            controller->setComponentHandler (nullptr);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
                exit();
        if (library != nullptr)
            dlclose (library);
    }

    bool isReady() const { return controller != nullptr && componentPoint != nullptr && controllerPoint != nullptr; }

    /** Sets the component up for blocks at 48 kHz and starts processing, as a host does before
        it plays. */
    bool startProcessing()
    {
        if (component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor) != kResultOk || processor == nullptr)
            return false;
        Vst::BusInfo in {}, out {};
        if (component->getBusInfo (Vst::kAudio, Vst::kInput, 0, in) != kResultOk
            || component->getBusInfo (Vst::kAudio, Vst::kOutput, 0, out) != kResultOk)
            return false;
        inputChannels = in.channelCount;
        outputChannels = out.channelCount;
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };
        processing = processor->setupProcessing (setup) == kResultOk && component->setActive (true) == kResultOk;
        processing = processing && processor->setProcessing (true) == kResultOk;
        return processing;
    }

    /** One block with these input parameter changes, on a thread of the host's. */
    void processBlock (const std::vector<std::pair<Vst::ParamID, Vst::ParamValue>>& values)
    {
        std::thread audio ([&]
        {
            std::vector<std::vector<float>> in ((size_t) inputChannels, std::vector<float> ((size_t) blockSize)),
                                            out ((size_t) outputChannels, std::vector<float> ((size_t) blockSize));
            std::vector<float*> inPointers, outPointers;
            for (auto& channel : in)
                inPointers.push_back (channel.data());
            for (auto& channel : out)
                outPointers.push_back (channel.data());
            Vst::AudioBusBuffers inBus {}, outBus {};
            inBus.numChannels = inputChannels;
            inBus.channelBuffers32 = inPointers.data();
            outBus.numChannels = outputChannels;
            outBus.channelBuffers32 = outPointers.data();

            ParameterChanges changes (values), noChanges ({});
            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = blockSize;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            data.inputParameterChanges = &changes;
            data.outputParameterChanges = &noChanges;
            processor->process (data);
        });
        audio.join();
    }

    /** The controller's id of the parameter with this title, or -1. */
    int64 parameterId (const juce::String& title) const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == kResultOk
                && juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) info.title)) == title)
                return info.id;
        }
        return -1;
    }

    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;

private:
    FUnknown* hostContext() { return static_cast<Vst::IHostApplication*> (&host); }

    static constexpr int32 blockSize = 512;
    Vst::IAudioProcessor* processor = nullptr;
    bool processing = false;
    int32 inputChannels = 0, outputChannels = 0;

    Vst::HostApplication host;
    void* library = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};

/** Counts the hosted instance's restarts (the framework's host reports each as a program and
    parameter-info change) inside and after a state load on the message thread. */
struct RestartListener : juce::AudioProcessorListener
{
    RestartListener (juce::AudioPluginInstance& p, juce::AudioProcessorParameter& w) : plugin (p), watched (w) { plugin.addListener (this); }
    ~RestartListener() override { plugin.removeListener (this); }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! (details.programChanged && details.parameterInfoChanged))
            return;
        if (insideLoad)
            ++restartsInside;
        else
            valuesAfter.push_back (watched.getValue());
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    juce::AudioPluginInstance& plugin;
    juce::AudioProcessorParameter& watched;
    bool insideLoad = false;
    int restartsInside = 0;
    std::vector<float> valuesAfter;
};

/** The value of a node's parameter in the component's state, or empty. */
juce::String nodeValueInState (Vst::IComponent& component, const juce::String& uid, int instance, const juce::String& id)
{
    MemoryStream state;
    if (component.getState (&state) != kResultOk)
        return {};
    const auto document = juce::parseXML (kvb::readStateText (state.getData(), (size_t) state.getSize()));
    if (document == nullptr || document->getChildByName ("effect_chain") == nullptr)
        return {};
    for (auto* effect : document->getChildByName ("effect_chain")->getChildWithTagNameIterator ("effect"))
        if (effect->getStringAttribute ("uid") == uid && effect->getIntAttribute ("inst", -1) == instance)
            if (auto* nodeState = effect->getFirstChildElement())
                if (auto* parameter = nodeState->getChildByAttribute ("id", id))
                    return parameter->getStringAttribute ("value");
    return {};
}
} // namespace

// The plug-in runs its own message thread (no editor), as in Ardour 7.3 loading a preset without
// the plug-in's window: nothing re-enters the host inside the load, nothing waits for the host's
// lock for good, and once the load is through the host hears of the loaded value.
TEST (Vst3HostPresetLoad, AHostLockedAcrossTheLoadHearsOfTheLoadedValueAfterIt)
{
    LockingComponentHandler handler;
    RawInstance plugin (handler);
    ASSERT_TRUE (plugin.isReady());
    const auto outGain = plugin.parameterId ("Out Gain");
    ASSERT_GE (outGain, 0);
    handler.controller = plugin.controller;
    handler.watched = (Vst::ParamID) outGain;

    // Saves a preset with one value, then moves the control away from it, as a user does.
    plugin.controller->setParamNormalized (handler.watched, savedOutGain);
    MemoryStream preset;
    ASSERT_EQ (plugin.component->getState (&preset), kResultOk);
    plugin.controller->setParamNormalized (handler.watched, changedOutGain);
    ASSERT_NEAR (plugin.controller->getParamNormalized (handler.watched), changedOutGain, 1e-3);

    handler.load (*plugin.component, *plugin.controller, preset);
    EXPECT_EQ (handler.callsInsideALoad.load(), 0) << "the plug-in re-entered the host from inside its state call";
    EXPECT_NEAR (handler.shownAfterLoad, savedOutGain, 0.01);

    const auto told = handler.waitUntilTold();
    EXPECT_EQ (handler.restartsStuck.load(), 0) << "a restart waited for the host's lock while the host waited for the plug-in";
    ASSERT_TRUE (told.has_value()) << "the host never heard that the values changed";
    EXPECT_NEAR (*told, savedOutGain, 0.01) << "the host's control does not show the loaded value";

    // The same preset again: nothing changes, nothing re-enters, nothing waits.
    handler.load (*plugin.component, *plugin.controller, preset);
    EXPECT_EQ (handler.callsInsideALoad.load(), 0);
    EXPECT_EQ (handler.restartsStuck.load(), 0);
}

// With the editor open the host's thread is the plug-in's message thread: restarts the plug-in
// asks for inside the load, from either half, come from the host's message loop after it.
TEST (Vst3HostPresetLoad, WithTheEditorOpenTheRestartComesFromTheHostsLoopAfterTheLoad)
{
    kztest::RestartFromAnotherThreadFilter filter;
    auto plugin = kztest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* outGain = kztest::findParameter (*plugin, "Out Gain");
    ASSERT_NE (outGain, nullptr);
    kztest::HostWindow host (*plugin);
    ASSERT_NE (host.editor, nullptr);
    ASSERT_TRUE (kztest::dispatchPendingMessages());

    // A preset the host keeps, with Out Gain away from where the instance has it.
    auto document = kztest::readDocument (*plugin);
    ASSERT_NE (document, nullptr);
    auto* outLevel = document->getChildByName ("Parameters")->getChildByAttribute ("id", "out_level");
    ASSERT_NE (outLevel, nullptr);
    ASSERT_GT (std::abs (outGain->getValue() - savedOutGain), 0.1);
    outLevel->setAttribute ("value", savedOutGain);
    const auto preset = kztest::hostStateOf (*document);

    RestartListener listener (*plugin, *outGain);
    listener.insideLoad = true;
    plugin->setStateInformation (preset.getData(), (int) preset.getSize());
    listener.insideLoad = false;
    EXPECT_EQ (listener.restartsInside, 0) << "the plug-in re-entered the host from inside its state call";

    EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return ! listener.valuesAfter.empty(); }))
        << "the host never heard that the values changed";
    for (auto value : listener.valuesAfter)
        EXPECT_NEAR (value, savedOutGain, 0.01);
    host.close();
}

// The host moves Out Gain, Volume and Tone through the process call only (its controller never
// hears of them, as in Ardour 7.3 while nothing reads them), then loads a preset it saved before:
// its controls must show the preset's values. A host that reads the values back at the end of
// its load shows them when the load returns; one that reads only when told is told afterwards.
// Nothing re-enters the host inside the load and nothing waits for its lock for good.
TEST (Vst3HostPresetLoad, AfterItsLoadTheHostShowsTheLoadedValuesWhateverItSentThroughTheProcessCall)
{
    using AfterLoad = LockingComponentHandler::AfterLoad;
    for (auto afterLoad : { AfterLoad::readsBackWhenInStep, AfterLoad::resyncsAndWaitsToBeTold })
    {
        const auto readsBack = afterLoad == AfterLoad::readsBackWhenInStep;
        SCOPED_TRACE (readsBack ? "a host that reads back a load the controller took" : "a host that reads only when told");
        LockingComponentHandler handler (afterLoad);
        RawInstance plugin (handler);
        ASSERT_TRUE (plugin.isReady());
        ASSERT_TRUE (plugin.startProcessing());

        struct Watched { const char* title; const char* uid; int instance; const char* id; Vst::ParamValue moved; };
        const Watched watched[] { { "Out Gain", nullptr, 0, nullptr, 0.3 },
                                  { "Volume", "2014CA72-561A-4B6C-8063-1AE49A46906F", 1, "gain", 0.9 },
                                  { "Tone", "FAD8DF73-921A-405F-94F7-495C48440AA5", 0, "tone", 0.75 } };
        std::vector<Vst::ParamID> ids;
        for (auto& w : watched)
        {
            const auto id = plugin.parameterId (w.title);
            ASSERT_GE (id, 0) << w.title;
            ids.push_back ((Vst::ParamID) id);
        }
        handler.controller = plugin.controller;
        handler.watched = ids.back();
        handler.others = ids;
        const auto controllerValues = [&]
        {
            std::vector<std::pair<Vst::ParamID, Vst::ParamValue>> values;
            for (auto id : ids)
                values.push_back ({ id, plugin.controller->getParamNormalized (id) });
            return values;
        };

        // A value that changes when the host first puts the component's state into the
        // controller is told to it: that restart is over before the test goes on.
        const auto beforeSync = controllerValues();
        handler.synchronize (*plugin.component, *plugin.controller);
        if (controllerValues() != beforeSync)
        {
            ASSERT_TRUE (handler.waitUntilTold().has_value()) << "the host never heard of the values of its first sync";
        }
        handler.forgetTold();

        // The preset holds the values the instance started with; the host moves each away.
        const auto loaded = controllerValues();
        std::vector<std::pair<Vst::ParamID, Vst::ParamValue>> moved;
        for (size_t i = 0; i < loaded.size(); ++i)
        {
            ASSERT_GT (std::abs (loaded[i].second - watched[i].moved), 0.1) << watched[i].title;
            moved.push_back ({ loaded[i].first, watched[i].moved });
        }
        MemoryStream preset;
        ASSERT_EQ (plugin.component->getState (&preset), kResultOk);
        std::vector<juce::String> savedTexts;
        for (auto& w : watched)
            savedTexts.push_back (w.uid != nullptr ? nodeValueInState (*plugin.component, w.uid, w.instance, w.id) : juce::String());

        handler.show (moved);
        plugin.processBlock (moved);
        // The pedal's knobs take a host's value on the plug-in's message thread.
        for (size_t i = 0; i < std::size (watched); ++i)
        {
            if (watched[i].uid != nullptr)
            {
                ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return nodeValueInState (*plugin.component, watched[i].uid, watched[i].instance, watched[i].id) != savedTexts[i]; }))
                    << watched[i].title << " never took the host's value";
            }
        }

        handler.load (*plugin.component, *plugin.controller, preset);
        EXPECT_EQ (handler.callsInsideALoad.load(), 0) << "the plug-in re-entered the host from inside its state call";
        if (readsBack)
        {
            for (size_t i = 0; i < loaded.size(); ++i)
                EXPECT_NEAR (handler.shown (loaded[i].first), loaded[i].second, 0.01)
                    << "when the load returned, the host's " << watched[i].title << " shows " << handler.shown (loaded[i].first);
        }

        const auto told = handler.waitUntilTold();
        EXPECT_EQ (handler.restartsStuck.load(), 0) << "a restart waited for the host's lock while the host waited for the plug-in";
        ASSERT_TRUE (told.has_value()) << "the host never heard that the values changed";
        for (size_t i = 0; i < loaded.size(); ++i)
            EXPECT_NEAR (handler.shown (loaded[i].first), loaded[i].second, 0.01)
                << "after it was told, the host's " << watched[i].title << " shows " << handler.shown (loaded[i].first);
        EXPECT_EQ (handler.callsInsideALoad.load(), 0);
    }
}

//==============================================================================
namespace
{
/** A host whose audio thread runs a block every block length, as a real-time host does, each
    under the host's process lock; while another thread holds that lock (Ardour 7.3 holds it
    across a preset load from its menu) the cycle passes the plug-in by. */
class LockingRealTimeHost
{
public:
    LockingRealTimeHost (juce::AudioPluginInstance& p, double sampleRate, int samplesPerBlock)
        : plugin (p), buffer (2, samplesPerBlock),
          period (std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (samplesPerBlock / sampleRate)))
    {
        thread = std::thread ([this]
        {
            juce::MidiBuffer midi;
            long long position = 0;
            for (auto next = std::chrono::steady_clock::now(); ! stop.load(); next += period)
            {
                std::this_thread::sleep_until (next);
                const auto late = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - next).count();
                if (late > latestMs.load())
                    latestMs.store (late);
                std::unique_lock<std::mutex> processLock (lock, std::try_to_lock);
                if (! processLock.owns_lock())
                    continue;
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.25f * (float) std::sin (0.03 * (double) (position + i)));
                plugin.processBlock (buffer, midi);
                position += buffer.getNumSamples();
                ++blocks;
            }
        });
    }

    ~LockingRealTimeHost()
    {
        stop.store (true);
        thread.join();
    }

    /** The most a cycle of the host started behind its time so far, in milliseconds. */
    double latestCycleMs() const { return latestMs.load(); }

    /** Waits until the host has run this many more blocks. */
    bool runFor (int numBlocks)
    {
        const kztest::Awaited ran ([this, target = blocks.load() + numBlocks] { return blocks.load() >= target; });
        return ran.runMessageLoopUntilTrue();
    }

    /** Loads the state as the host loads its own preset, holding its process lock across the
        call; the call's time in milliseconds, or -1 when a block ran during it. */
    double loadHoldingBlocks (const juce::MemoryBlock& state)
    {
        const std::lock_guard<std::mutex> processLock (lock);
        const auto blocksBefore = blocks.load();
        const auto start = std::chrono::steady_clock::now();
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        const auto took = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        return blocks.load() == blocksBefore ? took : -1.0;
    }

private:
    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer;
    const std::chrono::steady_clock::duration period;
    std::mutex lock;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<double> latestMs { 0.0 };
    std::thread thread;
};
} // namespace

// A host that holds its blocks across the state call (its process lock, as Ardour 7.3 loading its
// own preset) runs none until the call returns, while its track passes the input by unprocessed:
// the call must not wait for the pedal to fade out, which only blocks can do. At blocks of 256,
// 1024 and 2048 samples, after the host has played a while, the fastest of a few such loads,
// and the fastest of a few loads before any block ran, return within one block length and 10 ms,
// the state's own work included. The first bound holds where the host's own blocks come on
// time: blocks that a busy machine holds back look like held ones for as long as they are late,
// and a change made before a late block comes clicks.
TEST (Vst3HostPresetLoad, AHostHoldingItsBlocksAcrossTheLoadIsNotKeptWaitingForThem)
{
    kztest::RestartFromAnotherThreadFilter filter; // the loaded factor's latency reaches the host
    constexpr double sampleRate = 48000.0;
    const int blockSizes[] = { 256, 1024, 2048 };
    auto plugin = kztest::loadPlugin (sampleRate, 256);
    ASSERT_NE (plugin, nullptr);

    // The instance's own state with the default preset in place, and another Out Gain.
    auto document = kztest::readDocumentWithItsPreset (*plugin);
    ASSERT_NE (document, nullptr);
    auto* outLevel = document->getChildByName ("Parameters")->getChildByAttribute ("id", "out_level");
    ASSERT_NE (outLevel, nullptr);
    outLevel->setAttribute ("value", savedOutGain);
    const auto preset = kztest::hostStateOf (*document);

    const auto milliseconds = [] (auto from) { return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - from).count(); };
    const auto print = [] (const char* what, const std::vector<double>& times)
    {
        std::cout << " " << what;
        for (auto t : times)
            std::cout << " " << t;
        std::cout << " ms;";
    };

    // The state's own work, before any block has ever run.
    std::map<int, std::vector<double>> idleTimes;
    for (auto blockSize : blockSizes)
    {
        plugin->prepareToPlay (sampleRate, blockSize);
        for (int load = 0; load < 5; ++load)
        {
            const auto start = std::chrono::steady_clock::now();
            plugin->setStateInformation (preset.getData(), (int) preset.getSize());
            idleTimes[blockSize].push_back (milliseconds (start));
        }
        plugin->releaseResources();
    }

    for (auto blockSize : blockSizes)
    {
        plugin->prepareToPlay (sampleRate, blockSize);
        const auto blockMs = 1000.0 * blockSize / sampleRate;
        std::vector<double> times;
        double latestCycleMs = 0.0;
        {
            LockingRealTimeHost host (*plugin, sampleRate, blockSize);
            // A session plays before anybody loads a preset: the plug-in has seen its blocks come.
            ASSERT_TRUE (host.runFor ((int) std::ceil (1.5 * sampleRate / blockSize))) << blockSize << " samples: the host's blocks never ran";
            for (int load = 0; load < 8; ++load)
            {
                ASSERT_TRUE (host.runFor (3)) << blockSize << " samples: the host's blocks stopped";
                const auto took = host.loadHoldingBlocks (preset);
                ASSERT_GE (took, 0.0) << blockSize << " samples: a block ran while the host held its lock";
                times.push_back (took);
            }
            ASSERT_TRUE (host.runFor (2)) << blockSize << " samples: the host's blocks stopped after the loads";
            latestCycleMs = host.latestCycleMs();
        }
        plugin->releaseResources();

        const auto& idle = idleTimes[blockSize];
        const auto fastestHeld = *std::min_element (times.begin(), times.end());
        const auto fastestIdle = *std::min_element (idle.begin(), idle.end());
        std::cout << "Blocks of " << blockSize << " samples (" << blockMs << " ms):";
        print ("held across the load, it took", times);
        print ("with no blocks, it took", idle);
        std::cout << " the host's cycles started up to " << latestCycleMs << " ms late" << std::endl;
       #if ! KZ_SANITIZED_RUNTIME
        // Under a sanitizer the load's own work alone takes longer than that.
        if (latestCycleMs < 3.0)
        {
            EXPECT_LT (fastestHeld, blockMs + 10.0) << blockSize << " samples: the state call kept a host that held its blocks waiting";
        }
        else
        {
            std::cout << "The machine held the host's own blocks back: the held loads are not timed" << std::endl;
        }
        EXPECT_LT (fastestIdle, blockMs + 10.0) << blockSize << " samples: the state call's own work took longer than a block and 10 ms";
       #else
        juce::ignoreUnused (fastestHeld, fastestIdle);
       #endif

        const auto loaded = kztest::readDocument (*plugin);
        ASSERT_NE (loaded, nullptr);
        EXPECT_NEAR (loaded->getChildByName ("Parameters")->getChildByAttribute ("id", "out_level")->getDoubleAttribute ("value"),
                     savedOutGain, 0.01) << blockSize << " samples: the state was not loaded";
    }
}

//==============================================================================
namespace
{
using kztest::MessageThreadWatch;
using kztest::RealTimePlayer;

/** The current preset's name as the instance's state holds it. */
juce::String currentPresetName (juce::AudioPluginInstance& plugin)
{
    const auto document = kztest::readDocument (plugin);
    const auto* state = document != nullptr ? document->getChildByName ("Preset_State") : nullptr;
    const auto* preset = state != nullptr ? state->getChildByName ("Preset") : nullptr;
    return preset != nullptr ? preset->getStringAttribute ("name") : juce::String ("(none)");
}

/** Whether the instance's state marks its current preset as changed since it was loaded. */
bool presetMarkedChanged (juce::AudioPluginInstance& plugin)
{
    const auto document = kztest::readDocument (plugin);
    const auto* state = document != nullptr ? document->getChildByName ("Preset_State") : nullptr;
    return state != nullptr && state->getIntAttribute ("preset_dirty", 0) != 0;
}

/** Writes a user preset "Fuzz Wall" beside the factory's "Default": the default graph with the
    drive's four stages at full sustain, so a step between the two changes the sound. */
bool writeFuzzWallPreset()
{
    return kztest::writeUserPreset ("Fuzz Wall", [] (juce::XmlElement& chain)
    {
        for (auto* effect : chain.getChildWithTagNameIterator ("effect"))
            if (effect->getStringAttribute ("uid") == "B3611F91-7CE6-484D-A065-B1A6A030CDF4")
                if (auto* parameters = effect->getChildByName ("Parameters"))
                    for (auto* p : parameters->getChildWithTagNameIterator ("PARAM"))
                    {
                        if (p->getStringAttribute ("id") == "sustain")
                            p->setAttribute ("value", 1.0);
                        if (p->getStringAttribute ("id") == "n_stages")
                            p->setAttribute ("value", 3.0);
                    }
    });
}

/** Steps to the next preset with the arrow key. The keys go to the preset selector once it shows
    that it has them: a click on the face gives the window the keys, Tab hands them on to the
    selector. False when it never takes them. */
bool stepWithTheArrowKeyIn (const kztest::ShownView& shown, kztest::XInput& input)
{
    if (! shown.ringShows())
    {
        input.click (shown.onScreen ({ 253 + 185, 61 + 195 }));
        if (! shown.settle())
            return false;
        input.pressKey (XK_Tab);
    }
    if (! kztest::runMessageLoopUntilReady ([&] { return shown.ringShows(); }))
        return false;
    input.pressKey (XK_Right);
    return true;
}

/** What a player at the editor starts from: the presets "Default" and "Fuzz Wall", the X
    server's input, and an instance at a block size with its editor open, its face on the screen
    and "Default" current. */
class Vst3HostPresetChange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (writeFuzzWallPreset());
        ASSERT_TRUE (input.isAvailable()) << "needs an X server with the XTEST extension";
    }

    void TearDown() override { close(); }

    /** Loads and prepares an instance at this block size and opens its editor. */
    void open (int blockSize)
    {
        openPlugin = kztest::loadPlugin (48000.0, blockSize);
        ASSERT_NE (openPlugin, nullptr);
        openPlugin->prepareToPlay (48000.0, blockSize);
        openHost = std::make_unique<kztest::HostWindow> (*openPlugin);
        ASSERT_NE (openHost->editor, nullptr);
        ASSERT_TRUE (kztest::runMessageLoopUntil ([this] { return kztest::ledBrightness (openHost->window) > 400; }))
            << "the face is on the screen with its LED lit";
        openView = std::make_unique<kztest::ShownView> (*openHost, input);
        ASSERT_EQ (currentPresetName (*openPlugin), "Default");
    }

    /** Closes the editor and releases the instance. */
    void close()
    {
        player.reset();
        messageThread.reset();
        openView.reset();
        openHost.reset();
        if (openPlugin != nullptr)
            openPlugin->releaseResources();
        openPlugin.reset();
    }

    /** A change a player makes at the editor or through the host, and the preset current after it. */
    struct Change
    {
        const char* what;
        std::function<void()> make;
        juce::String presetAfter;
        bool changesTheSound;
        std::function<void()> before = {}; // done and played out before the change; the change leaves the preset unmarked
    };

    kztest::RestartFromAnotherThreadFilter filter; // the loaded factor's latency reaches the host
    kztest::TemporaryHome home;
    kztest::XInput input;
    std::unique_ptr<juce::AudioPluginInstance> openPlugin;
    std::unique_ptr<kztest::HostWindow> openHost;
    std::unique_ptr<kztest::ShownView> openView;
    std::optional<MessageThreadWatch> messageThread;
    std::optional<RealTimePlayer> player;
};

/** The editor open at one live block size, 32 to 2048 samples, with a note playing through the
    instance at real-time pace while the message thread is watched: where a test of changes made
    while the sound plays starts. One test per block size, so that they can run side by side. */
class Vst3HostPresetLoadLive : public Vst3HostPresetChange, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        Vst3HostPresetChange::SetUp();
        ASSERT_FALSE (HasFatalFailure());
        open (GetParam());
        ASSERT_FALSE (HasFatalFailure());
        messageThread.emplace();
        player.emplace (*openPlugin, GetParam());
        ASSERT_TRUE (player->playFor (1.0)) << "the host's blocks stopped";
    }

    /** Makes the changes one after another, each judged as a quiet swap, and holds the median
        silence of those that change the sound to its bound. */
    void expectEachSwapQuiet (const std::vector<Change>& changes)
    {
        std::vector<size_t> silences; // of the changes that change the sound, excused or not
        for (const auto& change : changes)
        {
            if (change.before)
            {
                change.before();
                ASSERT_FALSE (HasFatalFailure());
            }
            const auto from = player->position();
            const auto level = player->peak (from - (size_t) (0.1 * 48000.0), from);
            change.make();
            ASSERT_TRUE (openView->settle());
            ASSERT_TRUE (player->playFor (0.3));
            const auto to = player->position();
            // The host's call for the state holds its blocks back: made once they are counted.
            ASSERT_EQ (currentPresetName (*openPlugin), change.presetAfter) << change.what;
            if (change.before)
            {
                EXPECT_FALSE (presetMarkedChanged (*openPlugin)) << change.what << " left the preset marked as changed";
            }

            kztest::expectAQuietSwap (*player, *messageThread, GetParam(), from, to, level, change.what, change.changesTheSound);
            ASSERT_FALSE (HasFatalFailure());
            if (change.changesTheSound)
                silences.push_back (player->longestSilence (from, to));
        }
        kztest::expectAMedianSilenceOfAtMost64Samples (silences, GetParam());
    }
};
} // namespace

// A player steps through the presets with the preset selector's arrow keys and switches between
// A and B with the toolbar's buttons while a note plays through the host at 32 to 2048 samples a
// block. A change fades the old sound out and the new one in, with at most 64 silent samples
// between them: the new nodes are built before the fade and only their swap falls between two
// blocks. A switch to a side that holds the same sound changes nothing heard. From the preset
// menu's toolbar, a reset after the host moved a knob is such a change, while a reset of the
// unchanged preset, and a save as a new preset (which then becomes current), change nothing heard;
// both leave the preset unmarked. Nothing clicks. The silence is held to its bound where the
// machine ran the host's cycles and the message thread on time: one that holds the threads back
// makes every change wait for them. The median silence of the changes that change the sound is
// held to the bound whatever the machine does: a busy one excuses single rows, never most of them.
TEST_P (Vst3HostPresetLoadLive, APresetStepOrAnABSwitchIsSilentForAtMost64Samples)
{
    const auto blockSize = GetParam();
    const auto savedName = "kept " + juce::String (blockSize);
    auto& plugin = *openPlugin;
    const auto& shown = *openView;

    const auto stepWithTheArrowKey = [&] { ASSERT_TRUE (stepWithTheArrowKeyIn (shown, input)) << "the preset selector never took the keys"; };
    // The preset menu opens from the selector; its first item is the toolbar of the
    // preset actions: reset, then save (a user preset's only), then save as.
    const juce::Point<int> presetSelector (450, 16), toolbarGapInMenu (371, 58), resetInMenu (351, 58),
        saveAsInMenuOfAUserPreset (435, 58), nameFieldEdge (237, 215);
    const auto clickInPresetMenu = [&] (juce::Point<int> item)
    {
        const auto menuShows = [&] { return kztest::ShownView::near (shown.shownAt (toolbarGapInMenu), kztest::ShownView::themeColour (ThemeColourId::toolbarBackground)); };
        input.click (shown.onScreen (presetSelector));
        ASSERT_TRUE (kztest::runMessageLoopUntil (menuShows)) << "the preset menu never opened";
        shown.clickMenuItem (item);
    };
    const auto resetFromThePresetMenu = [&] { clickInPresetMenu (resetInMenu); };
    // The save dialog opens with the keys in its Name field, its proposed name selected:
    // what is typed replaces it.
    const auto saveAsFromThePresetMenu = [&]
    {
        const auto nameHasTheKeys = [&] { return kztest::ShownView::near (shown.shownAt (nameFieldEdge), kztest::ShownView::themeColour (ThemeColourId::textEditorCaret)); };
        clickInPresetMenu (saveAsInMenuOfAUserPreset);
        ASSERT_TRUE (kztest::runMessageLoopUntil (nameHasTheKeys)) << "the save dialog never opened";
        shown.type (savedName.toRawUTF8());
        const kztest::Awaited closed ([&] { return ! nameHasTheKeys(); });
        input.pressKey (XK_Return);
        ASSERT_TRUE (closed.runMessageLoopUntilTrue()) << "Return left the save dialog open";
    };
    // As a host moves it: the value reaches the pedal through the host's next blocks.
    auto* tone = kztest::findParameter (plugin, "Tone");
    ASSERT_NE (tone, nullptr);
    const auto theHostMovesTheToneKnob = [&]
    {
        tone->setValueNotifyingHost (tone->getValue() < 0.5f ? 0.9f : 0.1f);
        ASSERT_TRUE (kztest::runMessageLoopUntilReady ([&] { return presetMarkedChanged (plugin); })) << "the pedal never took the host's tone";
        ASSERT_TRUE (player->playFor (0.5));
    };
    expectEachSwapQuiet ({
        { "a step to the next preset", stepWithTheArrowKey, "Fuzz Wall", true },
        { "a step back round to the first", stepWithTheArrowKey, "Default", true },
        { "the first switch to B, a copy of A", [&] { input.click (shown.onScreen ({ 217, 16 })); }, "Default", false },
        { "a step on B", stepWithTheArrowKey, "Fuzz Wall", true },
        { "a switch to A", [&] { input.click (shown.onScreen ({ 171, 16 })); }, "Default", true },
        { "a switch to B", [&] { input.click (shown.onScreen ({ 217, 16 })); }, "Fuzz Wall", true },
        { "a reset of the unchanged preset", resetFromThePresetMenu, "Fuzz Wall", false },
        { "a reset after the host moved a knob", resetFromThePresetMenu, "Fuzz Wall", true, theHostMovesTheToneKnob },
        { "a save as a new preset after the host moved a knob", saveAsFromThePresetMenu, savedName, false, theHostMovesTheToneKnob },
    });
    ASSERT_FALSE (HasFatalFailure());

    const auto saved = cmn::getUserPresetsFolder().findChildFiles (juce::File::findFiles, true, savedName + ".zembrik_preset");
    ASSERT_EQ (saved.size(), 1) << "the save wrote no file";
}

// A player undoes and redoes a preset step and an A/B switch with the toolbar's buttons while a
// note plays through the host at 32 to 2048 samples a block. The nodes that come back, which the
// undo history keeps without their storage, get it back and are prepared before the fade starts,
// so only their swap falls between two blocks, as for the step or the switch itself: at most 64
// silent samples, and no click; the median of the changes, excused or not, too.
TEST_P (Vst3HostPresetLoadLive, AnUndoOrRedoOfAStepOrAnABSwitchIsSilentForAtMost64Samples)
{
    const auto& shown = *openView;

    const auto press = [&] (juce::Point<int> button) { return [&, button] { input.click (shown.onScreen (button)); }; };
    const auto step = [&] { ASSERT_TRUE (stepWithTheArrowKeyIn (shown, input)) << "the preset selector never took the keys"; };
    const juce::Point<int> undo (79, 16), redo (125, 16), a (171, 16), b (217, 16);
    expectEachSwapQuiet ({
        { "a step to the next preset", step, "Fuzz Wall", true },
        { "Undo of the step", press (undo), "Default", true },
        { "Redo of the step", press (redo), "Fuzz Wall", true },
        { "the first switch to B, a copy of A", press (b), "Fuzz Wall", false },
        { "a step on B", step, "Default", true },
        { "a switch to A", press (a), "Fuzz Wall", true },
        { "Undo of the switch", press (undo), "Default", true },
        { "Redo of the switch", press (redo), "Fuzz Wall", true },
        { "Undo of the switch again", press (undo), "Default", true },
        { "Undo of the step on B", press (undo), "Fuzz Wall", true },
    });
}

// A host whose cycles come late now and then: the cycle after one where the sound fades comes
// 12 ms late, later than the host's cycles came before. A change made at the editor (a step, an
// A/B switch, an undo or redo) waits for its fade all the same, since the host goes on with its
// blocks, late or not: none switches under full sound, each leaves exact zeros between the two
// sounds and no click. Only a host's own state call, across which a host may hold its blocks,
// goes ahead once a block is overdue. With the host's blocks stopped altogether, a step still
// completes.
TEST_P (Vst3HostPresetLoadLive, AChangeAtTheEditorWhileTheHostsCyclesComeLateNeverSwitchesUnderFullSound)
{
    const auto& shown = *openView;
    const auto press = [&] (juce::Point<int> button) { return [&, button] { input.click (shown.onScreen (button)); }; };
    const auto step = [&] { ASSERT_TRUE (stepWithTheArrowKeyIn (shown, input)) << "the preset selector never took the keys"; };
    const juce::Point<int> undo (79, 16), redo (125, 16), a (171, 16), b (217, 16);
    const Change changes[] = {
        { "a step to the next preset", step, "Fuzz Wall", true },
        { "a step back round to the first", step, "Default", true },
        { "the first switch to B, a copy of A", press (b), "Default", false },
        { "a step on B", step, "Fuzz Wall", true },
        { "a switch to A", press (a), "Default", true },
        { "Undo of the switch", press (undo), "Fuzz Wall", true },
        { "Redo of the switch", press (redo), "Default", true },
        { "Undo of the switch again", press (undo), "Fuzz Wall", true },
    };

    constexpr double lateMs = 12.0;
    player->holdBackACycleAsTheSoundFades (lateMs);
    for (const auto& change : changes)
    {
        const auto from = player->position();
        const auto level = player->peak (from - (size_t) (0.1 * 48000.0), from);
        change.make();
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_TRUE (openView->settle());
        ASSERT_TRUE (player->playFor (0.3));
        const auto to = player->position();
        ASSERT_EQ (currentPresetName (*openPlugin), change.presetAfter) << change.what;

        const auto silence = player->longestSilence (from, to);
        const auto click = player->largestPeriodChange (from, to) / level;
        const auto latest = player->latestCycleMs (from, to);
        std::cout << GetParam() << " samples, " << change.what << ": longest silence " << silence << " samples, period change "
                  << click << " of the level, the host's cycles up to " << latest << " ms late" << std::endl;
        ASSERT_GT (level, 0.05f) << change.what << ": the note plays before the change";
        if (! change.changesTheSound)
            continue;
        EXPECT_GE (latest, 0.9 * lateMs) << change.what << ": no cycle came late while the sound faded";
        EXPECT_GE (silence, 1u) << change.what << " switched under full sound";
        EXPECT_LT (click, 0.5f) << change.what << " clicks";
    }

    player->holdBackACycleAsTheSoundFades (0.0);
    player->stopPlaying();
    step();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (kztest::runMessageLoopUntil ([this] { return currentPresetName (*openPlugin) == "Default"; }))
        << "a step with the host's blocks stopped never completed";
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, Vst3HostPresetLoadLive, ::testing::Values (32, 64, 256, 2048),
                          [] (const ::testing::TestParamInfo<int>& size) { return std::to_string (size.param) + "Samples"; });

// The audio thread through preset changes made every way while a host plays at real-time pace
// with the editor open: steps with the arrow key, A/B switches, and the host's own state loads
// on its message thread. Each change holds the sound out for a while, so the blocks run the
// chain's fades and the first blocks after a swap; a block that starts before the swap runs its
// quiet branch, which the smallest blocks meet most often. In every process call, from
// the player's first on its new thread, the audio thread takes none but the framework's own
// locks (AudioThreadRules.h), posts no message and neither allocates nor frees.
TEST_F (Vst3HostPresetChange, ThroughStepsABSwitchesAndTheHostsStateLoadsTheAudioThreadLocksPostsAndAllocatesNothingOfItsOwn)
{
    for (auto blockSize : { 32, 64, 2048 })
    {
        SCOPED_TRACE (juce::String (blockSize) + " samples a block");
        open (blockSize);
        ASSERT_FALSE (HasFatalFailure());
        auto& plugin = *openPlugin;
        const auto& shown = *openView;

        // The test host sizes its own buffers in its first process call ever: made once, on
        // a thread of its own, so that the player's thread is still new to the plug-in.
        std::thread ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            buffer.clear();
            plugin.processBlock (buffer, midi);
        }).join();
        player.emplace (plugin, blockSize, RealTimePlayer::Watch::everyProcessCall);
        ASSERT_TRUE (player->playFor (0.5));

        // The host keeps the instance's states as its own presets, and loads them back.
        std::map<juce::String, juce::MemoryBlock> hostPresets;
        const auto keepAsTheHostsPreset = [&] { plugin.getStateInformation (hostPresets[currentPresetName (plugin)]); };
        const auto theHostLoads = [&] (const char* name)
        {
            return [&, name]
            {
                const auto& state = hostPresets[name];
                plugin.setStateInformation (state.getData(), (int) state.getSize());
            };
        };
        const auto step = [&] { ASSERT_TRUE (stepWithTheArrowKeyIn (shown, input)) << "the preset selector never took the keys"; };

        const Change changes[] = {
            { "a step to the next preset", step, "Fuzz Wall", true },
            { "the host's load of its preset \"Default\"", theHostLoads ("Default"), "Default", true },
            { "the host's load of its preset \"Fuzz Wall\"", theHostLoads ("Fuzz Wall"), "Fuzz Wall", true },
            { "the first switch to B, a copy of A", [&] { input.click (shown.onScreen ({ 217, 16 })); }, "Fuzz Wall", false },
            { "a step on B", step, "Default", true },
            { "a switch to A", [&] { input.click (shown.onScreen ({ 171, 16 })); }, "Fuzz Wall", true },
            { "a switch to B", [&] { input.click (shown.onScreen ({ 217, 16 })); }, "Default", true },
            { "the host's load of its preset \"Fuzz Wall\" on B", theHostLoads ("Fuzz Wall"), "Fuzz Wall", true },
        };

        keepAsTheHostsPreset();
        int changesHeardFading = 0;
        for (const auto& change : changes)
        {
            const auto from = player->position();
            change.make();
            ASSERT_FALSE (HasFatalFailure()) << change.what;
            ASSERT_TRUE (shown.settle());
            ASSERT_TRUE (player->playFor (0.3));
            ASSERT_EQ (currentPresetName (plugin), change.presetAfter) << change.what;
            if (hostPresets.count (change.presetAfter) == 0)
                keepAsTheHostsPreset();
            // The sound went out: the blocks ran through the change's quiet part (a machine
            // that holds a cycle back has the change made at once, by design).
            if (change.changesTheSound && player->longestSilence (from, player->position()) > 0)
                ++changesHeardFading;
        }
        EXPECT_GT (changesHeardFading, 0) << "no change took the sound out: the blocks never ran through a change's quiet part";

        player->stopPlaying();
        const auto& record = player->watched();
        SCOPED_TRACE (kztest::describe (record));
        EXPECT_EQ (kztest::listed (kztest::breachesOf (record, {})), juce::String());
        if (kztest::AudioThreadWatch::watchesLocksAndWrites())
        {
            EXPECT_EQ (kztest::countTakenBy (record, "juce::JuceVST3Component::"), (std::size_t) record.calls)
                << "the hook does not see the wrapper's callback lock inside the plug-in";
        }
        close();
    }
}
} // namespace kz_preset_load_host_test
