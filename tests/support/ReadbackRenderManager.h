#pragma once

#include "ui/editor/RenderManager.h"

namespace kztest
{
/** Whether a display is there to open windows on. */
inline bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** Keeps a copy of every frame's OpenGL drawing (before the painted components go on top). */
class ReadbackRenderManager : public cmn::RenderManager
{
public:
    void renderOpenGL() override
    {
        using namespace juce::gl;
        RenderManager::renderOpenGL();

        GLint viewport[4] = {};
        glGetIntegerv (GL_VIEWPORT, viewport);
        const auto w = (int) viewport[2], h = (int) viewport[3];
        std::vector<juce::uint8> rgba ((size_t) (w * h * 4));
        glPixelStorei (GL_PACK_ALIGNMENT, 1);
        glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());

        const juce::ScopedLock sl (lock);
        width = w;
        height = h;
        pixels = std::move (rgba);
        ++frames;
    }

    /** The colour at (x, y) of the last frame, y from the top. */
    juce::Colour pixelAt (int x, int y) const
    {
        const juce::ScopedLock sl (lock);
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {};
        const auto* p = pixels.data() + ((size_t) (height - 1 - y) * (size_t) width + (size_t) x) * 4;
        return juce::Colour (p[0], p[1], p[2], p[3]);
    }

    int getFrames() const
    {
        const juce::ScopedLock sl (lock);
        return frames;
    }

private:
    juce::CriticalSection lock;
    std::vector<juce::uint8> pixels;
    int width = 0, height = 0, frames = 0;
};

} // namespace kztest
