#pragma once

#include "support/LoggedAssertionListener.h"
#include <juce_core/juce_core.h>
#include <cstdlib>
#include <mutex>

namespace kztest
{
/** A fresh, empty configuration folder for one test: XDG_CONFIG_HOME points to it while
    the object lives, so the maker's folder, the settings file and the logs land there.
    An assertion failure that a processor's log took there fails the test. */
class TempConfigFolder
{
public:
    TempConfigFolder()
        : previous (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {})),
          folder (juce::File::createTempFile ("kz_config"))
    {
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TempConfigFolder()
    {
        expectNoLoggedAssertions (LoggedAssertions::getProcessorLogFolder());
        if (previous.isNotEmpty())
            ::setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");
        folder.deleteRecursively();
    }

    const juce::File& getFolder() const { return folder; }
    juce::File getMakerFolder() const { return folder.getChildFile ("Korvane"); }

private:
    juce::String previous;
    juce::File folder;
};

/** Collects what is written through the framework's logger while it lives; an assertion
    failure among it fails the test. */
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (previous); }

    bool contains (const juce::String& text) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (auto& line : lines)
            if (line.contains (text))
                return true;
        return false;
    }

    void logMessage (const juce::String& message) override
    {
        expectNoAssertion (message);
        const std::lock_guard<std::mutex> lock (mutex);
        lines.add (message);
    }

private:
    juce::Logger* previous;
    mutable std::mutex mutex;
    juce::StringArray lines;
};
} // namespace kztest
