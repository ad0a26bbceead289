#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

namespace kvb
{
class Preset;
}

namespace cmn
{
/** Everything that names the product, reached by the maker's common classes through
    one process-wide object, plus a little process-wide state. */
class IAppAdapter
{
public:
    IAppAdapter();
    virtual ~IAppAdapter();

    virtual bool isReadyToStart() const { return true; }
    virtual juce::String getProductName() const { return "Korvane-Zembrik"; }
    virtual juce::URL getWebsiteUrl() const = 0;
    virtual juce::String getLegalNotice() const = 0;
    virtual juce::String getVersionString() const = 0;
    virtual int getAboutImageResourceId() const = 0;
    virtual juce::String getContactUrl() const { return "https://korvane.example/contact"; }
    virtual int getLicenseAgreementResourceId() const = 0;
    virtual juce::String getPresetFileExtension() const = 0;
    /** Appends the product's factory presets; false when the product has none. */
    virtual bool getFactoryPresets (juce::OwnedArray<kvb::Preset>& /*list*/) { return false; }

    /** Registers a listener once, creating the broadcaster on demand. */
    void addActionListener (juce::ActionListener* listener);
    /** Unregisters every occurrence; the broadcaster goes with the last listener. */
    void removeActionListener (juce::ActionListener* listener);
    int getNumActionListeners() const noexcept { return actionListeners.size(); }
    bool hasActionBroadcaster() const noexcept { return broadcaster != nullptr; }

    /** Wrapper type of the running build (juce::AudioProcessor::WrapperType); 0 until a processor exists. */
    int getWrapperType() const noexcept { return wrapperType.load(); }
    /** Written by every processor constructor under the adapter's lock. */
    void setWrapperType (int type);
    bool isStandalone() const noexcept { return getWrapperType() == juce::AudioProcessor::wrapperType_Standalone; }

    /** The standalone program's device manager while its holder runs; null in the plug-in. */
    juce::AudioDeviceManager* getAudioDeviceManager() const noexcept { return deviceManager.load(); }
    void setAudioDeviceManager (juce::AudioDeviceManager* manager) noexcept { deviceManager.store (manager); }

    /** Process-wide value (a double, 0.0 at first) that a settings page refers to. */
    juce::Value& getSharedValue() noexcept { return sharedValue; }
    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    juce::Value sharedValue;
    juce::CriticalSection lock;
    std::atomic<int> wrapperType { 0 };
    std::unique_ptr<juce::ActionBroadcaster> broadcaster;
    juce::Array<juce::ActionListener*> actionListeners;
    std::atomic<juce::AudioDeviceManager*> deviceManager { nullptr };

    JUCE_DECLARE_NON_COPYABLE (IAppAdapter)
};
} // namespace cmn
