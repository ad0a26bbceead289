#pragma once

#include "ui/look/PathShadow.h"

#include <juce_events/juce_events.h>
#include <atomic>
#include <memory>
#include <unordered_map>

namespace cmn
{
/** The process-wide drop-shadow cache: one PathShadow per key (usually the FNV-1a hash of a
    short use name), so every paint of one kind of shape reuses its rendered shadow.
    Deleted at shutdown. */
class StackShadow : private juce::DeletedAtShutdown
{
public:
    /** Draws the cached shadow of the path for the key with the given colour, blur radius and offset. */
    static void drawShadow (int key, juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                            int radius, juce::Point<int> offset);

    /** The cached shadow of a key, or nullptr (for inspection). */
    static PathShadow* findShadow (int key);

    /** The 32-bit FNV-1a hash of a name (each byte sign-extended), as used for shadow keys. */
    static int keyForName (const char* name) noexcept;

    ~StackShadow() override;

private:
    StackShadow();
    static StackShadow* getInstance();

    std::unordered_map<int, std::unique_ptr<PathShadow>> shadows;
    // Read once outside the lock before creation: atomic, so that first read is no data race.
    static std::atomic<StackShadow*> instance;
    static juce::CriticalSection instanceLock;
};
} // namespace cmn
