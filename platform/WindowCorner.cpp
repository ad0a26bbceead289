/*
 * Does nothing: both arguments are ignored, so any handle is accepted.
 */
#include "platform/WindowCorner.h"

namespace cmn
{
void setWindowCornerPreference (void*, bool)
{
}
} // namespace cmn
