#pragma once

#include "PresetTestSupport.h"
#include "core/ProductPresetManager.h"
#include "core/UserPresetsFolder.h"
#include "support/MessagePump.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/look/KvLook.h"
#include "ui/presets/PresetsComp.h"

#include <memory>

// The preset browser on the product's preset manager in a temporary home: a bar inside a
// stand-in toolbar inside a plug-in editor, the shared look as the default look (as the
// editor makes it), and helpers that answer the in-editor dialogs.
namespace kztest
{
/** A plug-in editor that only hosts the bar. */
class BarHostEditor : public juce::AudioProcessorEditor
{
public:
    explicit BarHostEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (1024, 600); }
    void paint (juce::Graphics& g) override { g.fillAll (findColour ((int) ThemeColourId::canvasBackground)); }
};

/** Makes the shared look the default look while it lives. */
struct DefaultLook
{
    DefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel (look.get()); }
    ~DefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    std::shared_ptr<cmn::KvLook> look = cmn::KvLook::getSharedInstance();
};

/** Opens the combo box's popup and keeps it open for a moment. A popup closes itself when no
    window of the process has the keyboard focus, which another window on the test's X server
    can take for a moment, so it is tried again until it stays. */
inline bool openPopup (juce::ComboBox& box)
{
    return retryUntilDone ([&box]
    {
        if (! box.isPopupActive())
        {
            box.grabKeyboardFocus();
            box.showPopup();
        }
        runMessageLoopFor (50);
        return box.isPopupActive();
    });
}

/** A preset state whose "gain" tells presets apart. */
inline std::unique_ptr<juce::XmlElement> stateWithGain (double gain) { return FakeChain::makeState (gain); }

class PresetBrowserFixture : public ::testing::Test
{
protected:
    PresetBrowserFixture()
    {
        makeManager ([] (juce::OwnedArray<kvb::Preset>& list)
        {
            auto state = stateWithGain (0.25);
            list.add (new kvb::Preset ("Default", "Korvane", state.get(), {}, {}));
            return true;
        });
    }

    ~PresetBrowserFixture() override
    {
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
            modal->cancelAllModalComponents();
        runMessageLoopFor (20);
        bar.reset();
        editor.reset();
        chain.presetManager = nullptr;
        manager.reset();
        runMessageLoopFor (10);
    }

    void makeManager (zbd::PresetManager::FactoryPresetSource source)
    {
        bar.reset();
        editor.reset();
        chain.presetManager = nullptr;
        manager.reset();

        manager = std::make_unique<zbd::PresetManager> (chain, proc.tree, std::move (source));
        chain.presetManager = manager.get();
        manager->setMessageFunction ([] (juce::Component& parent, const juce::String& text)
                                     { cmn::FullClientDialog::showMessageWithCallback (parent, text, nullptr, "Okay"); });
    }

    /** The bar in a 350 x 28 slot of a toolbar stand-in inside the editor. */
    zbd::PresetsComp& makeBar()
    {
        editor = std::make_unique<BarHostEditor> (proc);
        editor->addAndMakeVisible (toolbar);
        toolbar.setBounds (15, 0, 900, 32);
        bar = std::make_unique<zbd::PresetsComp> (*manager);
        toolbar.addAndMakeVisible (*bar);
        bar->setBounds (276, 2, 350, 28);
        runMessageLoopFor (10);
        return *bar;
    }

    /** Saves the current state as a user preset with the gain, as the manager does. */
    kvb::PresetManager::PresetPtr saveUser (const juce::String& name, const juce::String& category, double gain)
    {
        chain.edit (gain);
        EXPECT_TRUE (manager->saveUserPreset (name, category, nullptr));
        return manager->getCurrentPreset();
    }

    juce::File presetsFolder() const { return cmn::getUserPresetsFolder(); }
    juce::File userFile (const juce::String& category, const juce::String& name) const
    {
        auto folder = presetsFolder().getChildFile ("User");
        if (category.isNotEmpty())
            folder = folder.getChildFile (category);
        return folder.getChildFile (name + ".zembrik_preset");
    }

    /** Every file below the temporary home with its bytes, to see that nothing was written. */
    std::map<juce::String, juce::MemoryBlock> snapshotHome() const
    {
        std::map<juce::String, juce::MemoryBlock> files;
        for (const auto& entry : juce::RangedDirectoryIterator (home.root, true, "*", juce::File::findFiles))
        {
            juce::MemoryBlock bytes;
            entry.getFile().loadFileAsData (bytes);
            files[entry.getFile().getFullPathName()] = bytes;
        }
        return files;
    }

    /** The newest in-editor dialog, or null. */
    cmn::FullClientDialog* newestDialog() const
    {
        if (editor == nullptr)
            return nullptr;
        for (int i = editor->getNumChildComponents(); --i >= 0;)
            if (auto* d = dynamic_cast<cmn::FullClientDialog*> (editor->getChildComponent (i)))
                return d;
        return nullptr;
    }

    /** The text of the open message box, or empty. */
    juce::String dialogText() const
    {
        auto* d = newestDialog();
        auto* box = d != nullptr ? dynamic_cast<cmn::FullClientDialog::MessageBox*> (d->getContent()) : nullptr;
        return box != nullptr ? box->getText() : juce::String();
    }

    /** Clicks the button of the open message box with that text; false without one. */
    bool answer (const juce::String& buttonText)
    {
        auto* d = newestDialog();
        auto* box = d != nullptr ? dynamic_cast<cmn::FullClientDialog::MessageBox*> (d->getContent()) : nullptr;
        if (box == nullptr)
            return false;

        for (auto& button : box->getButtons())
            if (button->getButtonText() == buttonText)
            {
                button->triggerClick();
                runMessageLoopUntil ([this, d] { return newestDialog() != d; });
                runMessageLoopFor (10);
                return true;
            }
        return false;
    }

    TemporaryHome home;
    DefaultLook defaultLook;
    TreeProcessor proc;
    FakeChain chain;
    std::unique_ptr<zbd::PresetManager> manager;
    std::unique_ptr<BarHostEditor> editor;
    juce::Component toolbar;
    std::unique_ptr<zbd::PresetsComp> bar;
};
} // namespace kztest
