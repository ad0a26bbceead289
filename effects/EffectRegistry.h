#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <functional>
#include <map>
#include <memory>

namespace zbd
{
class EffectBase;

/** How the registry creates one effect type. */
struct EffectDescriptor
{
    /** Creates a node whose parameter tree reports to the given undo manager. */
    std::function<std::unique_ptr<EffectBase> (juce::UndoManager*)> factory;
    /** True for a node of exactly the type the factory makes (a type derived from it is not). */
    std::function<bool (const EffectBase&)> makes;
    int category = 0;
    juce::String displayName;
    int reservedA = 1, reservedB = 1;
};

/** The effect types that a chain state can create, by type UID. Built once on first use
    and never changed, so lookups need no lock from any thread. The graph's fixed nodes and
    the overdrive's inner DC blocker are not in it. */
class EffectRegistry
{
public:
    static const EffectRegistry& getInstance();

    /** A new node of the type with exactly this UID (case-sensitive), or null. */
    std::unique_ptr<EffectBase> create (const juce::String& uid, juce::UndoManager* undoManager) const;

    /** The record of a UID, or null. */
    const EffectDescriptor* find (const juce::String& uid) const;

    /** Every registered type, ordered by UID. */
    const std::map<juce::String, EffectDescriptor>& getDescriptors() const noexcept { return descriptors; }

private:
    EffectRegistry();

    std::map<juce::String, EffectDescriptor> descriptors;
};
} // namespace zbd
