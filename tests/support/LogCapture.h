#pragma once

#include "support/LoggedAssertionListener.h"
#include <juce_core/juce_core.h>

namespace kztest
{
/** Collects every framework log line while alive, then puts the previous logger back. An
    assertion failure among them fails the test. */
struct LogCapture : juce::Logger
{
    LogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& m) override
    {
        expectNoAssertion (m);
        messages.add (m);
    }

    /** True when a line contains the text. */
    bool contains (const juce::String& text) const
    {
        for (auto& m : messages)
            if (m.contains (text))
                return true;
        return false;
    }

    juce::StringArray messages;
    juce::Logger* previous;
};
} // namespace kztest
