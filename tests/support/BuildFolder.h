#pragma once

#include <juce_core/juce_core.h>

namespace kztest
{
/** The build folder of the running test or benchmark binary, which lies one folder below it.
    Paths into the build are given to the compiler relative to it: an absolute one would differ
    from clone to clone and keep ccache from serving a fresh clone. */
inline juce::File buildFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
}

/** A file or folder of the build, named by its path relative to the build folder. */
inline juce::File inBuild (const char* relativePath)
{
    return buildFolder().getChildFile (relativePath);
}
} // namespace kztest
