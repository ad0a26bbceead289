#pragma once

namespace cmn
{
/** Marks a component that can be dragged while an in-editor dialog is modal: the dialog host
    still lets mouse events reach it. */
class IDraggableComponent
{
public:
    virtual ~IDraggableComponent() = default;
};
} // namespace cmn
