#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kvb
{
/** States kept for later (what the undo history holds), compressed and shared by content: an
    element equal to one the pool still holds comes back as that one, so a history that holds
    the same few presets over and over pays for each once. A state lives while somebody holds
    it. Any thread. */
class SharedStatePool
{
public:
    /** A kept state: the element's compressed text. */
    using State = std::shared_ptr<const juce::MemoryBlock>;

    /** The pool's state equal to this element, made from it when the pool holds none. */
    State keep (const juce::XmlElement& element);

    /** The element a kept state was made from; null for a null state. */
    static std::unique_ptr<juce::XmlElement> read (const State& state);

    /** How many states are alive and shared through the pool. */
    size_t getNumAlive();

private:
    void dropGone();

    std::mutex lock;
    std::unordered_multimap<size_t, std::weak_ptr<const juce::MemoryBlock>> states;
    size_t dropGoneAt = 64;
};
} // namespace kvb
