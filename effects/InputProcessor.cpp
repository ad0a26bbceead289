/*
 * Builds the graph's entry node from the base layout alone, adding no parameters.
 */
#include "effects/InputProcessor.h"

namespace zbd
{
InputProcessor::InputProcessor (juce::UndoManager* undoManager)
    : EffectBase ({}, createBaseLayout(), {}, { PortType::Audio }, undoManager)
{
}
} // namespace zbd
