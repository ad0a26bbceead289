#pragma once

#include "online/CancellableRequest.h"

#include <juce_events/juce_events.h>
#include <atomic>

namespace cmn
{
/** The on-demand update check. check() starts a worker thread ("VersionCheker") that first
    asks whether the computer is on a network at all, then probes the maker's sites, then
    fetches the update document (GET, 10000 ms connection time-out, no redirects); a one-shot
    1000 ms timer then evaluates the document on the message thread and tells the listeners.

    The document is a JSON object with one member per operating system ("Linux" here), each
    with "version", "notes", "url" and "size". Only a valid document whose version is newer
    than the running one gives newVersionAvailable; one that names a version that is not
    newer gives upToDate; everything else (offline, no connection, a status other than 200,
    a body that is not JSON, a missing member, an incomplete entry or a malformed version)
    gives checkFailed, serverUnreachable or offline, so the user is never told "up to date"
    when nothing was learned. The probe asks only the maker's own sites, so a failed probe
    cannot tell a computer without internet from a server that is down: only the system's own
    report of no network at all counts as offline. */
class PluginLatestVersionChecker : public juce::Thread,
                                   private juce::Timer
{
public:
    /** Told once per finished check, on the message thread, whatever the outcome. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void versionCheckFinished (PluginLatestVersionChecker& checker) = 0;
    };

    /** The outcome of the last check. */
    enum class Result
    {
        notChecked,
        offline,             // the system reports no network at all; nothing was requested
        serverUnreachable,   // no probe site answered, or the document request got no response
        checkFailed,         // the document server answered, but not with a usable document
        upToDate,            // a valid document names a version that is not newer
        newVersionAvailable  // a valid document names a newer version with its address
    };

    struct Version
    {
        int major = 0, minor = 0, build = 0;
        bool operator== (const Version& o) const noexcept { return major == o.major && minor == o.minor && build == o.build; }
    };

    /** Does not start anything. */
    explicit PluginLatestVersionChecker (const juce::String& requestAddress);

    /** Cancels a request in progress and waits for the worker (at most 20000 ms); no listener
        is called afterwards. */
    ~PluginLatestVersionChecker() override;

    /** Adds the listener (unless null or already listed) and starts a check, unless one is
        running or its result is pending. Message thread. */
    void check (Listener* listener);

    /** Message thread. */
    void removeListener (Listener* listener);

    /** True from check() until the listeners have been told. */
    bool isBusy() const noexcept { return busy.load(); }

    /** The running version (1.0.0). */
    static Version getCurrentVersion();

    // Results, read on the message thread by the listeners.
    Result getResult() const noexcept { return result; }
    bool isDone() const noexcept { return done.load(); }
    bool isNewVersionAvailable() const noexcept { return newVersionAvailable; }
    int getStatusCode() const noexcept { return statusCode.load(); }
    const juce::String& getDownloadUrl() const noexcept { return downloadUrl; }
    const juce::String& getReleaseNotes() const noexcept { return releaseNotes; }
    juce::int64 getDownloadSize() const noexcept { return downloadSize; }
    Version getLatestVersion() const noexcept { return latestVersion; }
    const juce::String& getRequestAddress() const noexcept { return requestAddress; }

    /** The document member read on this operating system. */
    static juce::String getOperatingSystemKey();

    /** Reads "major.minor.build": exactly three parts, each one or more ASCII digits with a
        value that fits an int. False for anything else (a prefix, a blank, an empty part). */
    static bool parseVersion (const juce::String& text, Version& result);

private:
    void run() override;
    void timerCallback() override;
    Result evaluateDocument();

    const juce::String requestAddress;
    std::atomic<int> statusCode { -1 };
    juce::CriticalSection documentLock;
    juce::var document;
    std::atomic<bool> done { false };
    std::atomic<Result> probeResult { Result::notChecked };
    bool newVersionAvailable = false;
    juce::String downloadUrl, releaseNotes;
    juce::int64 downloadSize = 0;
    Version latestVersion = getCurrentVersion();
    Result result = Result::notChecked;
    juce::Array<Listener*> listeners;

    std::atomic<bool> busy { false };
    CancellableRequest request;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionChecker)
};
} // namespace cmn
