/*
 * Carries a check across two threads. The worker leaves its findings in the probe result, the
 * status code and the parsed document; the timer it starts then moves control to the message
 * thread, where those findings become a result and the listeners are called. The busy flag stays
 * set for the whole trip, so a second check cannot reset the fields halfway. A worker asked to
 * stop returns without starting the timer.
 */
#include "online/PluginLatestVersionChecker.h"
#include "online/OnlineUtils.h"
#include "online/PluginVersion.h"

#include <limits>
#include <tuple>

namespace cmn
{
PluginLatestVersionChecker::PluginLatestVersionChecker (const juce::String& address)
    : juce::Thread ("VersionCheker"), requestAddress (address)
{
}

PluginLatestVersionChecker::~PluginLatestVersionChecker()
{
    // Cancelling the request lets the worker return at once instead of sitting out its
    // time-outs, so the wait below never ends in a forced kill.
    signalThreadShouldExit();
    request.cancel();
    stopThread (20000);
    // Comes after the worker has been stopped, because run() may start the timer as its last step.
    stopTimer();
}

PluginLatestVersionChecker::Version PluginLatestVersionChecker::getCurrentVersion()
{
    const PluginVersion current (PluginVersion::currentVersionText);
    return { current.major, current.minor, current.build };
}

juce::String PluginLatestVersionChecker::getOperatingSystemKey()
{
#if JUCE_WINDOWS
    return "Windows";
#elif JUCE_MAC
    return "OSX";
#elif JUCE_LINUX
    return "Linux";
#else
    return juce::SystemStats::getOperatingSystemName();
#endif
}

void PluginLatestVersionChecker::check (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);

    // Tested after the listener was added, so one that joins during a running check is told its
    // outcome too.
    if (busy)
        return;

    busy = true;
    done = false;
    newVersionAvailable = false;
    result = Result::notChecked;

    // The previous worker has done its last step (it started the timer that told the
    // listeners) but may not have returned yet.
    waitForThreadToExit (2000);
    startThread();
}

void PluginLatestVersionChecker::removeListener (Listener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

bool PluginLatestVersionChecker::parseVersion (const juce::String& text, Version& result)
{
    const auto parts = juce::StringArray::fromTokens (text, ".", {});
    if (parts.size() != 3)
        return false;

    int numbers[3] {};
    for (int i = 0; i < 3; ++i)
    {
        const auto& part = parts[i];
        if (part.isEmpty() || ! part.containsOnly ("0123456789"))
            return false;
        // Leading zeros do not count towards the length: "007" is read as 7, and "0" becomes empty
        // text, which reads as 0.
        const auto digits = part.trimCharactersAtStart ("0");
        // The largest int, 2147483647, has 10 digits. The length test keeps the 64-bit conversion
        // from overflowing; the value test then rejects 10-digit numbers such as 2147483648.
        if (digits.length() > 10 || digits.getLargeIntValue() > std::numeric_limits<int>::max())
            return false;
        numbers[i] = (int) digits.getLargeIntValue();
    }
    // Written only once all three parts are valid, so a failed parse leaves the caller's version
    // untouched.
    result = { numbers[0], numbers[1], numbers[2] };
    return true;
}

void PluginLatestVersionChecker::run()
{
    // The probe asks the maker's own sites, so only the system can say that there is no
    // network at all; a failed probe means the server could not be reached.
    if (! OnlineUtils::isConnectedToInternet())
        probeResult = Result::offline;
    else if (! OnlineUtils::isInternetAvailable (&request))
        probeResult = Result::serverUnreachable;
    else
        probeResult = Result::notChecked;

    if (threadShouldExit())
        return;

    if (probeResult == Result::notChecked)
    {
        // The probe and this fetch share one request object, so the destructor's cancel() reaches
        // whichever is in progress.
        const bool answered = request.open (juce::URL (requestAddress), 10000, 0);
        statusCode = answered ? request.getStatusCode() : 0;
        if (threadShouldExit())
            return;

        if (answered && statusCode == 200)
        {
            auto parsed = juce::JSON::parse (request.readAllAsString());
            if (threadShouldExit())
                return;
            // Parsing is finished before the lock is taken, which keeps the hold down to the
            // assignment.
            const juce::ScopedLock sl (documentLock);
            document = parsed;
        }
        request.close();
        // Also set when there was no answer; the status code of 0 tells that case apart.
        done = true;
    }

    if (! threadShouldExit())
        startTimer (1000);
}

void PluginLatestVersionChecker::timerCallback()
{
    // Timers repeat until stopped, so this makes it fire once per check.
    stopTimer();
    result = evaluateDocument();
    // Cleared before the listeners are called, so a listener can start the next check from its
    // callback.
    busy = false;

    // Listeners may be added or removed during the callbacks, so the loop walks a copy and skips
    // those no longer in the real list.
    const auto toTell = listeners;
    for (auto* listener : toTell)
        if (listeners.contains (listener))
            listener->versionCheckFinished (*this);
}

PluginLatestVersionChecker::Result PluginLatestVersionChecker::evaluateDocument()
{
    // Here notChecked means that the probe succeeded and the document was requested.
    if (probeResult != Result::notChecked)
        return probeResult;
    if (! done || statusCode == 0)
        return Result::serverUnreachable;
    if (statusCode != 200)
        return Result::checkFailed;

    juce::var doc;
    {
        const juce::ScopedLock sl (documentLock);
        doc = document;
    }
    if (! doc.isObject())
        return Result::checkFailed;

    const auto entry = doc.getProperty (juce::Identifier (getOperatingSystemKey()), {});
    if (! entry.isObject())
        return Result::checkFailed;

    const auto version = entry.getProperty ("version", {}).toString();
    const auto url = entry.getProperty ("url", {}).toString();
    if (version.isEmpty() || url.isEmpty())
        return Result::checkFailed;

    Version parsed;
    if (! parseVersion (version, parsed))
        return Result::checkFailed;

    // Stored before the comparison, so the latest version is also known when the result is
    // upToDate.
    latestVersion = parsed;
    const auto current = getCurrentVersion();
    // Tuples compare from the left: against a running 1.0.0, 0.9.9 is older because major decides,
    // 1.0.0 is equal and so up to date, and 1.0.1 is newer.
    if (std::tie (latestVersion.major, latestVersion.minor, latestVersion.build)
        <= std::tie (current.major, current.minor, current.build))
        return Result::upToDate;

    newVersionAvailable = true;
    downloadUrl = url;
    // Notes and size are optional: a missing member gives empty text and a size of 0, and the
    // update is still reported.
    releaseNotes = entry.getProperty ("notes", {}).toString();
    downloadSize = entry.getProperty ("size", {}).toString().getLargeIntValue();
    return Result::newVersionAvailable;
}
} // namespace cmn
