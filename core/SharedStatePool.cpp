/*
 * Stores XML states as compressed blobs and hands out equal ones as one shared block. The map
 * holds weak references under a content hash, so the holders alone decide how long a block lives.
 */
#include "core/SharedStatePool.h"
#include "core/StateBlob.h"

#include <string_view>

namespace kvb
{
SharedStatePool::State SharedStatePool::keep (const juce::XmlElement& element)
{
    // Serialising and compressing happen before the mutex is taken, so other threads do not wait
    // for them.
    juce::MemoryBlock bytes;
    writeStateBlob (element, bytes);
    const auto hash = std::hash<std::string_view>() ({ static_cast<const char*> (bytes.getData()), bytes.getSize() });

    const std::lock_guard<std::mutex> guard (lock);
    const auto [first, last] = states.equal_range (hash);
    // Equal hashes do not prove equal content, so the bytes are compared; locking the weak
    // reference first keeps the block alive meanwhile.
    for (auto it = first; it != last; ++it)
        if (auto held = it->second.lock(); held != nullptr && *held == bytes)
            return held;

    auto state = std::make_shared<const juce::MemoryBlock> (std::move (bytes));
    states.emplace (hash, state);
    if (states.size() >= dropGoneAt)
        dropGone();
    return state;
}

std::unique_ptr<juce::XmlElement> SharedStatePool::read (const State& state)
{
    if (state == nullptr)
        return nullptr;
    return parseStateXml (readStateText (state->getData(), state->getSize()));
}

size_t SharedStatePool::getNumAlive()
{
    const std::lock_guard<std::mutex> guard (lock);
    dropGone();
    return states.size();
}

void SharedStatePool::dropGone()
{
    for (auto it = states.begin(); it != states.end();)
        it = it->second.expired() ? states.erase (it) : std::next (it);
    // Swept again once it has doubled: the sweeps cost a constant share of the keeps.
    dropGoneAt = juce::jmax ((size_t) 64, states.size() * 2);
}
} // namespace kvb
