/*
 * Fetches a release on a worker thread, holds it in memory and writes it to disk only after the
 * whole read has ended without error. run() drives two steps that each answer with an error text,
 * where empty means success: download() follows redirects and reads the stream, then save() names
 * and writes the file. The request is shared between threads: the worker reads through it, while a
 * signal to stop cancels it through the thread listener hook.
 */
#include "online/PluginLatestVersionDownloader.h"
#include "core/AppAdapterImpl.h"
#include "online/PluginLatestVersionChecker.h"
#include "online/PluginVersion.h"
#include "platform/SafeOpener.h"

namespace cmn
{
namespace
{
// Longer than the request's own time-out, so a cancelled download is never killed by force.
constexpr int stopWaitMs = 15000;
// Hops 0 to 4 may redirect; a redirect answered on hop 5, the sixth request, falls through to the
// test for status 200 and fails.
constexpr int maxRedirects = 5;
const juce::String cancelledText { "Canceled by user" };

// Makes a Location header absolute. With a current path of /a/b.msi, "c.msi" leads to /a/c.msi and
// "/c.msi" to /c.msi on the same host.
juce::URL resolveLocation (const juce::URL& current, const juce::String& location)
{
    if (location.contains ("://"))
        return juce::URL (location);

    // Query parameters are left out, so a slash inside them can't be taken for part of the path.
    const auto base = current.toString (false);
    const auto authorityStart = base.indexOf ("://") + 3;
    if (location.startsWith ("//"))
        return juce::URL (base.substring (0, authorityStart - 2) + location);

    const auto pathStart = base.indexOfChar (authorityStart, '/');
    const auto origin = pathStart < 0 ? base : base.substring (0, pathStart);
    if (location.startsWithChar ('/'))
        return juce::URL (origin + location);
    // Without a path the last slash is the one in "://", and cutting there, as below, would drop
    // the host.
    if (pathStart < 0)
        return juce::URL (origin + "/" + location);
    return juce::URL (base.upToLastOccurrenceOf ("/", true, false) + location);
}
} // namespace

PluginLatestVersionDownloader::PluginLatestVersionDownloader (const PluginLatestVersionChecker& c,
                                                              const juce::String& address,
                                                              const juce::File& folder,
                                                              const juce::String& headers)
    : juce::ThreadWithProgressWindow (AppAdapterImpl::getInstance().getProductName() + " update", true, true, stopWaitMs),
      checker (c), downloadAddress (address), targetFolder (folder), extraHeaders (headers)
{
    // Indeterminate from the start: set here, since the window's progress bar reads the value
    // on the message thread without a lock.
    setProgress (-1.0);
    addListener (this);
}

PluginLatestVersionDownloader::~PluginLatestVersionDownloader()
{
    // The signal must go out while this is still a listener, so that the request is cancelled; the
    // worker must then end before the members it uses are destroyed.
    signalThreadShouldExit();
    stopThread (stopWaitMs);
    removeListener (this);
}

void PluginLatestVersionDownloader::exitSignalSent() { request.cancel(); }

bool PluginLatestVersionDownloader::isAcceptedAddress (const juce::URL& address)
{
    const auto text = address.toString (false);
    return text.startsWithIgnoreCase ("https://") && address.getDomain().isNotEmpty();
}

// For a product "Foo" at version 1.0.0 and a last segment "setup.exe" this gives Foo10.exe, then
// Foo10_1.exe if that exists.
juce::File PluginLatestVersionDownloader::makeTargetFile (const juce::File& folder, const juce::String& productName,
                                                          const juce::URL& address)
{
    const auto segment = address.getFileName();
    auto extension = segment.containsChar ('.') ? segment.fromLastOccurrenceOf (".", false, false) : juce::String();
    // The extension comes from the address, so separators and other special characters are dropped
    // before it joins a file name.
    extension = extension.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    if (extension.isEmpty())
        extension = "msi";

    const PluginVersion running (PluginVersion::currentVersionText);
    const auto name = juce::File::createLegalFileName (productName) + juce::String (running.major) + juce::String (running.minor);

    auto file = folder.getChildFile (name + "." + extension);
    for (int i = 1; file.exists(); ++i)
        file = folder.getChildFile (name + "_" + juce::String (i) + "." + extension);
    return file;
}

void PluginLatestVersionDownloader::run()
{
    juce::MemoryBlock data;
    result = download (data);
    request.close();

    // Checked again because a cancel may arrive after the last read; nothing is written then.
    if (result.isEmpty() && ! threadShouldExit())
        result = save (data);
}

void PluginLatestVersionDownloader::threadComplete (bool) {}

juce::String PluginLatestVersionDownloader::download (juce::MemoryBlock& data)
{
    setStatusMessage ("Downloading...");
    const auto failed = "Failed to download from: " + downloadAddress;

    // Redirects are followed here, one by one, so that none leads away from https.
    juce::URL url (downloadAddress);
    for (int hop = 0;; ++hop)
    {
        if (! acceptsAddress (url))
        {
            juce::Logger::writeToLog ("Download refused, not an https address: " + url.toString (true));
            return "Only secure (https) downloads are accepted: " + url.toString (true);
        }
        if (! request.open (url, 10000, 0, extraHeaders))
            return threadShouldExit() ? cancelledText : failed;

        const auto status = request.getStatusCode();
        if (status >= 300 && status < 400 && hop < maxRedirects)
        {
            const auto location = request.getStream()->getResponseHeaders()["Location"].trim();
            // A 3xx answer that names no target, as 304 usually does, counts as a failure.
            if (location.isEmpty())
                return failed;
            url = resolveLocation (url, location);
            continue;
        }
        if (status != 200)
            return failed;
        break;
    }

    // A size below 1 means unknown: the size checks are skipped and progress shows bytes instead
    // of a percentage.
    const auto expectedSize = checker.getDownloadSize();
    auto* stream = request.getStream();
    juce::int64 total = 0;

    for (;;)
    {
        if (threadShouldExit())
            return cancelledText;

        // The remaining length is negative when unknown, so a full chunk is asked for and read()
        // reports the end. With 20000 bytes left the chunks are 8192, 8192 and 3616.
        const auto remaining = stream->getNumBytesRemaining();
        const int chunk = (remaining <= 0 || remaining > 8192) ? 8192 : (int) remaining;
        data.ensureSize ((size_t) (total + chunk));
        // The data pointer is fetched anew each time, since growing the block may move it.
        const int got = stream->read (static_cast<char*> (data.getData()) + total, chunk);

        // Tested before the byte count, as a cancelled read could otherwise pass for the end of
        // the stream.
        if (threadShouldExit())
            return cancelledText;
        if (got <= 0)
            break;

        total += got;
        if (expectedSize > 0 && total > expectedSize)
            return "The download is larger than the announced " + juce::String (expectedSize) + " bytes: " + downloadAddress;

        const auto soFar = expectedSize < 1 ? juce::String (total)
                                               : juce::String (juce::roundToInt ((double) total * 100.0 / (double) expectedSize)) + "%";
        setStatusMessage ("Downloading...  " + soFar);
    }

    // Drops the spare room of the last chunk, because save() writes the block's full size.
    data.setSize ((size_t) total);
    if (stream->isError())
        return failed;
    if (expectedSize > 0 && total != expectedSize)
        return "The download is incomplete: " + juce::String (total) + " of " + juce::String (expectedSize)
             + " bytes arrived from: " + downloadAddress;
    return {};
}

juce::String PluginLatestVersionDownloader::save (const juce::MemoryBlock& data)
{
    setStatusMessage ("Downloading complete...");

    // The name follows the address first asked for, not the one redirects led to.
    const auto file = makeTargetFile (targetFolder, AppAdapterImpl::getInstance().getProductName(), juce::URL (downloadAddress));
    if (! file.create().wasOk())
        return "Couldn't create a file to write the new version!";

    bool written = false;
    {
        juce::FileOutputStream out (file, 32768);
        if (out.failedToOpen())
        {
            file.deleteFile();
            return "Couldn't create a file!";
        }
        // The stream buffers its output, so a full disk may show only at the flush; both results
        // count. The inner scope closes the file before it may be deleted.
        written = out.write (data.getData(), data.getSize());
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    if (! written)
    {
        // No half-written installer is left behind.
        file.deleteFile();
        return "Couldn't write to a new file!";
    }

    savedFile = file;
    // The user installs it from there; the program never runs what it downloaded.
    kvb::SafeOpener::openFolder (targetFolder);
    return {};
}
} // namespace cmn
