include("${CMAKE_CURRENT_LIST_DIR}/PatchedJuceModule.cmake")

# JUCE 7.0.5's VST3 wrapper copies a per-bus channel-mapping record, with its std::vector, on
# every process call (ClientBufferMapperData::setUpInputChannels in juce_VST3Common.h): one
# allocation per block on the audio thread. Later JUCE takes a reference there. The system's
# module folder stays untouched: the build compiles a copy of juce_audio_processors with that
# one line changed, and only while the line reads exactly as below. The wrapper reaches the
# header as <juce_audio_processors/...> and the hosting code as "juce_VST3Common.h" next to
# itself, so the copy replaces the whole module: its sources are compiled instead of the
# system's, and its folder comes first on the include path of everything built here.
#
# kz_patch_juce_audio_processors(<shared code target>)
function(kz_patch_juce_audio_processors shared_code_target)
    set(module "${JUCE_MODULES_DIR}/juce_audio_processors")
    set(header "${module}/format_types/juce_VST3Common.h")
    set(copied_line "            const auto mapping = map[busIndex];")
    set(referenced_line "            const auto& mapping = map[busIndex];")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")

    file(READ "${header}" patched)
    kz_replace_juce_line(juce_audio_processors "${header}" patched "${copied_line}\n" "${referenced_line}\n")

    kz_patched_juce_module_folders(juce_audio_processors root copy)
    # Unchanged files keep their times, so a new configure rebuilds nothing.
    file(COPY "${module}" DESTINATION "${root}" PATTERN "juce_VST3Common.h" EXCLUDE)
    file(WRITE "${root}/juce_VST3Common.h.new" "${patched}")
    configure_file("${root}/juce_VST3Common.h.new" "${copy}/format_types/juce_VST3Common.h" COPYONLY)
    message(STATUS "juce_VST3Common.h: setUpInputChannels takes its mapping by reference (patched copy in ${copy})")

    # The wrapper targets and kz_product take the shared code's include folders, this one first.
    kz_use_patched_juce_module(juce_audio_processors "${copy}" "${root}" ${shared_code_target})
endfunction()
