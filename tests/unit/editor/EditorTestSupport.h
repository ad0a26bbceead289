#pragma once

#include "core/AppAdapterImpl.h"
#include "core/ZembrikProcessor.h"
#include "support/MessagePump.h"
#include "support/ScopedWrapperType.h"
#include "ui/editor/PluginControlPanel.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/editor/PluginControlPanelFrame.h"
#include "ui/editor/ZembrikControlPanelCompact.h"
#include "ui/editor/ZembrikEditor.h"
#include "unit/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

namespace kztest
{
/** A control panel of a chosen size without artwork or controls. */
class SizedControlPanel : public cmn::PluginControlPanel
{
public:
    SizedControlPanel (cmn::PluginEditor* e, juce::Point<int> size, const juce::String& name) : cmn::PluginControlPanel (e, juce::Image(), 1.0f)
    {
        setName (name);
        setSize (size.x, size.y);
    }

    void createControls() override { ++controlsCreated; }
    void showContextMenu() override { ++contextMenus; }
    bool wantsStatusBar() override { return statusBarWanted; }
    int getTopMargin() override { return topMargin; }

    int controlsCreated = 0, contextMenus = 0, topMargin = 0;
    bool statusBarWanted = false;
};

/** The product editor with a plain panel of a chosen size in the control panel's place. */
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

    std::unique_ptr<cmn::PluginControlPanel> createControlPanel() override
    {
        return std::make_unique<SizedControlPanel> (this, fullViewPanel, "full view panel");
    }

    std::unique_ptr<cmn::PluginControlPanel> createCompactControlPanel() override
    {
        if (panel.x <= 0)
            return nullptr;
        return std::make_unique<SizedControlPanel> (this, panel, "control panel");
    }

    void controlPanelDragged (juce::Point<int> newCentre) override { drags.push_back (newCentre); }

    juce::Point<int> panel;
    juce::Point<int> fullViewPanel { 500, 300 };
    std::vector<juce::Point<int>> drags;
    bool shellPresetBar = false;
};

/** A processor in a fresh configuration folder and the editors opened for it. The folder
    fails the test on an assertion failure that the processor's log took. */
struct EditorFixture : ::testing::Test
{
    EditorFixture() : processor (std::make_unique<ZembrikProcessor>()) {}

    ~EditorFixture() override
    {
        closeEditor();
        processor.reset();
        dispatchPendingMessages(); // what the closed editor and the processor posted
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
        dispatchPendingMessages(); // what the closed editor posted
    }

    TempConfigFolder config;
    std::unique_ptr<ZembrikProcessor> processor;
    std::unique_ptr<ZembrikEditor> editor;
};

/** The same, for tests that reach the editor from other threads (the thread-sanitizer run picks
    them by this name). */
struct EditorThreads : EditorFixture {};

/** The product's compact panel of the editor. */
inline ZembrikControlPanelCompact& compactPanelOf (cmn::PluginEditor& e)
{
    auto* panel = dynamic_cast<ZembrikControlPanelCompact*> (e.getControlPanel());
    jassert (panel != nullptr);
    return *panel;
}

/** Puts the editor in a window of its own, as a host does. */
inline void showOnDesktop (juce::Component& e)
{
    e.setOpaque (true);
    e.addToDesktop (0);
    e.setTopLeftPosition (40, 40);
    e.setVisible (true);
    runMessageLoopFor (30);
}

/** The dialogs on the screen over a component (a closed one waits hidden for deletion). */
inline std::vector<cmn::FullClientDialog*> visibleDialogs (juce::Component& parent)
{
    std::vector<cmn::FullClientDialog*> found;
    for (auto* child : parent.getChildren())
        if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child); dialog != nullptr && dialog->isVisible())
            found.push_back (dialog);
    return found;
}

/** The message box of the newest dialog on the screen over a component, or nullptr. */
inline cmn::FullClientDialog::MessageBox* topMessage (juce::Component& parent)
{
    const auto dialogs = visibleDialogs (parent);
    return dialogs.empty() ? nullptr : dynamic_cast<cmn::FullClientDialog::MessageBox*> (dialogs.back()->getContent());
}

/** The message box's button with this text, or nullptr. */
inline juce::Button* buttonNamed (cmn::FullClientDialog::MessageBox& box, const juce::String& text)
{
    for (auto& button : box.getButtons())
        if (button->getButtonText() == text)
            return button.get();
    return nullptr;
}

/** The first dialog window on the desktop, or nullptr. */
inline juce::DialogWindow* findDialogWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return window;
    return nullptr;
}
} // namespace kztest
