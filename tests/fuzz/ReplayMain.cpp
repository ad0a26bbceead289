// Runs a fuzz target over saved inputs (files, or every file of a folder), so the regular
// test build checks every input that ever broke a reader without needing a fuzzing compiler.
// An assertion failure that went into a processor's log instead of the output fails the run.
#include "FuzzEnvironment.h"
#include "support/LoggedAssertions.h"
#include <cstdint>
#include <cstdio>

int main (int argc, char** argv)
{
    juce::Array<juce::File> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const juce::File f (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        if (f.isDirectory())
            inputs.addArray (f.findChildFiles (juce::File::findFiles, false));
        else if (f.existsAsFile())
            inputs.add (f);
        else
        {
            std::fprintf (stderr, "no such input: %s\n", argv[i]);
            return 1;
        }
    }

    kzfuzz::initialiseOnce();
    auto& logged = kztest::LoggedAssertions::getInstance();
    const auto logFolder = kztest::LoggedAssertions::getProcessorLogFolder();
    logged.skipExisting (logFolder); // earlier runs'

    int assertions = 0;
    const auto report = [&] (const juce::String& when)
    {
        for (const auto& line : logged.takeNew (logFolder))
        {
            std::fprintf (stderr, "%s: %s\n", when.toRawUTF8(), line.toRawUTF8());
            ++assertions;
        }
    };

    for (const auto& f : inputs)
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        std::printf ("%s\n", f.getFileName().toRawUTF8());
        LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (data.getData()), data.getSize());
        report (f.getFileName());
    }
    std::printf ("%d inputs replayed\n", inputs.size());

    // The targets keep their objects and the framework alive for a fuzzing run; close them
    // down in order here.
    kzfuzz::deleteReused();
    report ("deleting the reused objects");
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    return inputs.isEmpty() || assertions > 0 ? 1 : 0;
}
