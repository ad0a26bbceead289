/*
 * Passes each message from the framework's logging call to an spdlog file and then to a signal.
 * The constructor prepares the folder as the instance log does, creates the back-end and only then
 * becomes the current logger, since a message may arrive from that moment on. A static atomic
 * pointer to the back-end lets the shared final-line routine flush it without knowing the logger
 * object. The destructor relies on that routine before it frees the back-end.
 */
#include "app/settings/Logger.h"
#include "platform/SafeOpener.h"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

namespace kvb
{
/** The spdlog logger behind a kvb::Logger, with the message signal. */
class Logger::Backend
{
public:
    explicit Backend (const juce::File& file)
    {
        try
        {
            auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt> (file.getFullPathName().toStdString());
            // Text files of this program end their lines with CR LF.
            sink->set_formatter (std::make_unique<spdlog::pattern_formatter> ("[%Y-%m-%d %H:%M:%S.%e] %v",
                                                                               spdlog::pattern_time_type::local, "\r\n"));
            logger = std::make_shared<spdlog::logger> ("kvb", std::move (sink));
            logger->set_level (spdlog::level::info);
        }
        catch (const spdlog::spdlog_ex&)
        {
            // A file that cannot be created loses the messages, as the framework's file logger does.
        }
    }

    void log (const juce::String& message)
    {
        // The signal is single-threaded: messages from several threads take turns.
        const juce::ScopedLock sl (lock);
        // Without a usable file the logger is null, and the message still reaches the signal. The
        // slots run inside the lock, so a slow slot holds up other threads that log.
        if (logger != nullptr)
            logger->info (message.toStdString());
        messageSignal (message);
    }

    void flush()
    {
        if (logger != nullptr)
            logger->flush();
    }

    Signal<juce::String> messageSignal;

private:
    juce::CriticalSection lock;
    std::shared_ptr<spdlog::logger> logger;
};

std::atomic<Logger::Backend*> Logger::liveBackend { nullptr };

Logger::Logger (LoggerOptions o, InstanceLog::CrashLogCallback onCrashLogFound)
    : options (std::move (o)), crashLogCallback (std::move (onCrashLogFound))
{
    auto files = InstanceLog::listLogFiles (options);
    InstanceLog::deleteOldLogFiles (files, options);
    InstanceLog::reportCrashLogs (files, crashLogCallback);

    const auto folder = InstanceLog::getLogFolder (options);
    folder.createDirectory();
    // The time has a resolution of one second, so a second logger started within it would want the
    // same name; the call then picks a numbered one that is still free.
    const auto file = folder.getNonexistentChildFile (options.root + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S"),
                                                      options.extension, true);
    logFilePath = file.getFullPathName();
    backend = std::make_unique<Backend> (file);

    liveBackend = backend.get();
    juce::Logger::setCurrentLogger (this);
    // The value is passed on as milliseconds: 2000 flushes every two seconds. Zero or a negative
    // number becomes 1.
    startTimer (juce::jmax (1, (int) options.secondLimit));
}

Logger::~Logger()
{
    // The timer stops first because its callback uses the back-end. The final line is then logged
    // and flushed and the static pointer cleared, all while the back-end still exists.
    stopTimer();
    InstanceLog::writeFinalLine (false);
    backend.reset();
}

Signal<juce::String>& Logger::getMessageSignal() noexcept { return backend->messageSignal; }

void Logger::logMessage (const juce::String& message) { backend->log (message); }

void Logger::flush() { backend->flush(); }

void Logger::timerCallback() { flush(); }

void Logger::flushAndForgetBackend()
{
    // The exchange hands the pointer to one caller only, so a second call finds null and does
    // nothing.
    if (auto* b = liveBackend.exchange (nullptr))
        b->flush();
}

bool Logger::openLogFile (int dialogResult, const juce::File& logFile)
{
    return dialogResult == 1 && SafeOpener::openFile (logFile);
}
} // namespace kvb
