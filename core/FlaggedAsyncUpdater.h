#pragma once

#include <juce_events/juce_events.h>

/** An asynchronous updater whose subclasses keep their own pending flags: any thread
    sets a flag and triggers; the update then runs once on the message thread and
    handles every flag that is set. */
class FlaggedAsyncUpdater : public juce::AsyncUpdater
{
public:
    ~FlaggedAsyncUpdater() override { cancelPendingUpdate(); }
};
