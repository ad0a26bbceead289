#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kvb
{
class InstanceActivation;
class QuitSignals;
class UserInstanceLock;
}

namespace cmn
{
class StndlPluginFrameWnd;
class StndlPluginHolder;

/** The standalone program: it fixes the program's identity, keeps its own properties file
    ("Korvane-Zembrik.settings" beside the shared settings file), lets one instance run per
    user and configuration folder (a second start brings the running window to the front),
    builds the audio host and the main window at start and tears them down in a fixed order,
    saving the processor state, the device set-up and the window position. SIGINT and
    SIGTERM end it through the same quit as the window's close button. */
class StndlPluginApp : public juce::JUCEApplication
{
public:
    StndlPluginApp();
    ~StndlPluginApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    /** The framework's lock is one per machine; this program takes one per user and
        configuration folder itself. */
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;

    /** Starts only when the adapter is ready and no other instance of this user runs on the
        same configuration folder. A second instance prints one line and asks the running one
        to bring its window to the front; once it answered, the second ends (exit code 0)
        without a window, else it shows the line in a message window and ends when that closes. */
    bool initialiseApp() override;

    /** "Korvane-Zembrik is already running." */
    static juce::String getAlreadyRunningText();

    /** How long a second start waits for the running instance's answer. */
    static constexpr int activationTimeoutMs = 10000;

    /** The main window's first bounds: the saved position kept inside the display's work
        area, or centred on the primary display when none is saved. */
    juce::Rectangle<int> getInitialWindowBounds();

    /** The rule behind getInitialWindowBounds for a window of w x h: "windowX" and "windowY"
        of the settings (both needed; -100 means unset) clamped into the work area of the display
        they fall on, else centred on the primary display. */
    static juce::Rectangle<int> getInitialWindowBounds (const juce::PropertySet* settings, int w, int h);

    /** The options of the program's properties file. */
    static juce::PropertiesFile::Options makePropertiesOptions();

    StndlPluginHolder* getHolder() const noexcept { return holder.get(); }
    StndlPluginFrameWnd* getMainWindow() const noexcept { return mainWindow.get(); }
    juce::ApplicationProperties& getApplicationProperties() noexcept { return appProperties; }

    static constexpr const char* windowXKey = "windowX";
    static constexpr const char* windowYKey = "windowY";

private:
    void storeWindowPosition();
    void bringMainWindowToFront();
    void showAlreadyRunningMessage();

    std::unique_ptr<StndlPluginHolder> holder;
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StndlPluginFrameWnd> mainWindow;
    std::unique_ptr<kvb::UserInstanceLock> instanceLock;
    std::unique_ptr<kvb::InstanceActivation> activation;
    bool showsAlreadyRunning = false;
    std::unique_ptr<kvb::QuitSignals> quitSignals;

    JUCE_DECLARE_NON_COPYABLE (StndlPluginApp)
};
} // namespace cmn
