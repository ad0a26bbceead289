#pragma once

#include "online/PluginLatestVersionChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace cmn
{
class KvLook;

/** Tells the user that a newer release exists, shows its release notes and offers "OK",
    which opens the release's download page in the browser, and "Cancel". Shown in its own
    dialog window; it downloads nothing itself. It keeps its own copy of the download
    address, so the checker may go before the window does. */
class PluginLatestVersionUserDialog : public juce::Component,
                                      private juce::Button::Listener
{
public:
    /** Builds the dialog (518 x 269) for the checker's newer release. */
    PluginLatestVersionUserDialog (const PluginLatestVersionChecker& checker, PluginLatestVersionChecker::Version latest,
                                   const juce::String& productName, const juce::String& releaseNotes);
    ~PluginLatestVersionUserDialog() override;

    /** Opens the dialog in a native-titled dialog window centred on the screen, modal and
        asynchronous; the window deletes itself and the dialog when dismissed. */
    static juce::DialogWindow* show (const PluginLatestVersionChecker& checker, PluginLatestVersionChecker::Version latest,
                                     const juce::String& productName, const juce::String& releaseNotes);

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String& getDownloadUrl() const noexcept { return downloadUrl; }
    juce::TextButton& getOkButton() noexcept { return *okButton; }
    juce::TextButton& getCancelButton() noexcept { return *cancelButton; }
    juce::TextEditor& getNotesEditor() noexcept { return *notesEditor; }
    juce::Label& getContentLabel() noexcept { return *contentLabel; }
    bool hasLogo() const noexcept { return logo != nullptr; }

private:
    void buttonClicked (juce::Button*) override;

    std::shared_ptr<KvLook> look;
    const juce::String downloadUrl;
    std::unique_ptr<juce::Label> contentLabel, notesLabel;
    std::unique_ptr<juce::TextButton> okButton, cancelButton;
    std::unique_ptr<juce::TextEditor> notesEditor;
    std::unique_ptr<juce::Drawable> logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionUserDialog)
};
} // namespace cmn
