#pragma once

#include "core/AppAdapterImpl.h"
#include "core/ZembrikProcessor.h"
#include "support/MessagePump.h"
#include "support/ScopedWrapperType.h"
#include "ui/editor/ZembrikEditor.h"
#include "unit/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

namespace kztest
{
/** The product editor with a plain component of a chosen size standing in the control
    panel's place, as the compact panel will. */
class SizedPanelEditor : public ZembrikEditor
{
public:
    SizedPanelEditor (ZembrikProcessor& p, juce::Point<int> panelSize) : ZembrikEditor (p), panel (panelSize) {}

    int getPresetBarWidth (bool& centred) override
    {
        if (! shellPresetBar)
            return ZembrikEditor::getPresetBarWidth (centred);
        return cmn::PluginEditor::getPresetBarWidth (centred);
    }

    std::unique_ptr<juce::Component> createControlPanel() override
    {
        auto component = std::make_unique<juce::Component> ("full view panel");
        component->setSize (fullViewPanel.x, fullViewPanel.y);
        return component;
    }

    std::unique_ptr<juce::Component> createCompactControlPanel() override
    {
        if (panel.x <= 0)
            return nullptr;
        auto component = std::make_unique<juce::Component> ("control panel");
        component->setSize (panel.x, panel.y);
        return component;
    }

    juce::Point<int> panel;
    juce::Point<int> fullViewPanel { 500, 300 };
    bool shellPresetBar = false;
};

/** A processor in a fresh configuration folder and the editors opened for it. */
struct EditorFixture : ::testing::Test
{
    EditorFixture() : processor (std::make_unique<ZembrikProcessor>()) {}

    ~EditorFixture() override
    {
        closeEditor();
        processor.reset();
        runMessageLoopFor (20);
    }

    /** The editor as the processor's factory makes it. */
    ZembrikEditor& openEditor()
    {
        editor.reset (dynamic_cast<ZembrikEditor*> (processor->createEditorIfNeeded()));
        return *editor;
    }

    /** An editor whose control panel has the given size, made (and initialised) as the
        factory does. */
    SizedPanelEditor& openSizedEditor (juce::Point<int> panelSize, bool initialise = true)
    {
        auto* sized = new SizedPanelEditor (*processor, panelSize);
        sized->setSize (1024, 800);
        if (initialise)
            sized->initialise();
        editor.reset (sized);
        return *sized;
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        runMessageLoopFor (20);
    }

    TempConfigFolder config;
    std::unique_ptr<ZembrikProcessor> processor;
    std::unique_ptr<ZembrikEditor> editor;
};

/** The same, for tests that reach the editor from other threads (the thread-sanitizer run picks
    them by this name). */
struct EditorThreads : EditorFixture {};
} // namespace kztest
