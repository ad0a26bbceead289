# Helpers for the patched copies of JUCE modules the build compiles instead of the system's.
# Each copy lives under a folder of its own (patched_juce/<module>/<module>), which comes first on
# the include path only while that module is patched: a copy left behind by an earlier configure
# is never reached through another module's folder.
#
# The patches were written against Debian's JUCE 7.0.5. Another release may word a line
# differently; building its unchanged module would quietly bring back the fault the patch mends,
# so the configure stops instead, naming the file and the line.

# The folder holding the patched copy of a module (its include root), and the copy itself.
# kz_patched_juce_module_folders(<module name> <root variable> <copy variable>)
function(kz_patched_juce_module_folders module_name root_variable copy_variable)
    set(root "${CMAKE_BINARY_DIR}/patched_juce/${module_name}")
    set(${root_variable} "${root}" PARENT_SCOPE)
    set(${copy_variable} "${root}/${module_name}" PARENT_SCOPE)
endfunction()

# Replaces the one occurrence of <old> in <text variable> (the text of <file>, a file of the
# module) with <new>. When <old> is not found exactly once, removes the module's copy from an
# earlier configure and stops the configure with an error naming the file and the line.
# kz_replace_juce_line(<module name> <file> <text variable> <old> <new>)
function(kz_replace_juce_line module_name file text_variable old new)
    set(text "${${text_variable}}")
    string(FIND "${text}" "${old}" first)
    string(FIND "${text}" "${old}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        if(first EQUAL -1)
            set(found "is not there")
        else()
            set(found "is there more than once")
        endif()
        kz_patched_juce_module_folders(${module_name} root copy)
        file(REMOVE_RECURSE "${root}")
        string(STRIP "${old}" line)
        message(FATAL_ERROR "${file}: the line \"${line}\" ${found}. This build patches ${module_name} "
                            "as Debian's JUCE 7.0.5 writes it; this JUCE is another release, and "
                            "its unpatched module would bring back the fault the patch mends.")
    endif()
    string(REPLACE "${old}" "${new}" text "${text}")
    set(${text_variable} "${text}" PARENT_SCOPE)
endfunction()

# Builds the patched copy of a JUCE module instead of the system's: the module's sources are
# taken from the copy, and the copy's folder comes first on the include path of the shared code
# target (and so of everything that links it), as a system folder like the framework's own.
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
    target_include_directories(${shared_code_target} SYSTEM BEFORE PUBLIC "${root}")
endfunction()
