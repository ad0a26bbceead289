/*
 * Exercises kvb::InstanceLog on real files: the fixture's tests lay down old logs of chosen ages,
 * construct an instance and look at which files survive, which reach the callback and what text
 * they hold. The closing line is written on destruction, so several checks come after an inner
 * scope ends. The crash tests let a child process die inside EXPECT_EXIT, then the parent inspects
 * the log it left. Both processes share one folder whose path travels in an environment variable,
 * so it is chosen before the child starts and removed after the last check.
 */
#include <gtest/gtest.h>

#include "app/settings/InstanceLog.h"
#include "tests/unit/settings/SettingsTestSupport.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace
{
class InstanceLogTest : public ::testing::Test
{
protected:
    kztest::TempConfigFolder config;
    juce::File folder = config.getMakerFolder().getChildFile ("logs");
    kvb::LoggerOptions options { folder.getFullPathName(), "Korvane-Zembrik_log_" };
    juce::Array<juce::File> reported;
    kvb::InstanceLog::CrashLogCallback collect = [this] (const juce::File& f) { reported.add (f); };

    // An old log whose modification time is `age` hours before now.
    juce::File writeOldLog (int index, int ageHours, const juce::String& text = "old run\r\n")
    {
        // The number is padded to three digits, so index 7 becomes old_007, and writing the same
        // index again replaces that file instead of adding one.
        auto f = folder.getChildFile ("Korvane-Zembrik_log_old_" + juce::String (index).paddedLeft ('0', 3) + ".log");
        EXPECT_TRUE (f.replaceWithText (text));
        // Set after the text, since writing the file moves its modification time to now.
        EXPECT_TRUE (f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (ageHours)));
        return f;
    }

    juce::Array<juce::File> logsOnDisk() const { return folder.findChildFiles (juce::File::findFiles, false, "*.log"); }
};

const juce::String crashedRun = "Interrupt signal received!\r\nStack Trace:\r\n...\r\nPlugin crashing!!!\r\n";
} // namespace

TEST_F (InstanceLogTest, NewLogIsTheCurrentLoggerUntilDestroyed)
{
    juce::File file;
    {
        kvb::InstanceLog log (options, collect);
        file = log.getLogFile();
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_TRUE (file.getFileName().startsWith ("Korvane-Zembrik_log_"));
        EXPECT_TRUE (file.hasFileExtension (".log"));
        juce::Logger::writeToLog ("hello from the processor");
    }

    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("This log file is currently being written to...\r\nLog started: "));
    EXPECT_TRUE (text.contains ("hello from the processor\r\n"));
    EXPECT_TRUE (text.endsWith ("Exiting gracefully...\r\n"));
    EXPECT_FALSE (text.contains ("Plugin crashing!!!"));
}

TEST_F (InstanceLogTest, KeepsTheNewestFiftyAndReportsOnlyThoseCrashes)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    juce::Array<juce::File> old;
    for (int i = 0; i < 60; ++i)
        old.add (writeOldLog (i, i + 1)); // index 0 is the newest

    writeOldLog (55, 56, crashedRun); // beyond the newest 50: deleted unreported
    writeOldLog (10, 11, crashedRun);
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("not a log"));

    kvb::InstanceLog log (options, collect);

    auto remaining = logsOnDisk();
    EXPECT_EQ (remaining.size(), 51);
    EXPECT_TRUE (remaining.contains (log.getLogFile()));
    // Index 49, at 50 hours, is the last to stay; index 50, at 51 hours, is the first to go.
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ (old[i].existsAsFile(), i < 50) << i;
    EXPECT_TRUE (folder.getChildFile ("notes.txt").existsAsFile());

    ASSERT_EQ (reported.size(), 1);
    EXPECT_EQ (reported[0], old[10]);
}

TEST_F (InstanceLogTest, CrashLogIsReportedOnceAndMarkedExamined)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto crashed = writeOldLog (1, 2, crashedRun);
    // Holds the crash marker too, so only the appended sentence keeps it from being reported.
    const auto examined = writeOldLog (2, 3, crashedRun + "The crash in this log file is now being examined!");
    writeOldLog (3, 4);

    {
        kvb::InstanceLog log (options, collect);
    }
    ASSERT_EQ (reported.size(), 1);
    EXPECT_EQ (reported[0], crashed);
    EXPECT_EQ (crashed.loadFileAsString(), crashedRun + "The crash in this log file is now being examined!");

    reported.clear();
    {
        kvb::InstanceLog log (options, collect);
    }
    EXPECT_TRUE (reported.isEmpty());

    // Nobody to report to: nothing is marked, so a later instance still reports it.
    const auto unreported = writeOldLog (4, 1, crashedRun);
    {
        kvb::InstanceLog log (options, {});
    }
    EXPECT_EQ (unreported.loadFileAsString(), crashedRun);
}

TEST_F (InstanceLogTest, TheLastInstanceCreatedHoldsTheLoggerAndAnyDestructionDetachesIt)
{
    auto first = std::make_unique<kvb::InstanceLog> (options, collect);
    auto second = std::make_unique<kvb::InstanceLog> (options, collect);
    ASSERT_NE (first->getLogFile(), second->getLogFile()); // a sibling name within the same second

    juce::Logger::writeToLog ("to the second");
    // The final line goes to whichever logger is current, so destroying the first closes the
    // second's file and leaves no logger for the next message.
    first.reset();
    juce::Logger::writeToLog ("to nobody");

    const auto text = second->getLogFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("to the second\r\nExiting gracefully...\r\n"));
    EXPECT_FALSE (text.contains ("to nobody"));
    second.reset();
}

TEST_F (InstanceLogTest, PreviousSignalHandlersComeBackWithTheLastInstance)
{
    struct sigaction mine {}, original {}, current {};
    mine.sa_handler = [] (int) {};
    sigemptyset (&mine.sa_mask);
    // Installed before the first instance so that this is the handler to be put back; the one
    // found here is kept to restore the process afterwards.
    ASSERT_EQ (::sigaction (SIGBUS, &mine, &original), 0);

    {
        kvb::InstanceLog a (options, collect);
        {
            kvb::InstanceLog b (options, collect);
            EXPECT_TRUE (kvb::CrashHandler::isInstalled());
        }
        EXPECT_TRUE (kvb::CrashHandler::isInstalled());
    }
    EXPECT_FALSE (kvb::CrashHandler::isInstalled());
    ::sigaction (SIGBUS, nullptr, &current);
    EXPECT_EQ (current.sa_handler, mine.sa_handler);

    ::sigaction (SIGBUS, &original, nullptr);
}

//==============================================================================
// Crashes run in a child process. The child re-runs the test from its start, so the folder
// is handed to it through the environment.
namespace
{
// The first call in the parent picks a folder and publishes it; the child inherits the variable,
// so the same call there returns the parent's folder.
juce::File sharedCrashFolder()
{
    constexpr const char* variable = "KZ_CRASH_TEST_FOLDER";
    if (auto* existing = ::getenv (variable))
        return juce::File (existing);

    auto folder = juce::File::createTempFile ("kz_crash_logs");
    ::setenv (variable, folder.getFullPathName().toRawUTF8(), 1);
    return folder;
}

void forgetSharedCrashFolder()
{
    // Deleting comes first because the lookup needs the variable: once unset, the call would
    // invent a new folder and leave the logs behind. Unsetting then gives the next test a folder
    // of its own.
    sharedCrashFolder().deleteRecursively();
    ::unsetenv ("KZ_CRASH_TEST_FOLDER");
}

/** A sanitizer catches SIGSEGV itself and ends the process its own way; the deliberate crash
    must reach the handlers under test, so while this lives the child of a death test starts
    with the sanitizers' own SEGV handling off. Without a sanitizer the options are unread. */
class SanitizerSegvHandlingOff
{
public:
    SanitizerSegvHandlingOff()
    {
        for (auto& option : options)
        {
            const auto* value = ::getenv (option.name);
            // Copied into a string because setenv may invalidate getenv's pointer; nullopt keeps
            // an unset variable apart from an empty one, so the destructor can remove it again.
            option.saved = value != nullptr ? std::optional<std::string> (value) : std::nullopt;
            // Appended so that options already set survive: abort_on_error=1 becomes
            // abort_on_error=1:handle_segv=0.
            const auto extended = option.saved.value_or ("") + ":handle_segv=0";
            ::setenv (option.name, extended.c_str(), 1);
        }
    }

    ~SanitizerSegvHandlingOff()
    {
        for (auto& option : options)
        {
            if (option.saved)
                ::setenv (option.name, option.saved->c_str(), 1);
            else
                ::unsetenv (option.name);
        }
    }

private:
    struct Option
    {
        const char* name;
        std::optional<std::string> saved;
    };
    Option options[2] { { "ASAN_OPTIONS", {} }, { "TSAN_OPTIONS", {} } };
};

// Left alone by UndefinedBehaviorSanitizer, which would report the store before it faults.
[[noreturn]] __attribute__ ((no_sanitize ("undefined"))) void crashWithSegmentationFault()
{
    // Volatile hides the null address from the optimiser, which could otherwise drop the store or
    // turn it into a trap that raises another signal.
    volatile std::uintptr_t address = 0;
    *reinterpret_cast<volatile int*> (address) = 1;
    // Keeps the noreturn promise should the store not fault; the SIGABRT would then fail both
    // crash tests.
    std::abort();
}

// A plain array, filled before the crash, so the handler needs no allocation or juce::String. It
// starts zeroed and at most 1023 characters are copied in, so the text stays terminated.
char hostLogPath[1024];

// Stands in for a host's own crash handler: reports through its exit code whether the
// crash marker was already in the log when it ran.
void hostHandler (int)
{
    char buffer[8192];
    ssize_t size = 0;
    const int fd = ::open (hostLogPath, O_RDONLY);
    if (fd >= 0)
    {
        size = ::read (fd, buffer, sizeof (buffer) - 1);
        ::close (fd);
    }
    // A failed open leaves size at 0 and a failed read gives -1; both end as an empty string and
    // therefore exit code 43.
    buffer[size > 0 ? size : 0] = 0;
    ::_exit (std::strstr (buffer, "Plugin crashing!!!") != nullptr ? 42 : 43);
}

juce::Array<juce::File> reportCrashes (const juce::File& folder)
{
    juce::Array<juce::File> found;
    // The scan happens during construction, so found is complete on return. It also marks the
    // crash examined and adds a log of its own, so a second call on the same folder finds nothing.
    kvb::InstanceLog next (kvb::LoggerOptions (folder.getFullPathName(), "Korvane-Zembrik_log_"),
                           [&] (const juce::File& f) { found.add (f); });
    return found;
}
} // namespace

TEST (InstanceLogCrash, RealCrashLeavesTheMarkerAndTheNextInstanceReportsIt)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const SanitizerSegvHandlingOff sanitizerOff;
    const auto folder = sharedCrashFolder();

    // Death must come from SIGSEGV itself, so the handlers under test have to let the signal take
    // effect after writing the marker.
    EXPECT_EXIT (
        {
            kvb::InstanceLog log (kvb::LoggerOptions (folder.getFullPathName(), "Korvane-Zembrik_log_"), [] (const juce::File&) {});
            juce::Logger::writeToLog ("about to crash");
            crashWithSegmentationFault();
        },
        ::testing::KilledBySignal (SIGSEGV), "");

    const auto logs = folder.findChildFiles (juce::File::findFiles, false, "*.log");
    ASSERT_EQ (logs.size(), 1);
    const auto text = logs[0].loadFileAsString();
    EXPECT_TRUE (text.contains ("about to crash\r\nInterrupt signal received!\r\nStack Trace:\r\n"));
    EXPECT_TRUE (text.contains ("Plugin crashing!!!\r\n"));
    EXPECT_FALSE (text.contains ("Exiting gracefully..."));

    const auto found = reportCrashes (folder);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0], logs[0]);
    EXPECT_TRUE (reportCrashes (folder).isEmpty());

    forgetSharedCrashFolder();
}

TEST (InstanceLogCrash, InAHostThePreviousHandlerRunsAfterOurs)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const SanitizerSegvHandlingOff sanitizerOff;
    const auto folder = sharedCrashFolder();

    // The host's handler goes in before the log is built, making it the previous one. Exit code 42
    // means it ran and found the marker already written; 43 would mean it ran too early or could
    // not read the file.
    EXPECT_EXIT (
        {
            struct sigaction host {};
            host.sa_handler = hostHandler;
            sigemptyset (&host.sa_mask);
            ::sigaction (SIGSEGV, &host, nullptr);

            kvb::InstanceLog log (kvb::LoggerOptions (folder.getFullPathName(), "Korvane-Zembrik_log_"), [] (const juce::File&) {});
            std::strncpy (hostLogPath, log.getLogFile().getFullPathName().toRawUTF8(), sizeof (hostLogPath) - 1);
            crashWithSegmentationFault();
        },
        ::testing::ExitedWithCode (42), "");

    EXPECT_EQ (reportCrashes (folder).size(), 1);
    forgetSharedCrashFolder();
}
