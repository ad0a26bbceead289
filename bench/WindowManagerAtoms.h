#pragma once

/** Makes the window-manager atoms a bare X server (Xvfb) lacks, once, before the first window. */
void kzCreateWindowManagerAtoms();
