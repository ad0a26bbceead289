#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace kvb
{
/** Turns SIGINT and SIGTERM into a call on the message thread, so that a polite end (Ctrl+C,
    kill, a session logging out) goes through the program's normal quit and saves its state.
    The handler only sends a byte into a socket pair that the message loop watches. One
    instance at a time; the handlers that were installed before come back when it is destroyed. */
class QuitSignals
{
public:
    /** Installs the handlers; the callback runs on the message thread once per signal. */
    explicit QuitSignals (std::function<void()> onQuitRequested);
    ~QuitSignals();

    /** False when the socket pair or the handlers could not be set up. */
    bool isActive() const noexcept { return active; }

private:
    std::function<void()> callback;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};
} // namespace kvb
