# Most sources include the GUI and the processor headers of JUCE, which take longer to parse
# than the sources themselves: a target with many sources parses them once, into a precompiled
# header. The framework's own module sources configure its headers before including them, so
# they are compiled without it.
#
# kz_skip_juce_module_pch(): call once, after the modules are known.
# kz_precompile_juce(<target>)
function(kz_skip_juce_module_pch)
    get_property(modules GLOBAL PROPERTY _juce_module_names)
    foreach(module IN LISTS modules ITEMS juce_audio_plugin_client_utils)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        if(sources)
            set_source_files_properties(${sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

function(kz_precompile_juce target)
    target_precompile_headers(${target} PRIVATE
        <juce_gui_basics/juce_gui_basics.h>
        <juce_audio_processors/juce_audio_processors.h>)
endfunction()
