#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
class PropertiesPanel;

/** A page of the settings dialog: a component built on a properties panel, which the
    dialog's search looks through. */
class ISettingsDialogPanel : public juce::Component
{
public:
    ~ISettingsDialogPanel() override = default;

    /** The page's properties panel. */
    virtual PropertiesPanel* getPropertiesPanel() = 0;
};
} // namespace cmn
