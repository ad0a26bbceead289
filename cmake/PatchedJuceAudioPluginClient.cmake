include("${CMAKE_CURRENT_LIST_DIR}/PatchedJuceModule.cmake")

# JUCE 7.0.5's VST3 wrapper keeps a thread_local flag that is set while a parameter change from
# the host is applied, so that the change is not reported back to the host
# (inParameterChangedCallback in juce_VST3_Wrapper.cpp). Automation arrives in the process call:
# the audio thread touches the flag, and in a module the host loads at run time the first touch
# on each thread makes the dynamic loader allocate that module's per-thread block, on a thread a
# host may have just started. Here the flag becomes a small fixed set of the threads inside such
# a change, with the same meaning (this thread, any instance) and no per-thread storage. Like the
# other patched modules, the system's folder stays untouched: the build compiles a copy of
# juce_audio_plugin_client's VST3 wrapper with these lines changed, and each must read exactly as
# below, once.
#
# The wrapper also tells the host that the parameter values changed (restartComponent) from
# inside the host's own state calls: setComponentState calls it directly, and a restart the
# plug-in asks for while the component's setState runs on the message thread is sent there too.
# A host may hold a lock across its state call that its restartComponent takes again: Ardour 7.3
# loading a preset waits there for good. Here a restart that comes up inside a state call on the
# host's thread is kept and sent from the host's message loop once the call has returned. A host
# that calls from another thread has given the plug-in no run loop, so the plug-in's messages run
# on a thread of its own: a restart from there could wait for the host's lock while the host,
# still holding it, waits for that thread (the plug-in's getState locks it). Such a host hears
# that setComponentState changed the values from a thread of the controller's own, which holds
# nothing of the plug-in's and waits for the host's lock in the message thread's place.
#
# setComponentState sets every value of the controller from the processor yet answered that it
# is not implemented: Ardour 7.3 then takes the controller as out of step with the component and
# skips reading the values back at the end of its preset load, so the loaded values reach its
# controls only later, as changes of the user's ("*" beside the preset), or never. It now
# answers kResultOk. Whether the host is told afterwards is decided against what it may know:
# the controller's values and the processor's before the load, since values a host sends
# through the process call reach only the processor.
#
# kz_patch_juce_audio_plugin_client(<shared code target>)
function(kz_patch_juce_audio_plugin_client shared_code_target)
    set(module "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(wrapper_source "${module}/VST3/juce_VST3_Wrapper.cpp")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${wrapper_source}")
    file(READ "${wrapper_source}" wrapper)

    set(threads_in_change [=[
// The threads inside a host's parameter change now, in place of a thread_local flag: the first
// touch of a thread_local of a module loaded at run time allocates. More threads at once than it
// holds are not marked: their change is reported back to the host.
class ThreadsInParameterChangedCallback
{
public:
    explicit operator bool() const noexcept
    {
        const auto self = Thread::getCurrentThreadId();
        for (auto& slot : threads)
            if (slot.load() == self)
                return true;
        return false;
    }

    ThreadsInParameterChangedCallback& operator= (bool inside) noexcept
    {
        const auto self = Thread::getCurrentThreadId();
        if (inside == (bool) *this)
            return *this;
        for (auto& slot : threads)
        {
            auto expected = inside ? Thread::ThreadID() : self;
            if (slot.compare_exchange_strong (expected, inside ? self : Thread::ThreadID()))
                break;
        }
        return *this;
    }

    struct ScopedMark
    {
        explicit ScopedMark (ThreadsInParameterChangedCallback& s) noexcept : set (s) { jassert (! (bool) set); set = true; }
        ~ScopedMark() { set = false; }
        ThreadsInParameterChangedCallback& set;
    };

private:
    std::atomic<Thread::ThreadID> threads[64] {};
};

static ThreadsInParameterChangedCallback inParameterChangedCallback;]=])

    # Each line must be found exactly once (the texts hold semicolons, so no CMake lists here).
    foreach(change 1 2)
        if(change EQUAL 1)
            set(old "static thread_local bool inParameterChangedCallback = false;")
            set(new "${threads_in_change}")
        else()
            set(old "    const InParameterChangedCallbackSetter scopedSetter { inParameterChangedCallback };")
            set(new "    const ThreadsInParameterChangedCallback::ScopedMark scopedSetter { inParameterChangedCallback };")
        endif()
        kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper "${old}" "${new}")
    endforeach()

    set(restart_after_state_calls [=[
// Restarts asked for inside a host's state call on the host's thread, kept and sent from the
// message loop once the call has returned: a host may hold a lock across the call that its
// restartComponent takes again (Ardour 7.3 loading a preset).
class RestartAfterHostStateCall  : private AsyncUpdater
{
public:
    explicit RestartAfterHostStateCall (ComponentRestarter& r) : restarter (r) {}
    ~RestartAfterHostStateCall() override { cancelPendingUpdate(); }

    /** Marks a host's state call on this thread while it lives; a null one marks nothing. */
    struct ScopedStateCall
    {
        explicit ScopedStateCall (RestartAfterHostStateCall* r) noexcept
            : owner (r), previous (r != nullptr ? r->stateCallThread.exchange (Thread::getCurrentThreadId()) : Thread::ThreadID())
        {
        }

        ~ScopedStateCall()
        {
            if (owner != nullptr)
                owner->stateCallThread.store (previous);
        }

        RestartAfterHostStateCall* owner;
        Thread::ThreadID previous;
    };

    /** True on the thread of a host's state call that is running now. */
    bool isInsideStateCall() const noexcept { return stateCallThread.load() == Thread::getCurrentThreadId(); }

    /** Keeps the flags; they go to the restarter from the message loop. */
    void keep (int32 newFlags)
    {
        flags.fetch_or (newFlags);
        triggerAsyncUpdate();
    }

private:
    void handleAsyncUpdate() override
    {
        if (isInsideStateCall())
            triggerAsyncUpdate();
        else
            restarter.restart (flags.exchange (0));
    }

    ComponentRestarter& restarter;
    std::atomic<Thread::ThreadID> stateCallThread {};
    std::atomic<int32> flags { 0 };
};

// Tells the host that the parameter values changed from a thread of its own, for a host that
// has given the plug-in no run loop (see RestartAfterHostStateCall): it may wait for the host's
// lock, and the plug-in's message thread stays free for the host's next call meanwhile.
class HostValuesChangedNotifier  : private Thread
{
public:
    HostValuesChangedNotifier() : Thread ("Host values notifier") {}
    ~HostValuesChangedNotifier() override { stop(); }

    /** Tells the handler from this thread, soon, that the parameter values changed. */
    void tell (Vst::IComponentHandler* handler)
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            pending = handler;
        }

        if (! isThreadRunning())
            startThread();

        notify();
    }

    /** Forgets what was not told yet and ends the thread once a call to the host has returned. */
    void stop()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            pending = nullptr;
        }

        signalThreadShouldExit();
        notify();
        stopThread (-1);
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            VSTComSmartPtr<Vst::IComponentHandler> handler;
            {
                const std::lock_guard<std::mutex> l (lock);
                handler = pending;
                pending = nullptr;
            }

            if (handler != nullptr)
                handler->restartComponent (Vst::RestartFlags::kParamValuesChanged);
            else
                wait (-1);
        }
    }

    std::mutex lock;
    VSTComSmartPtr<Vst::IComponentHandler> pending;
};

class JuceVST3EditController : public Vst::EditController,]=])

    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "class JuceVST3EditController : public Vst::EditController,"
        "${restart_after_state_calls}")
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "    ComponentRestarter componentRestarter { *this };"
        [=[    ComponentRestarter componentRestarter { *this };
    RestartAfterHostStateCall restartAfterStateCall { componentRestarter };
    HostValuesChangedNotifier hostValuesNotifier;

    // The processor's values when the component's state was last set, until the controller's
    // state follows: values the host sent through the process call reached only the processor,
    // so the host may know these rather than what the controller held.
    std::vector<double> processorValuesBeforeLoad;

    double processorValueOf (Vst::ParamID vstParamId)
    {
        if (vstParamId == audioProcessor->getProgramParamID())
            return EditController::plainParamToNormalized (vstParamId, getPluginInstance()->getCurrentProgram());

        return (double) audioProcessor->getParamForVSTParamID (vstParamId)->getValue();
    }

    void rememberProcessorValuesBeforeLoad()
    {
        processorValuesBeforeLoad.clear();

        if (audioProcessor != nullptr && getPluginInstance() != nullptr)
            for (auto vstParamId : audioProcessor->getParamIDs())
                processorValuesBeforeLoad.push_back (processorValueOf (vstParamId));
    }

    bool differsFromProcessorBeforeLoad (Vst::ParamID vstParamId, double value) const
    {
        const auto index = audioProcessor->findCacheIndexForParamID (vstParamId);
        return isPositiveAndBelow (index, (int) processorValuesBeforeLoad.size()) && processorValuesBeforeLoad[(size_t) index] != value;
    }]=])
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "        return EditController::terminate();"
        "        hostValuesNotifier.stop();\n        return EditController::terminate();")
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "        // As an IEditController member, the host should only call this from the message thread."
        "        const RestartAfterHostStateCall::ScopedStateCall stateCall { &restartAfterStateCall };\n        bool valuesChanged = false;\n\n        // As an IEditController member, the host should only call this from the message thread.")
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "                setParamNormalized (vstParamId, paramValue);"
        "                valuesChanged = valuesChanged || getParamNormalized (vstParamId) != paramValue || differsFromProcessorBeforeLoad (vstParamId, paramValue);\n                setParamNormalized (vstParamId, paramValue);")
    # The controller holds the loaded values now: a host that hears so reads them back at once
    # (Ardour 7.3 does at the end of its preset load, and otherwise takes values it hears of
    # later for a user's change).
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "        return Vst::EditController::setComponentState (stream);"
        "        processorValuesBeforeLoad.clear();\n        return kResultOk;")
    # On another thread than the message thread the host hears of changed values from the notifier.
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "        if (auto* handler = getComponentHandler())"
        "        if (getComponentHandler() != nullptr && MessageManager::getInstance()->isThisTheMessageThread())")
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "            handler->restartComponent (Vst::kParamValuesChanged);"
        "            restartAfterStateCall.keep (Vst::kParamValuesChanged);\n        else if (getComponentHandler() != nullptr && valuesChanged)\n            hostValuesNotifier.tell (getComponentHandler());")
    # The component's setState restores the plug-in's state here.
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "        const ScopedValueSetter<bool> scope (flagToSet, true);"
        "        const ScopedValueSetter<bool> scope (flagToSet, true);\n        const RestartAfterHostStateCall::ScopedStateCall stateCall { juceVST3EditController != nullptr ? &juceVST3EditController->restartAfterStateCall : nullptr };\n        if (juceVST3EditController != nullptr)\n            juceVST3EditController->rememberProcessorValuesBeforeLoad();")
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "        if ((flags & pluginShouldBeMarkedDirtyFlag) != 0)"
        [=[        if (restartAfterStateCall.isInsideStateCall())
        {
            restartAfterStateCall.keep (flags);
            return;
        }

        if ((flags & pluginShouldBeMarkedDirtyFlag) != 0)]=])

    # Every open editor's view puts the host's run loop in one list that all instances share, and
    # the plug-in's messages go through the first loop listed. Closing a view erased every entry
    # of its loop: where the editors share the host's one loop (Ardour 7.3, the framework's own
    # hosting), closing one editor or removing its instance left every other editor without
    # input, repaints or async updates. A closing view takes out its own entry only.
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "            refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });"
        [=[            refreshAttachedEventLoop ([this, runLoop]
            {
                if (const auto entry = hostRunLoops.find (runLoop); entry != hostRunLoops.end())
                    hostRunLoops.erase (entry);
            });]=])

    kz_patched_juce_module_folders(juce_audio_plugin_client root copy)
    # Unchanged files keep their times, so a new configure rebuilds nothing.
    file(COPY "${module}" DESTINATION "${root}" PATTERN "juce_VST3_Wrapper.cpp" EXCLUDE)
    file(WRITE "${root}/juce_VST3_Wrapper.cpp.new" "${wrapper}")
    configure_file("${root}/juce_VST3_Wrapper.cpp.new" "${copy}/VST3/juce_VST3_Wrapper.cpp" COPYONLY)
    message(STATUS "juce_VST3_Wrapper.cpp: the threads inside a host's parameter change are kept without a thread_local; "
                   "restarts asked for inside a host's state call are sent once it has returned; "
                   "a closing editor keeps the other editors on the host's run loop (patched copy in ${copy})")

    # The wrapper's sources belong to the VST3 wrapper's target, not to the module's.
    kz_use_patched_juce_module(juce_audio_plugin_client "${copy}" "${root}" ${shared_code_target} juce_audio_plugin_client_VST3)
    # The module's other sources come from the copy too: compiled from the system's folder, their
    # relative includes would meet the copy's headers (first on the include path) as other files.
    foreach(sources_target juce_audio_plugin_client_utils juce_audio_plugin_client_Standalone juce_audio_plugin_client_Unity
                           juce_audio_plugin_client_VST juce_audio_plugin_client_AU juce_audio_plugin_client_AUv3
                           juce_audio_plugin_client_AAX juce_audio_plugin_client_LV2)
        if(TARGET ${sources_target})
            get_target_property(sources ${sources_target} INTERFACE_SOURCES)
            if(sources)
                list(TRANSFORM sources REPLACE "^${module}/" "${copy}/")
                set_target_properties(${sources_target} PROPERTIES INTERFACE_SOURCES "${sources}")
            endif()
        endif()
    endforeach()
endfunction()
