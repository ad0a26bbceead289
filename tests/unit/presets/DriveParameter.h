#pragma once

#include "core/ZembrikProcessor.h"
#include "effects/BigMuffDrive.h"
#include "effects/EffectsChain.h"

namespace kztest
{
/** Sets a parameter of the fuzz drive in the processor's graph, as the editor's knob does (the
    host hears of it); nothing when the graph has no drive. */
inline void setDriveParameter (ZembrikProcessor& processor, const char* id, float value)
{
    for (auto* node : processor.getEffectsChain().getEffects())
        if (node->getUid() == zbd::BigMuffDrive::uid)
            if (auto* p = node->getParameters().getParameter (id))
                p->setValueNotifyingHost (p->convertTo0to1 (value));
}
} // namespace kztest
