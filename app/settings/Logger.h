#pragma once

#include "app/settings/InstanceLog.h"
#include "platform/Signal.h"

#include <juce_events/juce_events.h>
#include <atomic>
#include <memory>

namespace kvb
{
/** A log file written through spdlog. Like the instance log it keeps the newest log files of
    its folder, reports earlier logs of crashed runs once, opens a new date-stamped file and
    becomes the framework's current logger; messages go to the file as UTF-8 lines at
    information level and to the message signal. A timer flushes the file every
    options.secondLimit milliseconds; destruction writes the final line and flushes.

    The processors of this product log through kvb::InstanceLog and create none. */
class Logger : public juce::Logger,
               private juce::Timer
{
public:
    Logger (LoggerOptions options, InstanceLog::CrashLogCallback onCrashLogFound);
    ~Logger() override;

    /** The file this logger writes. */
    juce::File getLogFile() const { return juce::File (logFilePath); }

    /** Emitted with every message, on the thread that logged it, after it went to the file.
        Connect slots before messages arrive. */
    Signal<juce::String>& getMessageSignal() noexcept;

    /** Writes what is buffered to the file now. */
    void flush();

    /** Flushes the back-end of the live kvb::Logger, if there is one, and forgets it: the
        final line of the log has been written. */
    static void flushAndForgetBackend();

    /** Opens a log file in the desktop's default application, through the program's safe
        opener, when the dialog that offered it was answered with 1; true when it was
        handed over. */
    static bool openLogFile (int dialogResult, const juce::File& logFile);

    void logMessage (const juce::String& message) override;

private:
    class Backend;

    void timerCallback() override;

    LoggerOptions options;
    InstanceLog::CrashLogCallback crashLogCallback;
    juce::String logFilePath;
    std::unique_ptr<Backend> backend;

    // The back-end of the most recent kvb::Logger, until a final line is written.
    static std::atomic<Backend*> liveBackend;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Logger)
};
} // namespace kvb
