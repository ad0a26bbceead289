/*
 * Looks upward from a component for its editor; a null component gives nullptr.
 */
#include "ui/controls/FindParentEditor.h"

namespace cmn
{
juce::AudioProcessorEditor* findParentEditor (const juce::Component* component)
{
    return component != nullptr ? component->findParentComponentOfClass<juce::AudioProcessorEditor>() : nullptr;
}
} // namespace cmn
