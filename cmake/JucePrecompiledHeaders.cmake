# Most sources include the GUI and the processor headers of JUCE, which take longer to parse
# than the sources themselves: a target with many sources parses them once, into a precompiled
# header. The framework's own module sources configure its headers before including them, so
# they are compiled without it.
#
# Even so, each source still instantiates and optimises the same inline framework code; on a
# small CI machine that was most of every build. A target can also compile its sources in
# batches of eight (one unity source each): names at file scope, anonymous namespaces
# included, must then differ between the sources of a target, and a clash shows as a
# redefinition. KZ_UNITY_BUILD=OFF compiles each source alone.
#
# kz_skip_juce_module_pch(): call once, after the modules are known.
# kz_precompile_juce(<target>)
# kz_unity_build(<target>)
function(kz_skip_juce_module_pch)
    get_property(modules GLOBAL PROPERTY _juce_module_names)
    foreach(module IN LISTS modules ITEMS juce_audio_plugin_client_utils)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        if(sources)
            set_source_files_properties(${sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

function(kz_precompile_juce target)
    target_precompile_headers(${target} PRIVATE
        <juce_gui_basics/juce_gui_basics.h>
        <juce_audio_processors/juce_audio_processors.h>)
endfunction()

function(kz_unity_build target)
    if(KZ_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            # GCC counts a source included into a unity source as a header, and then warns about
            # every test fixture declared in an anonymous namespace.
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
endfunction()
