/*
 * Hands the processor and strip to the base, which paints the frame.
 */
#include "ui/controls/ParamControlStatic.h"

namespace cmn
{
ParamControlStatic::ParamControlStatic (PluginProcessor& processorToUse, std::unique_ptr<ControlImageStrip> strip)
    : ParamControlBase (processorToUse, std::move (strip))
{
}
} // namespace cmn
