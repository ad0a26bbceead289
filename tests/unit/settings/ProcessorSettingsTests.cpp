/*
 * Runs a processor over a temporary configuration folder and checks its logging, its use of the
 * shared settings object and the view scale it takes from a restored state. The folder is created
 * first in each test, so the processor loads its settings there and is destroyed before the folder
 * goes. Values are planted either in that folder beforehand or through the host's state call, then
 * read back from the processor.
 */
#include <gtest/gtest.h>

#include "app/settings/InstanceLog.h"
#include "app/settings/SettingsFile.h"
#include "core/ZembrikProcessor.h"
#include "tests/unit/settings/SettingsTestSupport.h"

TEST (ProcessorSettings, ProcessorKeepsItsLogAndReportsEarlierCrashes)
{
    kztest::TempConfigFolder config;
    const auto logs = config.getMakerFolder().getChildFile ("logs");
    const auto crashed = logs.getChildFile ("Korvane-Zembrik_log_2026-01-01_00-00-00.log");
    ASSERT_TRUE (logs.createDirectory().wasOk());
    ASSERT_TRUE (crashed.replaceWithText ("Plugin crashing!!!\r\n"));

    // Kept outside the block because the closing line is read after the processor's end, when its
    // log object is gone too.
    juce::File log;
    {
        ZembrikProcessor processor;
        EXPECT_EQ (processor.getCrashLogFile(), crashed.getFullPathName());
        log = processor.getInstanceLog().getLogFile();
        EXPECT_EQ (log.getParentDirectory(), logs);
        EXPECT_TRUE (log.getFileName().startsWith ("Korvane-Zembrik_log_"));
        EXPECT_EQ (&processor.getSettingsFile(), cmn::SettingsFile::getInstance().get());
        processor.prepareToPlay (48000.0, 256);
    }

    const auto text = log.loadFileAsString();
    EXPECT_TRUE (text.contains ("Version: Korvane-Zembrik 1.0.0"));
    EXPECT_TRUE (text.contains ("Prepare To Play: SR = 48000, SPB = 256"));
    EXPECT_TRUE (text.endsWith ("Exiting gracefully...\r\n"));
}

TEST (ProcessorSettings, ViewModeAndScaleComeFromAndGoToTheSharedSettings)
{
    kztest::TempConfigFolder config;
    {
        // Releasing this pointer ends the shared object and writes it out, so the processor below
        // has to find both values in the file.
        auto settings = cmn::SettingsFile::getInstance();
        settings->setProperty ("view_mode", 2);
        settings->setProperty ("view_scale", 1.5);
    }

    ZembrikProcessor processor;
    EXPECT_EQ (processor.getViewMode(), 2);
    EXPECT_FLOAT_EQ (processor.getViewScale(), 1.5f);

    auto& settings = processor.getSettingsFile();
    processor.setViewScale (1.5005f); // within 0.1 %: nothing is written
    // 0.0005 on 1.5 is about 0.033 %; the exact comparison would notice 1.5005 had it been stored.
    EXPECT_EQ (settings.getDouble ("view_scale", 0.0), 1.5);
    processor.setViewScale (1.75f);
    EXPECT_FLOAT_EQ (processor.getViewScale(), 1.75f);
    EXPECT_FLOAT_EQ (settings.getFloat ("view_scale", 0.0f), 1.75f);
    processor.setViewMode (1);
    EXPECT_EQ (settings.getInt ("view_mode"), 1);
}

TEST (ProcessorSettings, ARestoredViewScaleThatCannotBeADisplaySizeReadsAsOne)
{
    kztest::TempConfigFolder config;
    ZembrikProcessor processor;

    struct Case { const char* stored; float read; };
    // The lower limit lies between 0.1, which is refused, and 0.25, which is kept. The last two
    // cases also prove that the attribute is read at all, since 1 alone could be an untouched
    // default.
    const Case cases[] = { { "0", 1.0f }, { "-2", 1.0f }, { "nan", 1.0f }, { "inf", 1.0f }, { "1e30", 1.0f },
                           { "0.1", 1.0f }, { "2.5", 2.5f }, { "0.25", 0.25f } };
    for (auto& c : cases)
    {
        const auto state = juce::String ("<state><ui_state view_scale=\"") + c.stored + "\"/></state>";
        processor.setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8());
        EXPECT_EQ (processor.getViewScale(), c.read) << c.stored;
    }
}
