#pragma once

#include "platform/SafeOpener.h"

#include <vector>

namespace kztest
{
/** Stands in for the desktop's opener while it lives: records what would have been started
    (argv[1] is the address, folder or file) and starts nothing. */
struct RecordingOpener
{
    std::vector<juce::StringArray> opened;
    /** What the launcher reports; false plays a desktop without a working xdg-open. */
    bool succeeds = true;

    kvb::SafeOpener::ScopedLauncher scope { [this] (const juce::StringArray& argv)
                                            {
                                                opened.push_back (argv);
                                                return succeeds;
                                            } };
};
} // namespace kztest
