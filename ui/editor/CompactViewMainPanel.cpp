/*
 * Lays every child over the panel's full area, so the children stack on each other.
 */
#include "ui/editor/CompactViewMainPanel.h"

namespace cmn
{
CompactViewMainPanel::CompactViewMainPanel (PluginEditor& editorToUse)
    : PluginPanel (editorToUse)
{
}

void CompactViewMainPanel::resized()
{
    for (auto* child : getChildren())
        child->setBounds (getLocalBounds());
}
} // namespace cmn
