#pragma once

#include "ui/editor/RenderManager.h"
#include "ui/look/KvLook.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kztest
{
/** A bare editor for tests of controls that live in an editor: it owns a render manager (or
    takes a derived one), uses the shared look and paints the toolbar background. */
class TestEditor : public juce::AudioProcessorEditor,
                   public cmn::IRenderManagerOwner
{
public:
    explicit TestEditor (juce::AudioProcessor& processorToEdit,
                         std::unique_ptr<cmn::RenderManager> manager = std::make_unique<cmn::RenderManager>())
        : juce::AudioProcessorEditor (processorToEdit), renderManager (std::move (manager))
    {
        setLookAndFeel (look.get());
        setSize (600, 200);
    }

    ~TestEditor() override
    {
        renderManager->detach();
        setLookAndFeel (nullptr);
    }

    cmn::RenderManager& getRenderManager() override { return *renderManager; }

    /** Puts the editor in a window of its own and attaches the render manager to it. */
    void showOnDesktop()
    {
        setOpaque (true);
        addToDesktop (0);
        setTopLeftPosition (20, 20);
        setVisible (true);
        renderManager->attachTo (*this);
    }

    void paint (juce::Graphics& g) override { g.fillAll (findColour ((int) ThemeColourId::toolbarBackground)); }

private:
    std::shared_ptr<cmn::KvLook> look = cmn::KvLook::getSharedInstance();
    std::unique_ptr<cmn::RenderManager> renderManager;
};
} // namespace kztest
