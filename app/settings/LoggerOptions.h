#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

namespace kvb
{
/** Where and how a processor's log files are kept. */
struct LoggerOptions
{
    /** folder: absolute, or relative to the user's configuration folder;
        fileNameRoot: the first part of every log file name. */
    LoggerOptions (juce::String folderPath, juce::String fileNameRoot)
        : folder (std::move (folderPath)), root (std::move (fileNameRoot))
    {
    }

    juce::String folder;
    juce::String root;
    juce::String extension { ".log" };
    /** The newest this many log files are kept. */
    std::uint64_t maxNumFiles = 50;
    /** Kept for the option set's shape; the instance log does not use it. */
    std::int32_t secondLimit = 2000;
};
} // namespace kvb
