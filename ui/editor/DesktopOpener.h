#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** Opens web addresses and folders for a control of the editor through kvb::SafeOpener. When
    the desktop's opener cannot be started (xdg-open is missing), or starts and then exits
    with a failure (no browser or file manager to hand it to), the user is told so in a
    message over the editor around the control (or over the control itself outside an
    editor) that shows the address or the folder's path, with a button that copies it. The
    late message appears once the opener has ended, if the editor (or control) is still
    there. Targets SafeOpener refuses are only logged. Message thread. */
class DesktopOpener
{
public:
    DesktopOpener() = delete;

    /** Opens an http or https address in the default browser; true when the opener started
        (a failure it reports later still brings the message). */
    static bool openUrl (juce::Component& origin, const juce::String& address);

    /** Opens an existing folder in the file browser; true when the opener started. */
    static bool openFolder (juce::Component& origin, const juce::File& folder);

    /** The message shown when the opener could not be started for the address (which is
        broken into lines that fit the message). */
    static juce::String getUrlMessage (const juce::String& address);

    /** The message shown when the opener could not be started for the folder. */
    static juce::String getFolderMessage (const juce::File& folder);
};
} // namespace cmn
