#pragma once

namespace cmn
{
/** Asks the window manager for rounded (or square) corners of a top-level window. Linux window
    managers offer no such request, so this does nothing here; the standalone window calls it
    wherever a system that has the request would need it. */
void setWindowCornerPreference (void* nativeWindowHandle, bool rounded);
} // namespace cmn
