#pragma once

#include "online/CancellableRequest.h"
#include "platform/AppFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
class PluginLatestVersionChecker;

/** Downloads a new release into memory behind a progress window, saves it into a folder (the
    user's downloads folder by default) and opens that folder, so the user installs it. It
    never runs what it downloaded. Only https addresses are fetched, redirects included; the
    size the update document gave, when there is one, must match what arrived.
    Nothing in the product creates it. */
class PluginLatestVersionDownloader : public juce::ThreadWithProgressWindow,
                                      private juce::Thread::Listener
{
public:
    /** The checker gives the expected size; it must outlive the downloader. */
    PluginLatestVersionDownloader (const PluginLatestVersionChecker& checker, const juce::String& downloadAddress,
                                   const juce::File& targetFolder = kvb::AppFolders::getUserDownloadsFolder(),
                                   const juce::String& extraHeaders = {});
    ~PluginLatestVersionDownloader() override;

    /** Empty after success, else what went wrong. */
    const juce::String& getResult() const noexcept { return result; }

    /** The file written by the last successful run. */
    const juce::File& getSavedFile() const noexcept { return savedFile; }

    /** Downloads, checks and saves, then opens the target folder. */
    void run() override;
    void threadComplete (bool userPressedCancel) override;

    /** Whether an address may be fetched: https with a host. */
    static bool isAcceptedAddress (const juce::URL& address);

    /** The name of the saved file: the product name, the running version's major and minor
        numbers, the extension of the address's last path segment ("msi" when it has none),
        with "_1", "_2" and so on appended while a file of that name exists in the folder. */
    static juce::File makeTargetFile (const juce::File& folder, const juce::String& productName,
                                      const juce::URL& address);

protected:
    /** The acceptance rule in use; tests widen it to their plain-http server. */
    virtual bool acceptsAddress (const juce::URL& address) const { return isAcceptedAddress (address); }

private:
    void exitSignalSent() override;
    juce::String download (juce::MemoryBlock& data);
    juce::String save (const juce::MemoryBlock& data);

    const PluginLatestVersionChecker& checker;
    juce::String result;
    const juce::String downloadAddress;
    const juce::File targetFolder;
    const juce::String extraHeaders;
    juce::File savedFile;
    CancellableRequest request;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionDownloader)
};
} // namespace cmn
