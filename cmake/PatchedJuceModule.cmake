# Builds the patched copy of a JUCE module instead of the system's: the module's sources are
# taken from the copy, and the copy's folder comes first on the include path of the shared code
# target (and so of everything that links it).
#
# kz_use_patched_juce_module(<module name> <copy's folder> <folder holding the copy> <shared code target>
#                            [<target holding the module's sources, when not the module's own>])
function(kz_use_patched_juce_module module_name copy root shared_code_target)
    set(module "${JUCE_MODULES_DIR}/${module_name}")
    set(sources_target ${module_name})
    if(ARGC GREATER 4)
        set(sources_target ${ARGV4})
    endif()
    get_target_property(sources ${sources_target} INTERFACE_SOURCES)
    set(redirected)
    foreach(module_source IN LISTS sources)
        string(REPLACE "${module}/" "${copy}/" module_source "${module_source}")
        list(APPEND redirected "${module_source}")
    endforeach()
    set_target_properties(${sources_target} PROPERTIES INTERFACE_SOURCES "${redirected}")
    target_include_directories(${shared_code_target} BEFORE PUBLIC "${root}")
endfunction()
