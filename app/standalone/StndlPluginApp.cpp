/*
 * Starts, runs and ends the standalone program. Start-up first tries to take a lock for the
 * configuration folder; the outcome decides between a normal start, handing over to the running
 * program, and a start that just shows a message. The normal path builds the holder, then the
 * window that points to it, and shutdown takes them down in the opposite order before the settings
 * are saved. The holder and window stay null in a message-only start, so the code that quits and
 * stores checks for that.
 */
#include "app/standalone/StndlPluginApp.h"

#include "app/settings/AppDataFileOptions.h"
#include "app/standalone/StndlPluginFrameWnd.h"
#include "app/standalone/StndlPluginHolder.h"
#include "core/AppAdapterImpl.h"
#include "platform/InstanceActivation.h"
#include "platform/QuitSignals.h"
#include "platform/UserInstanceLock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>

namespace cmn
{
namespace
{
// The default for a missing key, so a stored coordinate of exactly -100 also counts as missing.
constexpr int unsetPosition = -100;
}

StndlPluginApp::StndlPluginApp()
{
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    // Set before initialise creates the holder, so code that asks for the wrapper type while being
    // built already gets Standalone.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    appProperties.setStorageParameters (makePropertiesOptions());
}

StndlPluginApp::~StndlPluginApp() = default;

juce::PropertiesFile::Options StndlPluginApp::makePropertiesOptions()
{
    // "Korvane-Zembrik.settings" in the folder of the shared settings file.
    auto options = makeAppDataFileOptions ({}, ".settings");
    options.applicationName = AppAdapterImpl::getInstance().getProductName();
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    return options;
}

const juce::String StndlPluginApp::getApplicationName()
{
    return AppAdapterImpl::getInstance().getProductName();
}

const juce::String StndlPluginApp::getApplicationVersion()
{
    return AppAdapterImpl::getInstance().getVersionString();
}

bool StndlPluginApp::initialiseApp()
{
    if (! AppAdapterImpl::getInstance().isReadyToStart())
        return false;

    // One instance per configuration folder: its properties file and logs are written by one program only.
    const auto configFolder = makePropertiesOptions().getDefaultFile().getParentDirectory();
    // Made from the same two values as the lock, so a second start arrives at the name the first
    // one listens under.
    const auto instanceName = kvb::UserInstanceLock::makeLockName (getApplicationName(), configFolder);
    instanceLock = std::make_unique<kvb::UserInstanceLock> (getApplicationName(), configFolder);
    if (! instanceLock->isHeld())
    {
        std::printf ("%s\n", getAlreadyRunningText().toRawUTF8());
        std::fflush (stdout);

        // Started from a launcher, a line on a terminal nobody sees is no answer: the running
        // window comes forward, or, when it cannot be told, this start says so in a window.
        if (kvb::InstanceActivation::requestActivation (instanceName, activationTimeoutMs))
            return false;

        instanceLock = nullptr;
        // Must be set before the base call below, which runs initialise, where the flag is read.
        showsAlreadyRunning = true;
        return juce::JUCEApplicationBase::initialiseApp();
    }

    activation = std::make_unique<kvb::InstanceActivation> (instanceName, [this] { bringMainWindowToFront(); });
    return juce::JUCEApplicationBase::initialiseApp();
}

juce::String StndlPluginApp::getAlreadyRunningText()
{
    return AppAdapterImpl::getInstance().getProductName() + " is already running.";
}

void StndlPluginApp::bringMainWindowToFront()
{
    // Activation exists before the window is made and outlives it in shutdown, so a request can
    // find none.
    if (mainWindow == nullptr)
        return;

    if (mainWindow->isMinimised())
        mainWindow->setMinimised (false);
    mainWindow->toFront (true);
}

void StndlPluginApp::showAlreadyRunningMessage()
{
    // Returns at once; the callback's quit ends the program, as this start has no main window to
    // close.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, getApplicationName(), getAlreadyRunningText(),
                                            "Okay", nullptr,
                                            juce::ModalCallbackFunction::create ([] (int) { juce::JUCEApplicationBase::quit(); }));
}

void StndlPluginApp::initialise (const juce::String&)
{
    // Made before the branch below, so a quit signal also ends a start that shows just the
    // message.
    quitSignals = std::make_unique<kvb::QuitSignals> ([]
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    if (showsAlreadyRunning)
    {
        showAlreadyRunningMessage();
        // The user settings have not been opened here, so shutdown has nothing to write to the
        // running program's file.
        return;
    }

    juce::LookAndFeel::getDefaultLookAndFeel().setColour (juce::ResizableWindow::backgroundColourId, juce::Colours::transparentBlack);

    holder = std::make_unique<StndlPluginHolder> (appProperties.getUserSettings(), false, juce::String(),
                                                  juce::Array<StndlPluginHolder::PluginInOuts>());

    mainWindow = std::make_unique<StndlPluginFrameWnd> (holder.get());
    // Only the position comes from the settings; the size is the one the window already has.
    mainWindow->setBoundsConstrained (getInitialWindowBounds());
    mainWindow->setVisible (true);
}

juce::Rectangle<int> StndlPluginApp::getInitialWindowBounds()
{
    return getInitialWindowBounds (holder != nullptr ? holder->getSettings() : nullptr, mainWindow->getWidth(), mainWindow->getHeight());
}

juce::Rectangle<int> StndlPluginApp::getInitialWindowBounds (const juce::PropertySet* settings, int w, int h)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (settings != nullptr)
    {
        const auto x = settings->getIntValue (windowXKey, unsetPosition);
        const auto y = settings->getIntValue (windowYKey, unsetPosition);

        if (x != unsetPosition && y != unsetPosition)
        {
            if (auto* display = displays.getDisplayForRect ({ x, y, w, h }))
            {
                const auto area = display->userArea;
                // With a display area of 1920 x 1040 at 0, 0 and a window of 800 x 600, a saved
                // 1500, -30 becomes 1120, 0. The jmax keeps the upper limit from dropping below
                // the lower one when the window is larger than the area; its top left corner then
                // sits at the area's.
                return { juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - w), x),
                         juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - h), y), w, h };
            }
        }
    }

    const auto area = displays.getPrimaryDisplay() != nullptr ? displays.getPrimaryDisplay()->userArea
                                                              : juce::Rectangle<int> (0, 0, w, h);
    // The same sizes give 560, 220; without a display the result is 0, 0.
    return { area.getX() + area.getWidth() / 2 - w / 2, area.getY() + area.getHeight() / 2 - h / 2, w, h };
}

void StndlPluginApp::systemRequestedQuit()
{
    // Cancelled dialogs finish later through the message loop, so the request is repeated after
    // 100 ms until none is open, and the window is not closed under one.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    if (mainWindow != nullptr)
        mainWindow->closeButtonPressed();
    else
        quit();
}

void StndlPluginApp::storeWindowPosition()
{
    auto* settings = holder != nullptr ? holder->getSettings() : nullptr;
    if (settings == nullptr || mainWindow == nullptr)
        return;

    settings->setValue (windowXKey, mainWindow->getX());
    settings->setValue (windowYKey, mainWindow->getY());
}

void StndlPluginApp::shutdown()
{
    // Needs both the window and the holder, so it comes before either is released.
    storeWindowPosition();
    mainWindow = nullptr;

    if (holder != nullptr)
        holder->stopPlaying();

    // Released before the save, while appProperties still owns the settings it was given.
    holder = nullptr;

    // The instance log went with the processor: a failed save can only be told on stderr.
    if (! appProperties.saveIfNeeded())
        std::fprintf (stderr, "The program's settings could not be saved to %s\n",
                      makePropertiesOptions().getDefaultFile().getFullPathName().toRawUTF8());

    quitSignals = nullptr;
    activation = nullptr;
}
} // namespace cmn
