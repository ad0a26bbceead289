#pragma once

#include "support/LoggedAssertions.h"
#include <gtest/gtest.h>

namespace kztest
{
/** Fails the running test for each assertion failure written into the folder's log files
    since the last look. */
inline void expectNoLoggedAssertions (const juce::File& logFolder)
{
    for (const auto& line : LoggedAssertions::getInstance().takeNew (logFolder))
        ADD_FAILURE() << "Logged by the framework: " << line;
}

/** Fails the running test when a message that a test's own logger took is an assertion failure. */
inline void expectNoAssertion (const juce::String& message)
{
    if (LoggedAssertions::isAssertion (message))
        ADD_FAILURE() << "Logged by the framework: " << message;
}

/** Fails every test in which an assertion failure went into the processors' log folder: what
    is there when the test starts is not its own. Fixtures that give a test a configuration
    folder of its own check that folder themselves before removing it. */
class LoggedAssertionListener : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo&) override
    {
        folder = LoggedAssertions::getProcessorLogFolder();
        LoggedAssertions::getInstance().skipExisting (folder);
    }

    void OnTestEnd (const ::testing::TestInfo&) override { expectNoLoggedAssertions (folder); }

private:
    juce::File folder;
};
} // namespace kztest
