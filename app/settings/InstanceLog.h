#pragma once

#include "app/settings/LoggerOptions.h"
#include "platform/CrashHandler.h"

#include <functional>
#include <memory>

namespace kvb
{
/** One processor's log file. On construction it keeps the newest log files of the folder,
    hands each earlier log of a crashed run to the callback once, opens a new date-stamped
    file, makes it the framework's current logger and installs the crash handler.
    On destruction it writes the final line and detaches the logger. */
class InstanceLog
{
public:
    using CrashLogCallback = std::function<void (const juce::File&)>;

    InstanceLog (LoggerOptions options, CrashLogCallback onCrashLogFound);
    ~InstanceLog();

    /** The log files of the folder, newest first (by modification time). */
    juce::Array<juce::File> listLogFiles() const { return listLogFiles (options); }
    static juce::Array<juce::File> listLogFiles (const LoggerOptions& options);

    /** Deletes files from the end of the list until at most the maximum number remain. */
    void deleteOldLogFiles (juce::Array<juce::File>& files) const { deleteOldLogFiles (files, options); }
    static void deleteOldLogFiles (juce::Array<juce::File>& files, const LoggerOptions& options);

    /** Hands every log of a crashed run that was not examined yet to the callback and marks
        it examined. Without a callback nothing is reported or marked. */
    static void reportCrashLogs (const juce::Array<juce::File>& files, const CrashLogCallback& callback);

    /** Writes the last line through the current logger, flushes a kvb::Logger's back-end
        when one lives, and detaches both. */
    static void writeFinalLine (bool crashed);

    /** This instance's log file. */
    juce::File getLogFile() const;

    /** The folder of the log files: the options' folder, relative to the user's
        configuration folder unless it is absolute. */
    juce::File getLogFolder() const { return getLogFolder (options); }
    static juce::File getLogFolder (const LoggerOptions& options);

    static constexpr const char* crashMarker = "Plugin crashing!!!";
    static constexpr const char* examinedMarker = "The crash in this log file is now being examined!";
    static constexpr const char* gracefulExit = "Exiting gracefully...";

private:
    LoggerOptions options;
    CrashLogCallback crashLogCallback;
    std::unique_ptr<juce::FileLogger> fileLogger;
    std::unique_ptr<CrashHandler::Registration> crashHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceLog)
};

/** The crash report: runs inside the fatal-signal handler and writes the stack back-trace
    and the crash marker into the current log file. */
void onCrash (int signalNumber) noexcept;
} // namespace kvb
