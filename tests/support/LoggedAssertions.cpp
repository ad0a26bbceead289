/*
 * Remembers for each log file, by full path, the offset up to which it has been read, and returns
 * the assertion lines found beyond it. The offsets live in the one shared instance, so a line
 * reported to one caller is not reported to the next. Subfolders are not searched.
 */
#include "support/LoggedAssertions.h"
#include "platform/AppFolders.h"

namespace kztest
{
LoggedAssertions& LoggedAssertions::getInstance()
{
    static LoggedAssertions instance;
    return instance;
}

juce::File LoggedAssertions::getProcessorLogFolder()
{
    return kvb::AppFolders::getMakerAppDataFolder().getChildFile ("logs");
}

juce::StringArray LoggedAssertions::takeNew (const juce::File& logFolder)
{
    juce::StringArray found;
    if (! logFolder.isDirectory())
        return found;

    for (const auto& file : logFolder.findChildFiles (juce::File::findFiles, false, "*.log"))
    {
        // A file seen for the first time gets offset 0 and is read from its start.
        auto& position = readUpTo[file.getFullPathName()];
        const auto size = file.getSize();
        if (size < position)
            position = 0; // a new file under an old name

        juce::FileInputStream in (file);
        if (size == position || ! in.openedOk() || ! in.setPosition (position))
            continue;

        juce::MemoryBlock chunk;
        in.readIntoMemoryBlock (chunk, (ssize_t) (size - position));
        const auto* bytes = static_cast<const char*> (chunk.getData());

        // A line still being written is read at the next look.
        auto end = chunk.getSize();
        // With "ab\ncd" in the chunk, end stops at 3: "ab" is checked and "cd" stays unread.
        while (end > 0 && bytes[end - 1] != '\n')
            --end;
        position += (juce::int64) end;

        juce::StringArray lines;
        lines.addLines (juce::String::fromUTF8 (bytes, (int) end));
        for (const auto& line : lines)
            if (isAssertion (line))
                found.add (file.getFileName() + ": " + line.trim());
    }
    return found;
}
} // namespace kztest
