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
# plug-in asks for while the component's setState runs is sent there too when the host's thread
# is the message thread. A host may hold a lock across its state call that its restartComponent
# takes again: Ardour 7.3 loading a preset waits there for good. Here a restart that comes up
# inside a state call (the controller's setComponentState, the component's setState) is kept and
# sent from the message thread once the call has returned. When the host made the call on
# another thread (it has given the plug-in no run loop), the host may still hold that lock after
# the call while it waits for the plug-in's message thread (the plug-in's getState locks it, as
# Ardour's load does right after setComponentState): a restart from that thread would wait for the
# host's lock, and the two would wait for each other. The values the call changed then go to the
# host by performEdit, which does not wait for that lock (only those: an edit of a value the host
# has since moved would move it back).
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

    set(restarts_after_state_calls [=[
// Restarts (restartComponent, setDirty) asked for inside a host's state call, kept and sent from
// the message thread once the call has returned: a host may hold a lock across the call that its
// restartComponent takes again.
class RestartsAfterHostStateCalls  : private AsyncUpdater
{
public:
    /** With kParamValuesChanged kept for a state call the host made on another thread than the
        message thread: the host may still hold its lock then, and wait for the message thread
        (the plug-in's state calls may lock it), so the values the call changed are told by
        performEdit, which takes no such lock in Ardour 7.3, in place of a restart. */
    static constexpr int32 tellValuesByEdits = 1 << 17;

    explicit RestartsAfterHostStateCalls (ComponentRestarter::Listener& l) : listener (l) {}

    /** Marks a host's state call while it lives; a null set marks nothing. */
    struct ScopedStateCall
    {
        explicit ScopedStateCall (RestartsAfterHostStateCalls* r) noexcept : restarts (r)
        {
            if (restarts != nullptr)
                ++restarts->stateCalls;
        }

        ~ScopedStateCall()
        {
            if (restarts != nullptr && --restarts->stateCalls == 0 && restarts->keptFlags.load() != 0)
                restarts->triggerAsyncUpdate();
        }

        RestartsAfterHostStateCalls* restarts;
    };

    /** Keeps the flags to be sent from the message thread once no state call runs. Any thread. */
    void keep (int32 flags)
    {
        if ((flags & Vst::kParamValuesChanged) != 0 && ! MessageManager::existsAndIsCurrentThread())
            flags |= tellValuesByEdits;

        keptFlags.fetch_or (flags);
        triggerAsyncUpdate();
    }

    /** Keeps a parameter whose value a state call changed, to be told by performEdit. Any thread. */
    void keepValueChange (Vst::ParamID id)
    {
        const ScopedLock sl (valueChangesLock);
        valueChanges.addIfNotAlreadyThere (id);
    }

    /** The parameters kept by keepValueChange since the last call. */
    Array<Vst::ParamID> takeValueChanges()
    {
        const ScopedLock sl (valueChangesLock);
        return std::exchange (valueChanges, {});
    }

    /** Inside a state call, keeps the flags and returns true. Otherwise adds the flags kept
        before to them and returns false. Message thread only. */
    bool deferInsideStateCall (int32& flags)
    {
        if (stateCalls.load() > 0)
        {
            keep (flags);
            return true;
        }

        flags |= keptFlags.exchange (0);
        return false;
    }

private:
    void handleAsyncUpdate() override
    {
        if (stateCalls.load() == 0 && keptFlags.load() != 0)
            listener.restartComponentOnMessageThread (0);
    }

    ComponentRestarter::Listener& listener;
    std::atomic<int> stateCalls { 0 };
    std::atomic<int32> keptFlags { 0 };
    CriticalSection valueChangesLock;
    Array<Vst::ParamID> valueChanges;
};

class JuceVST3EditController : public Vst::EditController,]=])

    # Each line must be found exactly once (the texts hold semicolons, so no CMake lists here).
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "static thread_local bool inParameterChangedCallback = false;"
        "${threads_in_change}")
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "    const InParameterChangedCallbackSetter scopedSetter { inParameterChangedCallback };"
        "    const ThreadsInParameterChangedCallback::ScopedMark scopedSetter { inParameterChangedCallback };")

    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "class JuceVST3EditController : public Vst::EditController,"
        "${restarts_after_state_calls}")
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "    ComponentRestarter componentRestarter { *this };"
        "    ComponentRestarter componentRestarter { *this };\n    RestartsAfterHostStateCalls restartsAfterStateCalls { *this };")
    # setComponentState is a state call; its restart goes the way of every other one.
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "        // As an IEditController member, the host should only call this from the message thread."
        "        const RestartsAfterHostStateCalls::ScopedStateCall stateCall { &restartsAfterStateCalls };\n\n        // As an IEditController member, the host should only call this from the message thread.")
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "        if (auto* handler = getComponentHandler())"
        "        // The host hears of the loaded values once this call has returned.")
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "            handler->restartComponent (Vst::kParamValuesChanged);"
        "        restartsAfterStateCalls.keep (Vst::kParamValuesChanged);")
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "                setParamNormalized (vstParamId, paramValue);"
        "                if (getParamNormalized (vstParamId) != paramValue)\n                    restartsAfterStateCalls.keepValueChange (vstParamId);\n\n                setParamNormalized (vstParamId, paramValue);")
    # The component's setState restores the plug-in's state here.
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "        const ScopedValueSetter<bool> scope (flagToSet, true);"
        "        const ScopedValueSetter<bool> scope (flagToSet, true);\n        const RestartsAfterHostStateCalls::ScopedStateCall stateCall { juceVST3EditController != nullptr ? &juceVST3EditController->restartsAfterStateCalls : nullptr };")
    kz_replace_juce_line(juce_audio_plugin_client "${wrapper_source}" wrapper
        "        if ((flags & pluginShouldBeMarkedDirtyFlag) != 0)"
        [=[        if (restartsAfterStateCalls.deferInsideStateCall (flags))
            return;

        if ((flags & RestartsAfterHostStateCalls::tellValuesByEdits) != 0)
        {
            for (auto vstParamId : restartsAfterStateCalls.takeValueChanges())
                performEdit (vstParamId, getParamNormalized (vstParamId));

            if ((flags & pluginShouldBeMarkedDirtyFlag) != 0)
                setDirty (true);

            flags &= ~(RestartsAfterHostStateCalls::tellValuesByEdits | Vst::kParamValuesChanged | pluginShouldBeMarkedDirtyFlag);

            if (flags == 0)
                return;
        }

        if ((flags & Vst::kParamValuesChanged) != 0)
            restartsAfterStateCalls.takeValueChanges();

        if ((flags & pluginShouldBeMarkedDirtyFlag) != 0)]=])

    kz_patched_juce_module_folders(juce_audio_plugin_client root copy)
    # Unchanged files keep their times, so a new configure rebuilds nothing.
    file(COPY "${module}" DESTINATION "${root}" PATTERN "juce_VST3_Wrapper.cpp" EXCLUDE)
    file(WRITE "${root}/juce_VST3_Wrapper.cpp.new" "${wrapper}")
    configure_file("${root}/juce_VST3_Wrapper.cpp.new" "${copy}/VST3/juce_VST3_Wrapper.cpp" COPYONLY)
    message(STATUS "juce_VST3_Wrapper.cpp: the threads inside a host's parameter change are kept without a thread_local; "
                   "restarts asked for inside a host's state call are sent once it has returned (patched copy in ${copy})")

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
