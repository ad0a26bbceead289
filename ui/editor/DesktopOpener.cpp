#include "ui/editor/DesktopOpener.h"
#include "core/AppAdapterImpl.h"
#include "platform/SafeOpener.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/editor/PluginEditor.h"
#include "ui/look/IconGlyphs.h"
#include "ui/look/KvLook.h"

namespace cmn
{
namespace
{
constexpr int copyResult = 2;

// The message box wraps its text at blanks only, and an address or path has none: it is
// broken into lines that fit the box, after a "/" where one is near, for display only.
juce::String wrapToMessageWidth (const juce::String& text)
{
    const auto font = KvLook::getSharedInstance()->getFonts().getFont (1, 14.0f);
    const auto width = (float) FullClientDialog::MessageBox::boxWidth - 40.0f;

    juce::StringArray lines;
    juce::String line;
    for (auto c : text)
    {
        const auto longer = line + juce::String::charToString (c);
        if (line.isEmpty() || font.getStringWidthFloat (longer) <= width)
        {
            line = longer;
            continue;
        }

        const auto slash = line.lastIndexOfChar ('/');
        const auto breakAt = slash > line.length() / 2 ? slash + 1 : line.length();
        lines.add (line.substring (0, breakAt));
        line = line.substring (breakAt) + juce::String::charToString (c);
    }
    lines.add (line);
    return lines.joinIntoString ("\n");
}

void showCopyableMessage (juce::Component& origin, const juce::String& text, const juce::String& copyButtonText,
                          const juce::String& toCopy)
{
    struct CopyOnRequest : juce::ModalComponentManager::Callback
    {
        explicit CopyOnRequest (juce::String t) : text (std::move (t)) {}
        void modalStateFinished (int result) override
        {
            if (result == copyResult)
                juce::SystemClipboard::copyTextToClipboard (text);
        }
        juce::String text;
    };

    auto* place = dynamic_cast<PluginEditor*> (&origin);
    if (place == nullptr)
        place = origin.findParentComponentOfClass<PluginEditor>();

    FullClientDialog::show (place != nullptr ? static_cast<juce::Component&> (*place) : origin,
                            AppAdapterImpl::getInstance().getProductName(),
                            std::make_unique<FullClientDialog::MessageBox> (
                                text, std::vector<FullClientDialog::MessageBoxButtonSpec> { { copyButtonText, copyResult }, { "Okay", 1 } },
                                IconGlyphs::message, std::make_unique<CopyOnRequest> (toCopy)),
                            true, true, 0.5f);
}

// xdg-open can start and still find nothing to open with (it then exits 3): the same message,
// once it has ended. Its exit is heard on the opener's watch thread and handed over here;
// the message goes over the editor (or the origin) if that is still there.
kvb::SafeOpener::ExitHandler tellWhenItFails (juce::Component& origin, const juce::String& target, const juce::String& text,
                                              const juce::String& copyButtonText)
{
    auto* editor = dynamic_cast<PluginEditor*> (&origin);
    if (editor == nullptr)
        editor = origin.findParentComponentOfClass<PluginEditor>();
    juce::Component::SafePointer<juce::Component> place (editor != nullptr ? static_cast<juce::Component*> (editor) : &origin);

    return [place, target, text, copyButtonText] (int exitStatus)
    {
        // 0 is done; -1 is an opener that was ended from outside (a signal, the session
        // closing), which says nothing about the target.
        if (exitStatus <= 0)
            return;

        juce::MessageManager::callAsync ([place, target, text, copyButtonText, exitStatus]
        {
            juce::Logger::writeToLog ("xdg-open could not open \"" + target + "\" (exit status " + juce::String (exitStatus) + ")");
            if (place != nullptr)
                showCopyableMessage (*place, text, copyButtonText, target);
        });
    };
}
} // namespace

juce::String DesktopOpener::getUrlMessage (const juce::String& address)
{
    return "No program could be started to open this address in your web browser. You can copy it and open it "
           "yourself:\n\n" + wrapToMessageWidth (address);
}

juce::String DesktopOpener::getFolderMessage (const juce::File& folder)
{
    return "No program could be started to show this folder. You can copy its path and open it yourself:\n\n"
           + wrapToMessageWidth (folder.getFullPathName());
}

bool DesktopOpener::openUrl (juce::Component& origin, const juce::String& address)
{
    const auto openable = kvb::SafeOpener::makeOpenableUrl (address);
    if (openable.isEmpty())
        return kvb::SafeOpener::openUrl (address); // refused and logged there

    const auto text = getUrlMessage (openable);
    if (kvb::SafeOpener::openUrl (address, tellWhenItFails (origin, openable, text, "Copy Address")))
        return true;

    showCopyableMessage (origin, text, "Copy Address", openable);
    return false;
}

bool DesktopOpener::openFolder (juce::Component& origin, const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return kvb::SafeOpener::openFolder (folder); // refused and logged there

    const auto path = folder.getFullPathName();
    const auto text = getFolderMessage (folder);
    if (kvb::SafeOpener::openFolder (folder, tellWhenItFails (origin, path, text, "Copy Path")))
        return true;

    showCopyableMessage (origin, text, "Copy Path", path);
    return false;
}
} // namespace cmn
