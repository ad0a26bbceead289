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

    kz_patched_juce_module_folders(juce_audio_plugin_client root copy)
    # Unchanged files keep their times, so a new configure rebuilds nothing.
    file(COPY "${module}" DESTINATION "${root}" PATTERN "juce_VST3_Wrapper.cpp" EXCLUDE)
    file(WRITE "${root}/juce_VST3_Wrapper.cpp.new" "${wrapper}")
    configure_file("${root}/juce_VST3_Wrapper.cpp.new" "${copy}/VST3/juce_VST3_Wrapper.cpp" COPYONLY)
    message(STATUS "juce_VST3_Wrapper.cpp: the threads inside a host's parameter change are kept without a thread_local (patched copy in ${copy})")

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
