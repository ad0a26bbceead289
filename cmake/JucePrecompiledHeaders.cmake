# Most sources include the GUI and the processor headers of JUCE, which take longer to parse
# than the sources themselves: a target with many sources parses them once, into a precompiled
# header. The framework's own module sources configure its headers before including them, so
# they are compiled without it.
#
# Even so, each source still instantiates and optimises the same inline framework code; on a
# small CI machine that was most of every build. A target can also compile its sources in
# groups (one unity source each, fifteen to twenty sources to a group: on two cores, fewer and
# larger groups cost less in all than more and smaller ones): names at file scope,
# anonymous namespaces included, must then differ between the sources of a group, and a clash
# shows as a redefinition. KZ_UNITY_BUILD=OFF compiles each source alone.
#
# kz_skip_juce_module_pch(): call once, after the modules are known.
# kz_precompile_juce(<target>)
# kz_unity_build(<target> <number of groups>)
function(kz_skip_juce_module_pch)
    get_property(modules GLOBAL PROPERTY _juce_module_names)
    foreach(module IN LISTS modules ITEMS juce_audio_plugin_client_utils)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        if(sources)
            set_source_files_properties(${sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
            # UndefinedBehaviorSanitizer doubles the framework's compile time, and checks no code
            # of ours there: the framework keeps AddressSanitizer, which catches our misuse of it.
            # Unoptimised it builds in a fraction of the time; the modules on the audio path keep
            # the build's level.
            if(KZ_SANITIZE MATCHES "undefined")
                set(options "-fno-sanitize=undefined")
                if(NOT module MATCHES "^juce_(dsp|audio_basics)$")
                    list(APPEND options "-O0")
                endif()
                set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "${options}")
            endif()
        endif()
    endforeach()
endfunction()

function(kz_precompile_juce target)
    target_precompile_headers(${target} PRIVATE
        <juce_gui_basics/juce_gui_basics.h>
        <juce_audio_processors/juce_audio_processors.h>)
endfunction()

function(kz_unity_build target groups)
    if(NOT KZ_UNITY_BUILD)
        return()
    endif()
    # Each source joins the group its file name's digest picks, so adding or removing a source
    # changes no other source's group: a clash of names shows in the change that makes it.
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        get_source_file_property(skip "${source}" SKIP_UNITY_BUILD_INCLUSION)
        if(NOT source MATCHES "\\.cpp$" OR skip)
            continue()
        endif()
        get_filename_component(name "${source}" NAME)
        string(MD5 digest "${name}")
        string(SUBSTRING "${digest}" 0 6 digest)
        math(EXPR group "0x${digest} % ${groups}")
        set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${target}_${group}")
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC counts a source included into a unity source as a header, and then warns about
        # every test fixture declared in an anonymous namespace.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()
