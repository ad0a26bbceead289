/*
 * Maps each node type's UID to a factory, a type check and a category, so the UIDs in a chain
 * state can be turned into nodes; a new type becomes creatable by joining the constructor's list.
 */
#include "effects/EffectRegistry.h"
#include "effects/EffectBase.h"
#include "effects/BigMuffDrive.h"
#include "effects/BigMuffTone.h"
#include "effects/CleanGain.h"
#include "effects/Gate.h"
#include "effects/MuffClipper.h"
#include "effects/TubeScreamer.h"
#include <typeinfo>

namespace zbd
{
namespace
{
    // Node must offer a static uid and a constructor taking just the undo manager.
    template <typename Node>
    std::pair<juce::String, EffectDescriptor> entry (int category)
    {
        EffectDescriptor d;
        d.factory = [] (juce::UndoManager* undoManager) -> std::unique_ptr<EffectBase> { return std::make_unique<Node> (undoManager); };
        // typeid sees the dynamic type through the polymorphic base; EffectsChain::stow() declines
        // a node that fails this.
        d.makes = [] (const EffectBase& node) { return typeid (node) == typeid (Node); };
        d.category = category;
        return { Node::uid, std::move (d) };
    }
}

// The map sorts by UID, and of two entries sharing one UID, one would be dropped silently.
EffectRegistry::EffectRegistry()
    : descriptors {
          entry<CleanGain> (EffectCategory::gain),
          entry<Gate> (EffectCategory::gain),
          entry<BigMuffDrive> (EffectCategory::distortion),
          entry<MuffClipper> (EffectCategory::distortion),
          entry<TubeScreamer> (EffectCategory::distortion),
          entry<BigMuffTone> (EffectCategory::toneStack),
      }
{
}

const EffectRegistry& EffectRegistry::getInstance()
{
    // Concurrent first calls wait here until construction ends.
    static const EffectRegistry registry;
    return registry;
}

const EffectDescriptor* EffectRegistry::find (const juce::String& uid) const
{
    auto it = descriptors.find (uid);
    return it != descriptors.end() ? &it->second : nullptr;
}

std::unique_ptr<EffectBase> EffectRegistry::create (const juce::String& uid, juce::UndoManager* undoManager) const
{
    // An empty std::function would throw when called, so that case yields null too.
    if (auto* d = find (uid); d != nullptr && d->factory)
        return d->factory (undoManager);
    return nullptr;
}
} // namespace zbd
