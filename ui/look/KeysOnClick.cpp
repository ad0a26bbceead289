/*
 * Climbs from the clicked component's parent to the first eligible ancestor, whose own focus, not
 * a child's, decides whether a grab is needed.
 */
#include "ui/look/KeysOnClick.h"

namespace cmn
{
void giveKeysToHolderAbove (juce::Component& clicked)
{
    for (auto* c = clicked.getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        if (c->getWantsKeyboardFocus() && c->isShowing() && c->isEnabled())
        {
            if (! c->hasKeyboardFocus (false))
                c->grabKeyboardFocus();
            return;
        }
    }
}
} // namespace cmn
