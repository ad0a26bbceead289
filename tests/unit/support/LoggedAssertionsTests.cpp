#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "core/ZembrikProcessor.h"
#include "support/LogCapture.h"
#include "support/LoggedAssertionListener.h"
#include "unit/settings/SettingsTestSupport.h"

// A test in which the framework logged an assertion failure fails, whichever logger took it.
// Each case provokes one on purpose and catches the failure that the test support adds.
namespace
{
const char* const provoked = "JUCE Assertion failure in LoggedAssertionsTests.cpp:";

const ::testing::TestInfo& runningTest() { return *::testing::UnitTest::GetInstance()->current_test_info(); }
} // namespace

TEST (LoggedAssertions, OneTheLiveProcessorsLogTookFailsTheTest)
{
    kztest::LoggedAssertionListener listener;
    listener.OnTestStart (runningTest());

    ZembrikProcessor processor;
    ASSERT_NE (juce::Logger::getCurrentLogger(), nullptr);
    jassertfalse;

    // Exactly one failure: the processor's other lines are not assertions.
    EXPECT_NONFATAL_FAILURE (listener.OnTestEnd (runningTest()), provoked);
}

TEST (LoggedAssertions, OneFromAProcessorGoneBeforeTheTestEndedStillCounts)
{
    kztest::LoggedAssertionListener listener;
    listener.OnTestStart (runningTest());
    {
        ZembrikProcessor processor;
        jassertfalse;
    }
    EXPECT_NONFATAL_FAILURE (listener.OnTestEnd (runningTest()), provoked);
}

TEST (LoggedAssertions, OneInAConfigurationFolderOfTheTestsOwnFailsBeforeTheFolderGoes)
{
    EXPECT_NONFATAL_FAILURE (
        {
            kztest::TempConfigFolder config;
            ZembrikProcessor processor;
            jassertfalse;
        },
        provoked);
}

TEST (LoggedAssertions, OneATestsOwnLoggerTookFailsTheTest)
{
    kztest::LogCapture capture;
    EXPECT_NONFATAL_FAILURE ({ jassertfalse; }, provoked);
    EXPECT_TRUE (capture.contains (provoked));
}

TEST (LoggedAssertions, WhatWasLoggedBeforeTheTestStartedIsNotItsOwn)
{
    ZembrikProcessor processor;
    jassertfalse;

    kztest::LoggedAssertionListener listener;
    listener.OnTestStart (runningTest());
    listener.OnTestEnd (runningTest()); // adds no failure
}

TEST (LoggedAssertions, ALineIsReadOnceAndOnlyWhenWhole)
{
    kztest::TempConfigFolder config;
    const auto folder = config.getFolder().getChildFile ("logs");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("a.log");
    auto& logged = kztest::LoggedAssertions::getInstance();

    ASSERT_TRUE (file.replaceWithText ("started\r\nJUCE Assertion failure in x.cpp:1"));
    EXPECT_TRUE (logged.takeNew (folder).isEmpty());

    ASSERT_TRUE (file.appendText ("2\r\nnext\r\n"));
    EXPECT_EQ (logged.takeNew (folder), juce::StringArray ("a.log: JUCE Assertion failure in x.cpp:12"));
    EXPECT_TRUE (logged.takeNew (folder).isEmpty());

    // A new file under the old name is read from its start.
    ASSERT_TRUE (file.replaceWithText ("JUCE Assertion failure in y.cpp:3\n"));
    EXPECT_EQ (logged.takeNew (folder), juce::StringArray ("a.log: JUCE Assertion failure in y.cpp:3"));
}
