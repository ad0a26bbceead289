# Every target of ours builds with the framework's recommended warning flags. With
# KZ_WARNINGS_AS_ERRORS (CI turns it on) a warning in our own files fails the build.
#
# The framework's headers are system headers to our sources (see kz_product), so its warnings
# never show there; its own sources, compiled into our targets beside ours, keep their warnings
# as warnings.
#
# kz_warnings(<target>...)        the flags, and -Werror with KZ_WARNINGS_AS_ERRORS
# kz_warnings_for_source(<file>)  the same for one source of a target built mostly from the framework's
# kz_framework_sources_warn_only() call once, after the modules are known and patched
# GCC reports the framework's ListenerList (it stores the address of a local iterator in the list
# while it calls the listeners) wherever that header is inlined into our code, system header or
# not: shown, but not an error of ours. Under ThreadSanitizer it reports likewise each
# atomic_thread_fence of moodycamel's queue, which the sanitizer cannot model (-Wtsan).
set(KZ_WERROR -Werror $<$<CXX_COMPILER_ID:GNU>:-Wno-error=dangling-pointer>)
if(KZ_SANITIZE MATCHES "thread")
    list(APPEND KZ_WERROR $<$<CXX_COMPILER_ID:GNU>:-Wno-error=tsan>)
endif()

function(kz_warnings)
    foreach(target IN LISTS ARGN)
        target_link_libraries(${target} PRIVATE juce::juce_recommended_warning_flags)
        if(KZ_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE ${KZ_WERROR})
        endif()
    endforeach()
endfunction()

function(kz_warnings_for_source file)
    set(options "$<TARGET_PROPERTY:juce::juce_recommended_warning_flags,INTERFACE_COMPILE_OPTIONS>")
    if(KZ_WARNINGS_AS_ERRORS)
        list(APPEND options ${KZ_WERROR})
    endif()
    set_property(SOURCE "${file}" APPEND PROPERTY COMPILE_OPTIONS "${options}")
endfunction()

function(kz_framework_sources_warn_only)
    if(NOT KZ_WARNINGS_AS_ERRORS)
        return()
    endif()
    get_property(modules GLOBAL PROPERTY _juce_module_names)
    foreach(module IN LISTS modules ITEMS juce_audio_plugin_client_utils)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        if(sources)
            set_property(SOURCE ${sources} APPEND PROPERTY COMPILE_OPTIONS -Wno-error)
        endif()
    endforeach()
endfunction()
