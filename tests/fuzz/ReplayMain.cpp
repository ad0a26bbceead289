// Runs a fuzz target over saved inputs (files, or every file of a folder), so the regular
// test build checks every input that ever broke a reader without needing a fuzzing compiler.
#include <juce_events/juce_events.h>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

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

    for (const auto& f : inputs)
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        std::printf ("%s\n", f.getFileName().toRawUTF8());
        LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (data.getData()), data.getSize());
    }
    std::printf ("%d inputs replayed\n", inputs.size());

    // The targets keep the framework alive for a fuzzing run; close it down in order here.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    return inputs.isEmpty() ? 1 : 0;
}
