include("${CMAKE_CURRENT_LIST_DIR}/PatchedJuceModule.cmake")

# JUCE 7.0.5's VST3 wrapper copies a per-bus channel-mapping record, with its std::vector, on
# every process call (ClientBufferMapperData::setUpInputChannels in juce_VST3Common.h): one
# allocation per block on the audio thread. Later JUCE takes a reference there.
#
# AudioProcessorValueTreeState writes every parameter's value into its tree with the tree's undo
# manager, whatever changed the value (flushParameterValuesToValueTree in
# juce_AudioProcessorValueTreeState.cpp): the host's automation, its own controls and a restored
# state all fill the undo history, and an undo takes back what the host played. The parameter
# trees here only mirror the values; what the user does in the editor is recorded by the
# processor as undo steps of their own (gesture start to end). So the copy writes these mirrored
# values without the undo manager. The tree still holds it, for the steps that use it.
#
# The system's module folder stays untouched: the build compiles a copy of juce_audio_processors
# with those lines changed, and only while each line reads exactly as below, once. The wrapper
# reaches the header as <juce_audio_processors/...> and the hosting code as "juce_VST3Common.h"
# next to itself, so the copy replaces the whole module: its sources are compiled instead of the
# system's, and its folder comes first on the include path of everything built here.
#
# kz_patch_juce_audio_processors(<shared code target>)
function(kz_patch_juce_audio_processors shared_code_target)
    set(module "${JUCE_MODULES_DIR}/juce_audio_processors")
    set(header "${module}/format_types/juce_VST3Common.h")
    set(copied_line "            const auto mapping = map[busIndex];")
    set(referenced_line "            const auto& mapping = map[busIndex];")
    set(tree_source "${module}/utilities/juce_AudioProcessorValueTreeState.cpp")
    set(recorded_flush "p.second->flushToTree (valuePropertyID, undoManager);")
    set(plain_flush "p.second->flushToTree (valuePropertyID, nullptr);")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}" "${tree_source}")

    file(READ "${header}" patched)
    kz_replace_juce_line(juce_audio_processors "${header}" patched "${copied_line}\n" "${referenced_line}\n")
    file(READ "${tree_source}" patched_tree)
    kz_replace_juce_line(juce_audio_processors "${tree_source}" patched_tree "${recorded_flush}" "${plain_flush}")

    kz_patched_juce_module_folders(juce_audio_processors root copy)
    # Unchanged files keep their times, so a new configure rebuilds nothing.
    file(COPY "${module}" DESTINATION "${root}" PATTERN "juce_VST3Common.h" EXCLUDE
                                                PATTERN "juce_AudioProcessorValueTreeState.cpp" EXCLUDE)
    file(WRITE "${root}/juce_VST3Common.h.new" "${patched}")
    configure_file("${root}/juce_VST3Common.h.new" "${copy}/format_types/juce_VST3Common.h" COPYONLY)
    file(WRITE "${root}/juce_AudioProcessorValueTreeState.cpp.new" "${patched_tree}")
    configure_file("${root}/juce_AudioProcessorValueTreeState.cpp.new" "${copy}/utilities/juce_AudioProcessorValueTreeState.cpp" COPYONLY)
    message(STATUS "juce_VST3Common.h: setUpInputChannels takes its mapping by reference (patched copy in ${copy})")
    message(STATUS "juce_AudioProcessorValueTreeState.cpp: parameter values reach the tree outside the undo history (patched copy in ${copy})")

    # The wrapper targets and kz_product take the shared code's include folders, this one first.
    kz_use_patched_juce_module(juce_audio_processors "${copy}" "${root}" ${shared_code_target})
endfunction()
