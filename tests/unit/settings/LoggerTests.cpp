/*
 * Runs kvb::Logger in a temporary folder and checks that a line sent through juce::Logger reaches
 * both file and signal, that buffered lines reach the disk through the timer or the final line,
 * and that a log is handed to an opener only for one dialog answer. Unless a test asks for a
 * shorter limit the timer waits a minute, so text found in a file sooner got there by another
 * flush.
 */
#include <gtest/gtest.h>

#include "app/settings/Logger.h"
#include "platform/SafeOpener.h"
#include "tests/support/MessagePump.h"
#include "tests/unit/settings/SettingsTestSupport.h"

namespace
{
class LoggerTest : public ::testing::Test
{
protected:
    kztest::TempConfigFolder config;
    juce::File folder = config.getMakerFolder().getChildFile ("logs");
    juce::Array<juce::File> reported;
    kvb::InstanceLog::CrashLogCallback collect = [this] (const juce::File& f) { reported.add (f); };

    /** Options whose timer flushes after the given time. */
    kvb::LoggerOptions options (int flushMs = 60000) const
    {
        kvb::LoggerOptions o (folder.getFullPathName(), "Korvane-Zembrik_log_");
        o.secondLimit = flushMs;
        return o;
    }
};
} // namespace

TEST_F (LoggerTest, MessagesReachTheFileAndTheSignalAndTheLastLineClosesIt)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto crashed = folder.getChildFile ("Korvane-Zembrik_log_old.log");
    ASSERT_TRUE (crashed.replaceWithText ("Plugin crashing!!!\r\n"));

    juce::File file;
    juce::StringArray signalled;
    {
        kvb::Logger logger (options(), collect);
        file = logger.getLogFile();
        EXPECT_EQ (file.getParentDirectory(), folder);
        // The 2 after the prefix tells the new file from the crashed one, whose name goes on with
        // "old".
        EXPECT_TRUE (file.getFileName().startsWith ("Korvane-Zembrik_log_2"));
        EXPECT_TRUE (file.hasFileExtension (".log"));
        EXPECT_EQ (juce::Logger::getCurrentLogger(), &logger);
        ASSERT_EQ (reported.size(), 1);
        EXPECT_EQ (reported[0], crashed);

        // Declared after logger and so destroyed before it, while both the signal and the captured
        // list still exist.
        kvb::ScopedConnection connection = logger.getMessageSignal().connect ([&] (juce::String m) { signalled.add (m); });
        // Braces would be read as a placeholder if the text were used as a format string.
        juce::Logger::writeToLog ("first {} with braces");
        juce::Logger::writeToLog (juce::String::fromUTF8 ("gr\xc3\xbc\xc3\x9f"));
        // No message loop has run in between, so the signal fires inside writeToLog, with the bare
        // text and not the bracketed prefix the file gets.
        ASSERT_EQ (signalled.size(), 2);
        EXPECT_EQ (signalled[0], "first {} with braces");
        EXPECT_EQ (signalled[1], juce::String::fromUTF8 ("gr\xc3\xbc\xc3\x9f"));
    }

    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("] first {} with braces\r\n"));
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("] gr\xc3\xbc\xc3\x9f\r\n")));
    EXPECT_TRUE (text.endsWith ("] Exiting gracefully...\r\n"));

    // A second logger does not report the crash again and gets a file of its own.
    kvb::Logger second (options(), collect);
    EXPECT_EQ (reported.size(), 1);
    EXPECT_NE (second.getLogFile(), file);
}

TEST_F (LoggerTest, TheTimerAndTheInstanceLogsFinalLineFlushTheFile)
{
    {
        kvb::Logger logger (options (20), collect);
        juce::Logger::writeToLog ("flushed by the timer");
        // Read while the logger lives, so its destructor cannot be what wrote the line.
        EXPECT_TRUE (kztest::runMessageLoopUntil ([&] { return logger.getLogFile().loadFileAsString().contains ("flushed by the timer"); }));
    }

    kvb::Logger logger (options(), collect);
    juce::Logger::writeToLog ("waiting in the buffer");
    EXPECT_FALSE (logger.getLogFile().loadFileAsString().contains ("waiting in the buffer"));

    // The instance log's final line goes through the current logger and flushes its back-end.
    kvb::InstanceLog::writeFinalLine (false);
    const auto text = logger.getLogFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("] waiting in the buffer\r\n"));
    EXPECT_TRUE (text.endsWith ("] Exiting gracefully...\r\n"));
    // The final line also detaches the logger, although the object still exists.
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
}

TEST_F (LoggerTest, ALogFileOpensOnlyWhenTheDialogSaidOkay)
{
    std::vector<juce::StringArray> launched;
    kvb::SafeOpener::ScopedLauncher recorder { [&] (const juce::StringArray& argv)
                                               {
                                                   launched.push_back (argv);
                                                   return true;
                                               } };
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // The space, semicolon and tilde would mean something to a shell; the name has to arrive as
    // one argument.
    const auto log = folder.getChildFile ("Korvane-Zembrik_log_x; rm -rf ~.log");
    ASSERT_TRUE (log.replaceWithText ("x"));

    EXPECT_FALSE (kvb::Logger::openLogFile (0, log));
    EXPECT_FALSE (kvb::Logger::openLogFile (2, log));
    EXPECT_TRUE (launched.empty());

    EXPECT_TRUE (kvb::Logger::openLogFile (1, log));
    ASSERT_EQ (launched.size(), 1u);
    // Joined with bars, so a name split at its spaces would show more than one.
    EXPECT_EQ (launched[0].joinIntoString ("|"), "xdg-open|" + log.getFullPathName());

    // A file that is not there is not handed to anything.
    EXPECT_FALSE (kvb::Logger::openLogFile (1, folder.getChildFile ("gone.log")));
    EXPECT_EQ (launched.size(), 1u);
}
