#pragma once

#include "core/PresetManager.h"
#include "effects/IChainState.h"
#include <functional>
#include <vector>

namespace zbd
{
/** The product's preset manager: factory presets, the chain state as preset state, the
    user presets folder with its pointer file, the folder scan, saving and external loads. */
class PresetManager : public kvb::PresetManager
{
public:
    /** Appends the product's factory presets to the list; false when it has none. */
    using FactoryPresetSource = std::function<bool (juce::OwnedArray<kvb::Preset>&)>;

    /** Fills the list with the factory presets, loads the default preset and scans the user
        presets folder. */
    PresetManager (IChainState& chain, juce::AudioProcessorValueTreeState& mainTree,
                   FactoryPresetSource factoryPresets = {});
    ~PresetManager() override;

    void parameterChanged (const juce::String&, float) override {}
    juce::String getPresetFileExtension() const override { return ".zembrik_preset"; }
    bool loadPreset (PresetPtr preset, juce::UndoManager* undoManager) override;
    juce::File getPresetsFolder() override;
    void rescanPresetsFolder (const juce::File& folder) override;
    std::unique_ptr<juce::XmlElement> getState() override;
    void setState (const juce::XmlElement* element, juce::UndoManager* undoManager) override;
    /** Nothing when the state already plays; otherwise the graph's quiet change, which builds
        the state's nodes before the sound fades. */
    std::shared_ptr<void> beginSoundChange (const juce::XmlElement* stateToApply) override;
    /** The graph's quiet change, which readies the nodes the edits bring back before the sound fades. */
    std::shared_ptr<void> beginUndoOrRedo (const juce::Array<const juce::UndoableAction*>& recordedEdits) override;

    /** Shows the title and text in the editor's message box with the button "Okay";
        nothing without a component. */
    void showPresetMessage (const juce::String& title, const juce::String& text, juce::Component* component) override;

    /** The factory presets (or the built-in default preset), vendor "Korvane", valid and sorted. */
    std::vector<kvb::Preset> collectFactoryPresets();

    /** Saves the current state as a user preset and loads it; a failure is reported over the
        component and changes nothing. */
    bool saveUserPreset (const juce::String& name, const juce::String& category, juce::Component* component = nullptr);

    /** Where a preset of these fields lives below the presets folder; an invalid file when
        the fields cannot name a file there. */
    juce::File getPresetFile (const juce::String& vendor, const juce::String& category, const juce::String& name);

    /** Loads a preset read from a file or pasted, or reports that it cannot. */
    void loadExternalPreset (std::unique_ptr<kvb::Preset> preset, juce::Component* component);

    /** Shows a text with the one button "Okay" over a component of the editor. */
    using MessageFunction = std::function<void (juce::Component& parent, const juce::String& text)>;
    /** Installs how messages reach the user: the processor hands in the editor's dialog host. */
    void setMessageFunction (MessageFunction function) { showMessage = std::move (function); }

    /** The preset order: vendor, category, then name (descending for presets without category). */
    static bool comparePresets (const kvb::Preset& a, const kvb::Preset& b);

    /** The vendor of the product's factory presets. */
    static constexpr const char* factoryVendor = "Korvane";

private:
    void keepValidSorted (std::vector<kvb::Preset>& list);

    IChainState& chain;
    FactoryPresetSource factoryPresetSource;
    MessageFunction showMessage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace zbd
