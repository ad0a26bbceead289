#pragma once

#include "online/AboutPanel.h"
#include "support/MessagePump.h"
#include "support/PeerInput.h"
#include "ui/editor/FullClientDialog.h"
#include "ui/editor/MainMenu.h"
#include "ui/editor/PluginEditor.h"
#include "ui/editor/PluginSidePanel.h"
#include "ui/editor/PluginToolbar.h"

namespace kztest
{
/** Opens the About page of an editor on the screen as a user does: the main-menu button, then
    "About..." in the menu that slides in, both clicked through the window; returns once the
    page shows and the menu has slid away. Null when a step did not happen within its
    generous bound. */
inline cmn::AboutPanel* openAboutPageThroughMenu (cmn::PluginEditor& editor)
{
    auto* panel = editor.getSidePanel();
    if (panel == nullptr || ! clickThroughPeer (editor.getToolbar()->getMainMenuButton()))
        return nullptr;

    // The menu slides in: its rows are clicked where they end up.
    if (! runMessageLoopUntil ([&] { return panel->isPanelShowing() && panel->getBounds() == panel->getTargetBounds (true)
                                            && ! juce::Desktop::getInstance().getAnimator().isAnimating (panel); }, 10000))
        return nullptr;

    auto* content = dynamic_cast<cmn::PluginEditor::MainMenuContent*> (panel->getContent());
    if (content == nullptr)
        return nullptr;

    auto& items = editor.getMainMenuItems();
    int row = -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].text == "About...")
            row = (int) i;
    if (row < 0)
        return nullptr;

    auto& list = content->getList();
    cmn::AboutPanel* page = nullptr;
    const Awaited pageShown ([&]
    {
        for (auto* child : editor.getChildren())
            if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child); dialog != nullptr && dialog->isVisible())
                if (auto* about = dynamic_cast<cmn::AboutPanel*> (dialog->getContent()))
                    page = about;
        return page != nullptr && page->isShowing();
    });
    clickThroughPeer (list, list.getRowPosition (row, true).getCentre());
    pageShown.runMessageLoopUntilTrue();

    // The menu slides away again (on a slow machine it may be gone by the time the page shows).
    if (! runMessageLoopUntilReady ([&] { return ! panel->isPanelShowing() && ! juce::Desktop::getInstance().getAnimator().isAnimating (panel); }, 10000))
        return nullptr;
    return page;
}
} // namespace kztest
