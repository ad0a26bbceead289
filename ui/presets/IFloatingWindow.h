#pragma once

namespace cmn
{
/** Marks the editor's floating windows (the preset save and search frames), so the editor
    can find and hide them among its children. */
class IFloatingWindow
{
public:
    virtual ~IFloatingWindow() = default;
};
} // namespace cmn
