#pragma once

#include "ui/editor/PluginPanel.h"

namespace cmn
{
/** The main panel of the compact view: painted as a plain panel, with every child covering it. */
class CompactViewMainPanel : public PluginPanel
{
public:
    explicit CompactViewMainPanel (PluginEditor& editor);

    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompactViewMainPanel)
};
} // namespace cmn
