#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kvb
{
/** Preset list, current preset, dirty flag and A/B snapshots of one processor. */
class PresetManager
{
public:
    /** Told about changes of the list, the dirty flag and the current preset. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetsListChanged() {}
        virtual void presetDirtyStateChanged() {}
        virtual void currentPresetChanged() {}
    };

    virtual ~PresetManager() = default;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** True when the sound changed since the current preset was loaded. */
    bool isDirty() const noexcept { return dirty; }
    /** Stores the flag and tells the listeners. Message thread. */
    void setDirty (bool shouldBeDirty)
    {
        dirty = shouldBeDirty;
        listeners.call ([] (Listener& l) { l.presetDirtyStateChanged(); });
    }
    /** Sets the flag when it is clear; nothing when it is already set. Message thread. */
    void markDirty()
    {
        if (! dirty)
            setDirty (true);
    }

protected:
    juce::ListenerList<Listener> listeners;
    bool dirty = false;
};
} // namespace kvb
