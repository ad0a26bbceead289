#pragma once

#include <juce_core/juce_core.h>

namespace kztest
{
/** Names the function that holds a code address, from the symbol table of the program or the
    shared object it lies in (the built plug-in keeps its symbol table): the demangled name, or
    "?" with the file and offset when no symbol covers it. Reads files and allocates: never call
    it inside an AudioThreadWatch. */
juce::String functionAt (const void* address);
} // namespace kztest
