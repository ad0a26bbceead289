#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace kvb
{
/** A small single-threaded signal/slot layer: a signal calls its connected slots in
    connection order; a ScopedConnection disconnects its slot when it is destroyed.
    Slots may disconnect themselves, or connect new slots, while the signal is being emitted. */
class ScopedConnection;

namespace detail
{
    struct SlotBase
    {
        virtual ~SlotBase() = default;
        bool connected = true;
    };
}

/** Handle of one connection. Disconnecting twice is harmless. */
class Connection
{
public:
    Connection() = default;
    explicit Connection (std::weak_ptr<detail::SlotBase> s) : slot (std::move (s)) {}

    void disconnect()
    {
        if (auto s = slot.lock())
            s->connected = false;
        slot.reset();
    }

    bool isConnected() const
    {
        auto s = slot.lock();
        return s != nullptr && s->connected;
    }

private:
    std::weak_ptr<detail::SlotBase> slot;
};

/** Disconnects on destruction; movable, not copyable. */
class ScopedConnection
{
public:
    ScopedConnection() = default;
    ScopedConnection (Connection c) : connection (std::move (c)) {}
    ScopedConnection (ScopedConnection&& other) noexcept : connection (std::move (other.connection)) { other.connection = {}; }
    ScopedConnection& operator= (ScopedConnection&& other) noexcept
    {
        if (this != &other)
        {
            connection.disconnect();
            connection = std::move (other.connection);
            other.connection = {};
        }
        return *this;
    }
    ScopedConnection (const ScopedConnection&) = delete;
    ScopedConnection& operator= (const ScopedConnection&) = delete;
    ~ScopedConnection() { connection.disconnect(); }

    void disconnect() { connection.disconnect(); }
    bool isConnected() const { return connection.isConnected(); }

private:
    Connection connection;
};

template <typename... Args>
class Signal
{
public:
    using Slot = std::function<void (Args...)>;

    /** Connects a slot; it stays connected until the returned handle disconnects it or the signal dies. */
    Connection connect (Slot slot)
    {
        auto s = std::make_shared<SlotImpl> (std::move (slot));
        slots.push_back (s);
        return Connection (s);
    }

    /** Calls every connected slot in connection order. */
    void operator() (Args... args)
    {
        auto snapshot = slots; // slots may change the list while they run
        for (auto& s : snapshot)
            if (s->connected)
                s->fn (args...);
        slots.erase (std::remove_if (slots.begin(), slots.end(), [] (auto& s) { return ! s->connected; }), slots.end());
    }

    void disconnectAll()
    {
        for (auto& s : slots)
            s->connected = false;
        slots.clear();
    }

    std::size_t getNumSlots() const
    {
        return (std::size_t) std::count_if (slots.begin(), slots.end(), [] (auto& s) { return s->connected; });
    }

private:
    struct SlotImpl : detail::SlotBase
    {
        explicit SlotImpl (Slot f) : fn (std::move (f)) {}
        Slot fn;
    };

    std::vector<std::shared_ptr<SlotImpl>> slots;
};
} // namespace kvb
