/*
 * Keeps one lazily created instance whose map holds a PathShadow per key; drawing configures that
 * shadow and lets it decide what to render again. The lock covers creating, looking up and
 * withdrawing the instance.
 */
#include "ui/look/StackShadow.h"

#include "ui/look/NameHash.h"

namespace cmn
{
std::atomic<StackShadow*> StackShadow::instance { nullptr };
juce::CriticalSection StackShadow::instanceLock;

StackShadow::StackShadow()
    : shadows (8)
{
    shadows.max_load_factor (1.0f);
}

StackShadow::~StackShadow()
{
    const juce::ScopedLock lock (instanceLock);

    if (instance == this)
        instance = nullptr;
}

StackShadow* StackShadow::getInstance()
{
    if (auto* existing = instance.load())
        return existing;

    const juce::ScopedLock lock (instanceLock);

    // Checked again under the lock, since another thread may have created the instance after the
    // first look.
    if (instance.load() == nullptr)
        instance = new StackShadow();

    return instance.load();
}

void StackShadow::drawShadow (int key, juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                              int radius, juce::Point<int> offset)
{
    auto& slot = getInstance()->shadows[key];

    if (slot == nullptr)
        slot = std::make_unique<PathShadow>();

    // The settings are applied on every draw, so calls sharing a key but alternating between two
    // radii would re-render the mask each time.
    slot->setColour (colour);
    slot->setOffset (offset);
    slot->setRadius (radius);
    slot->setSpread (0);
    slot->draw (g, path);
}

PathShadow* StackShadow::findShadow (int key)
{
    const juce::ScopedLock lock (instanceLock);
    auto* live = instance.load();

    if (live == nullptr)
        return nullptr;

    const auto found = live->shadows.find (key);
    return found != live->shadows.end() ? found->second.get() : nullptr;
}

int StackShadow::keyForName (const char* name) noexcept
{
    return (int) hashName (name);
}
} // namespace cmn
