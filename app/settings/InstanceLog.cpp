/*
 * Keeps one log file per instance and finds out at the next start whether an earlier run crashed.
 * The link between the two runs is text in the file: the signal handler writes the crash marker,
 * and a later constructor searches the older files for it. The constructor clears and examines old
 * files before it opens its own, and the destructor undoes the set-up in reverse, final line
 * first.
 */
#include "app/settings/InstanceLog.h"
#include "app/settings/Logger.h"
#include "platform/AppFolders.h"

#include <algorithm>
#include <vector>

namespace kvb
{
void onCrash (int) noexcept
{
    // The text goes through the crash handler's own writer, not through the logger. The marker
    // comes after the back-trace and is what reportCrashLogs looks for in a later run.
    CrashHandler::writeReportText ("Interrupt signal received!\r\n");
    CrashHandler::writeReportText ("Stack Trace:\r\n");
    CrashHandler::writeBacktrace();
    CrashHandler::writeReportText (InstanceLog::crashMarker);
    CrashHandler::writeReportText ("\r\n");
}

InstanceLog::InstanceLog (LoggerOptions o, CrashLogCallback onCrashLogFound)
    : options (std::move (o)), crashLogCallback (std::move (onCrashLogFound))
{
    // The list is taken before the new file exists, so this instance's log is neither deleted nor
    // examined. The folder can therefore hold maxNumFiles old logs plus the new one.
    auto files = listLogFiles();
    deleteOldLogFiles (files);
    reportCrashLogs (files, crashLogCallback);

    fileLogger.reset (juce::FileLogger::createDateStampedLogger (getLogFolder().getFullPathName(),
                                                                 options.root, options.extension,
                                                                 "This log file is currently being written to..."));
    juce::Logger::setCurrentLogger (fileLogger.get());

    // The crash report follows the current logger.
    CrashHandler::setReportFile (fileLogger->getLogFile());
    crashHandler = std::make_unique<CrashHandler::Registration> (onCrash);
}

InstanceLog::~InstanceLog()
{
    // The final line needs the file logger alive, and the call also detaches it as current logger,
    // so it must come before the resets.
    writeFinalLine (false);
    crashHandler.reset();
    fileLogger.reset();
}

juce::File InstanceLog::getLogFolder (const LoggerOptions& options)
{
    return AppFolders::getUserConfigFolder().getChildFile (options.folder);
}

juce::File InstanceLog::getLogFile() const
{
    return fileLogger != nullptr ? fileLogger->getLogFile() : juce::File();
}

juce::Array<juce::File> InstanceLog::listLogFiles (const LoggerOptions& options)
{
    const auto folder = getLogFolder (options);
    if (! folder.isDirectory())
        return {};

    const auto found = folder.findChildFiles (juce::File::findFiles, false, "*" + options.extension);

    // Each time is read once up front, so the sort compares fixed numbers even if a file is
    // written meanwhile.
    std::vector<std::pair<juce::int64, juce::File>> byTime;
    byTime.reserve ((size_t) found.size());
    for (auto& f : found)
        byTime.emplace_back (f.getLastModificationTime().toMilliseconds(), f);

    std::stable_sort (byTime.begin(), byTime.end(), [] (auto& a, auto& b) { return a.first > b.first; });

    juce::Array<juce::File> result;
    result.ensureStorageAllocated ((int) byTime.size());
    for (auto& entry : byTime)
        result.add (entry.second);
    return result;
}

void InstanceLog::deleteOldLogFiles (juce::Array<juce::File>& files, const LoggerOptions& options)
{
    // With 52 files and a maximum of 50, the two oldest go. The entry leaves the list even when
    // the deletion fails, so the loop ends.
    while ((std::uint64_t) files.size() > options.maxNumFiles)
    {
        files.getLast().deleteFile();
        files.removeLast();
    }
}

void InstanceLog::reportCrashLogs (const juce::Array<juce::File>& files, const CrashLogCallback& callback)
{
    if (! callback)
        return;

    for (auto& file : files)
    {
        const auto text = file.loadFileAsString();
        if (! text.contains (crashMarker) || text.contains (examinedMarker))
            continue;

        callback (file);

        // The stream opens at the end of an existing file, so the marker is appended and the log
        // text is kept.
        juce::FileOutputStream out (file, 16384);
        if (out.openedOk())
            out.writeText (examinedMarker, false, false, nullptr);
    }
}

void InstanceLog::writeFinalLine (bool crashed)
{
    juce::Logger::writeToLog (crashed ? crashMarker : gracefulExit);
    Logger::flushAndForgetBackend();
    juce::Logger::setCurrentLogger (nullptr);
    CrashHandler::setReportFile ({});
}
} // namespace kvb
