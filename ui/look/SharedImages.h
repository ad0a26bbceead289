#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <map>

namespace kz_assets
{
struct Blob;
}

namespace cmn
{
/** Images decoded once per process from compiled-in bytes and shared by all their users until
    the framework shuts down. Unlike the framework's image cache it runs no timer, so a plug-in
    can be unloaded at any moment, even right after its editor closed. */
class SharedImages : private juce::DeletedAtShutdown
{
public:
    /** The image decoded from the bytes (a null image when they hold none); the bytes are
        identified by their address, so they must stay in place for the process's life. */
    static juce::Image get (const void* data, int size);
    /** The image of a compiled-in resource. */
    static juce::Image get (const kz_assets::Blob& blob);

    ~SharedImages() override;

    JUCE_DECLARE_SINGLETON (SharedImages, false)

private:
    SharedImages() = default;

    juce::CriticalSection lock;
    std::map<const void*, juce::Image> images;
};
} // namespace cmn
