#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "support/MessagePump.h"
#include "host/LoadedPlugin.h"
#include "host/HostState.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <thread>

// A preset the host keeps (the plug-in's component state) loaded back: the component's setState,
// then the controller's setComponentState, as Ardour 7.3 loads its own presets. Ardour holds a
// lock across that load which its restartComponent takes again, so a plug-in that asks for a
// restart from inside it freezes the host for good; the host still has to hear of the loaded
// values to show them.
namespace
{
using namespace Steinberg;

constexpr double savedOutGain = 0.3, changedOutGain = 0.8;

/** The host's side of the controller, as Ardour 7.3 has it: a lock held across each preset load
    (the component's setState, the controller's setComponentState, then the component's state
    read back into the controller and the controls' values read) and taken again by
    restartComponent, which then reads the values for the host's controls (Ardour reads nothing
    back on its own). A call from inside a load is counted instead of waited for (Ardour would
    wait for good); a restart from another thread waits for the load to end, and is counted as
    stuck when it never does. */
class LockingComponentHandler : public Vst::IComponentHandler
{
public:
    void load (Vst::IComponent& component, Vst::IEditController& editController, MemoryStream& state)
    {
        const std::lock_guard<std::mutex> hostLock (lock);
        loadingThread.store (std::this_thread::get_id());
        state.seek (0, IBStream::kIBSeekSet, nullptr);
        component.setState (&state);
        state.seek (0, IBStream::kIBSeekSet, nullptr);
        editController.setComponentState (&state);

        MemoryStream readBack;
        if (component.getState (&readBack) == kResultOk)
        {
            readBack.seek (0, IBStream::kIBSeekSet, nullptr);
            editController.setComponentState (&readBack);
        }
        shownAfterLoad = editController.getParamNormalized (watched);
        loadingThread.store ({});
    }

    /** Waits until the host has been told that the values changed, and returns what its control
        read then; empty when it was never told. No message loop: the plug-in has its own
        message thread here. */
    std::optional<Vst::ParamValue> waitUntilTold()
    {
        std::unique_lock<std::mutex> l (recordLock);
        heard.wait_for (l, std::chrono::milliseconds (kztest::waitTimeoutMs), [this] { return told.has_value(); });
        return told;
    }

    std::atomic<int> callsInsideALoad { 0 }, restartsStuck { 0 };
    Vst::IEditController* controller = nullptr;
    Vst::ParamID watched = 0;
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
            const auto value = controller->getParamNormalized (watched);
            {
                const std::lock_guard<std::mutex> l (recordLock);
                told = value;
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

    std::mutex lock;
    std::atomic<std::thread::id> loadingThread {};
    std::mutex recordLock;
    std::condition_variable heard;
    std::optional<Vst::ParamValue> told;
};

/** The built bundle's component and controller, made and connected through the module's
    factory as a host does, with the given component handler on the controller. */
class RawInstance
{
public:
    explicit RawInstance (Vst::IComponentHandler& handler)
    {
        library = dlopen (KZ_VST3_BUNDLE_PATH "/Contents/x86_64-linux/Korvane-Zembrik.so", RTLD_NOW | RTLD_LOCAL);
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
