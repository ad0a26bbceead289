/*
 * Sets up the node with the base layout and one Audio input.
 */
#include "effects/OutputProcessor.h"

namespace zbd
{
OutputProcessor::OutputProcessor (juce::UndoManager* undoManager)
    : EffectBase ({}, createBaseLayout(), { PortType::Audio }, {}, undoManager)
{
}
} // namespace zbd
