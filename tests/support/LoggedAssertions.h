#pragma once

#include <juce_core/juce_core.h>
#include <map>

namespace kztest
{
/** Finds the framework's assertion failures that went into log files instead of the test
    output. While a processor lives, its instance log is the framework's current logger, so
    "JUCE Assertion failure" lines land in its file; a plug-in loaded by a host test has a
    framework of its own, whose assertions land in the plug-in's log file. Each look reads only
    what was written since the previous look at the same file. Test thread only. */
class LoggedAssertions
{
public:
    /** The one record of what was read, shared by the test listener and the fixtures. */
    static LoggedAssertions& getInstance();

    /** The folder a processor made now keeps its log in. */
    static juce::File getProcessorLogFolder();

    /** The assertion failures written into the folder's log files since the last look, each
        as "file name: line"; they count as read afterwards. Only whole lines are read. */
    juce::StringArray takeNew (const juce::File& logFolder);

    /** Counts everything the folder's log files hold now as read. */
    void skipExisting (const juce::File& logFolder) { takeNew (logFolder); }

    /** True when a logged message is an assertion failure. */
    static bool isAssertion (const juce::String& message) { return message.contains ("JUCE Assertion failure"); }

private:
    std::map<juce::String, juce::int64> readUpTo;
};
} // namespace kztest
