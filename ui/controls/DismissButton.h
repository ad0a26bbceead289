#pragma once

#include "ui/controls/AppShapeButton.h"

namespace cmn
{
/** The close button of in-editor dialogs, side panels, floating windows and the promotions bar;
    its owners give it the tooltip "Dismiss". */
class DismissButton : public AppShapeButton
{
public:
    DismissButton() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DismissButton)
};
} // namespace cmn
