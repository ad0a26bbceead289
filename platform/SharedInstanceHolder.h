#pragma once

#include "platform/SpinLock.h"
#include <memory>

namespace kvb
{
/** Holds a process-wide object weakly: the object lives as long as some strong reference
    does, and a request after the last one went creates a fresh object. Safe from any
    thread; the object is constructed while the holder's spin lock is held. */
template <typename ObjectType>
class SharedInstanceHolder
{
public:
    /** The live object, or a new one when none is alive. */
    std::shared_ptr<ObjectType> lockOrCreate()
    {
        return lockOrCreate ([] { return std::make_shared<ObjectType>(); });
    }

    /** As lockOrCreate(), with a function that makes the new object (one that needs a deleter of its own). */
    template <typename Create>
    std::shared_ptr<ObjectType> lockOrCreate (Create&& create)
    {
        const SpinLock::ScopedLock sl (lock);
        if (auto live = instance.lock())
            return live;
        std::shared_ptr<ObjectType> created = create();
        instance = created;
        return created;
    }

    /** The live object, or nullptr when none is alive; never creates one. */
    std::shared_ptr<ObjectType> lockIfAlive()
    {
        const SpinLock::ScopedLock sl (lock);
        return instance.lock();
    }

private:
    SpinLock lock;
    std::weak_ptr<ObjectType> instance;
};
} // namespace kvb
