#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/SafeOpener.h"
#include "tests/support/RecordingOpener.h"
#include "support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct UrlCase
{
    const char* address;
    const char* sentAs; // nullptr: refused, nothing is started
};

const UrlCase urlCases[] = {
    { "https://korvane.example/forums/", "https://korvane.example/forums/" },
    { "http://korvane.example/a?b=1&c=2#d", "http://korvane.example/a?b=1&c=2#d" },
    { "HTTPS://Korvane.example:8443/x", "HTTPS://Korvane.example:8443/x" },
    { "  https://korvane.example/a b  ", "https://korvane.example/a%20b" },
    // Nothing a shell reads specially reaches xdg-open (a shell script) as it stands...
    { "https://korvane.example/$(touch$IFS/tmp/x)", "https://korvane.example/%24%28touch%24IFS/tmp/x%29" },
    { "https://korvane.example/`id`", "https://korvane.example/%60id%60" },
    { "https://korvane.example/\"q\";ls", "https://korvane.example/%22q%22%3Bls" },
    { "https://korvane.example/it's", "https://korvane.example/it%27s" },
    { "https://korvane.example/a\nb|c", "https://korvane.example/a%0Ab%7Cc" },
    { "https://korvane.example/<in>out\\x", "https://korvane.example/%3Cin%3Eout%5Cx" },
    { "https://korvane.example/a\tb\rc d", "https://korvane.example/a%09b%0Dc%20d" },
    { "https://korvane.example/*!{x}^", "https://korvane.example/%2A%21%7Bx%7D%5E" },
    { "https://korvane.example/p[1]?q=[2]", "https://korvane.example/p%5B1%5D?q=%5B2%5D" },
    // ...while what structures an address does.
    { "https://korvane.example:443/a/b?x=1&y=%20z#top", "https://korvane.example:443/a/b?x=1&y=%20z#top" },
    { "http://[::1]:8080/a", "http://[::1]:8080/a" },
    { "https://korvane.example?q=$HOME#(x)", "https://korvane.example?q=%24HOME#%28x%29" },
    { "https://korvane.example/\xc3\xbc", "https://korvane.example/%C3%BC" },
    { "file:///etc/passwd", nullptr },
    { "javascript:alert(1)", nullptr },
    { "/usr/bin/xterm", nullptr },
    { "korvane.example/forums/", nullptr },
    { "ftp://korvane.example/", nullptr },
    { "-https://korvane.example/", nullptr },
    { "https://", nullptr },
    { "https:///etc/passwd", nullptr },
    { "http://user@:80/", nullptr },
    { "", nullptr },
};

// What the launcher gets when a target is opened.
juce::StringArray sentTo (const juce::String& target)
{
    juce::StringArray argv;
    argv.add ("xdg-open");
    argv.add (target);
    return argv;
}

// An empty folder of this process's own: what a run that stopped at a failure left behind
// (a stand-in's "go" file), or another run of the tests beside this one, does not reach it.
juce::File makeTempFolder (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + " " + juce::String ((int) ::getpid()));
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// What a process's descriptor refers to ("/path", "socket:[inode]", "pipe:[inode]"...).
juce::String targetOf (const juce::String& pid, const juce::String& fd)
{
    char target[4096];
    const auto length = ::readlink (("/proc/" + pid + "/fd/" + fd).toRawUTF8(), target, sizeof (target) - 1);
    return length > 0 ? juce::String::fromUTF8 (target, (int) length) : juce::String();
}

// The processes other than this one that hold one of these targets, as "pid: target".
juce::StringArray otherHoldersOf (const juce::StringArray& targets)
{
    juce::StringArray holders;
    const auto self = juce::String ((int) ::getpid());
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName();
        if (pid == self || ! pid.containsOnly ("0123456789"))
            continue;
        for (const auto& fd : juce::RangedDirectoryIterator (entry.getFile().getChildFile ("fd"), false, "*", juce::File::findFilesAndDirectories))
            if (targets.contains (targetOf (pid, fd.getFile().getFileName())))
                holders.add (pid + ": " + targetOf (pid, fd.getFile().getFileName()));
    }
    return holders;
}
/** How a watched opener ended, as its handler reported it. Shared with the handler, which may
    outlive a test that stopped at a failed assertion. */
struct OpenerOutcome
{
    std::atomic<int> reported { -2 };
    std::atomic<bool> onMessageThread { true };
    juce::WaitableEvent ended;

    /** A handler that records into the outcome. */
    static kvb::SafeOpener::ExitHandler recorder (std::shared_ptr<OpenerOutcome> outcome)
    {
        return [outcome] (int exitStatus)
        {
            outcome->onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            outcome->reported = exitStatus;
            outcome->ended.signal();
        };
    }
};

/** Lets a stand-in opener that waits for the file go end when the test leaves, also at a
    failed assertion, so no process stays behind. */
struct LetGo
{
    juce::File go;
    ~LetGo() { if (go.getParentDirectory().isDirectory()) go.create(); }
};

/** Whether this process can open its controlling terminal. */
bool canOpenTheTerminal()
{
    const int fd = ::open ("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close (fd);
    return true;
}

/** Runs in a process of its own (a death test's child): makes it a host started from a
    terminal (a session of its own whose controlling terminal is a new pseudo-terminal), opens
    with the real launcher a stand-in that tries to write to /dev/tty, and tells what the
    stand-in found and what reached the terminal, one "what: result" line each. */
juce::String openFromATerminal()
{
    juce::String report;
    if (::setsid() < 0)
        return "no session of its own: " + juce::String (std::strerror (errno));

    const int terminal = ::posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] {};
    if (terminal < 0 || ::grantpt (terminal) != 0 || ::unlockpt (terminal) != 0 || ::ptsname_r (terminal, name, sizeof (name)) != 0)
        return "no pseudo-terminal: " + juce::String (std::strerror (errno));
    // A session leader without a terminal takes the first it opens; the host's input is on it too.
    const int userSide = ::open (name, O_RDWR);
    if (userSide < 0 || ::ioctl (userSide, TIOCSCTTY, 0) != 0 || ::dup2 (userSide, 0) != 0)
        return "the terminal was not taken: " + juce::String (std::strerror (errno));
    report << "host on the terminal: " << (canOpenTheTerminal() ? "yes" : "no") << "\n";

    const auto folder = makeTempFolder ("kz_opener_terminal");
    const auto found = folder.getChildFile ("found");
    const auto standIn = folder.getChildFile ("stand-in");
    standIn.replaceWithText ("#!/bin/sh\nif (printf 'written by the opener\\n' > /dev/tty) 2> /dev/null; then tty=written; else tty=failed; fi\n"
                             "{ echo \"$tty\"; echo $$; cat /proc/$$/stat; } > '" + found.getFullPathName() + ".tmp' && mv '"
                                 + found.getFullPathName() + ".tmp' '" + found.getFullPathName() + "'\nexit 0\n",
                             false, false, "\n");
    standIn.setExecutePermission (true);

    const auto outcome = std::make_shared<OpenerOutcome>();
    if (! kvb::SafeOpener::launchDetached ({ standIn.getFullPathName() }, OpenerOutcome::recorder (outcome)))
        return report + "the opener did not start";
    if (! outcome->ended.wait (kztest::waitTimeoutMs))
        return report + "the opener's end was never reported";
    report << "opener ended: " << outcome->reported.load() << "\n";

    // What it found: "written" or "failed", its id, then its /proc stat line:
    // "pid (comm) state ppid pgrp session tty_nr ...".
    const auto lines = juce::StringArray::fromLines (found.loadFileAsString().trim());
    const auto fields = juce::StringArray::fromTokens (lines[2].fromLastOccurrenceOf (")", false, false).trim(), " ", {});
    report << "opener's /dev/tty: " << lines[0] << "\n"
           << "opener's terminal number: " << fields[4] << "\n"
           << "opener's session: " << (fields[3].getIntValue() == (int) ::getsid (0) ? "the host's" : "another") << "\n"
           << "opener's process group: " << (fields[2].getIntValue() == lines[1].getIntValue() ? "its own" : "another") << "\n"
           << "host still on the terminal: " << (canOpenTheTerminal() ? "yes" : "no") << "\n";

    char text[256] {};
    ::fcntl (terminal, F_SETFL, O_NONBLOCK);
    const auto got = ::read (terminal, text, sizeof (text) - 1);
    report << "on the terminal: \"" << juce::String (text, (size_t) std::max<ssize_t> (got, 0)).trim() << "\"\n";
    folder.deleteRecursively();
    return report;
}
} // namespace

TEST (SafeOpener, AddressesGoOutAsOneArgumentOrAreRefused)
{
    for (const auto& c : urlCases)
    {
        SCOPED_TRACE (c.address);
        kztest::RecordingOpener rec;
        const bool opened = kvb::SafeOpener::openUrl (juce::String::fromUTF8 (c.address));

        if (c.sentAs == nullptr)
        {
            EXPECT_FALSE (opened);
            EXPECT_TRUE (rec.opened.empty());
            EXPECT_TRUE (kvb::SafeOpener::makeOpenableUrl (juce::String::fromUTF8 (c.address)).isEmpty());
            continue;
        }

        EXPECT_TRUE (opened);
        ASSERT_EQ (rec.opened.size(), 1u);
        EXPECT_EQ (rec.opened[0], sentTo (juce::String::fromUTF8 (c.sentAs)));
    }
}

TEST (SafeOpener, FoldersAndFilesMustExistAndGoOutAsOnePath)
{
    const auto folder = makeTempFolder ("kz opener $(touch x) `id` 'q' \"d\"");
    const auto file = folder.getChildFile ("log; rm -rf ~.log");
    ASSERT_TRUE (file.replaceWithText ("log"));

    {
        kztest::RecordingOpener rec;
        EXPECT_TRUE (kvb::SafeOpener::openFolder (folder));
        EXPECT_TRUE (kvb::SafeOpener::openFile (file));
        ASSERT_EQ (rec.opened.size(), 2u);
        EXPECT_EQ (rec.opened[0], sentTo (folder.getFullPathName()));
        EXPECT_EQ (rec.opened[1], sentTo (file.getFullPathName()));
    }
    {
        kztest::RecordingOpener rec;
        EXPECT_FALSE (kvb::SafeOpener::openFolder (file));
        EXPECT_FALSE (kvb::SafeOpener::openFolder (folder.getChildFile ("missing")));
        EXPECT_FALSE (kvb::SafeOpener::openFolder (juce::File()));
        EXPECT_FALSE (kvb::SafeOpener::openFile (folder));
        EXPECT_FALSE (kvb::SafeOpener::openFile (folder.getChildFile ("missing.log")));
        EXPECT_FALSE (kvb::SafeOpener::openFile (juce::File()));
        EXPECT_TRUE (rec.opened.empty());
    }
    {
        // A launcher that cannot start the program makes the open fail.
        kztest::RecordingOpener rec;
        rec.succeeds = false;
        EXPECT_FALSE (kvb::SafeOpener::openUrl ("https://korvane.example/"));
        EXPECT_EQ (rec.opened.size(), 1u);
    }
    folder.deleteRecursively();
}

// The real launcher with a stand-in in place of xdg-open: the stand-in writes down the
// argument it got. A shell between us and it would have expanded the address and created
// the marker.
TEST (SafeOpener, RealLauncherRunsNoShellAndLeavesNoZombie)
{
    const auto folder = makeTempFolder ("kz_opener_noshell");
    const auto marker = folder.getChildFile ("marker");
    const auto received = folder.getChildFile ("received.txt");
    const auto standIn = folder.getChildFile ("stand-in");
    ASSERT_TRUE (standIn.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + received.getFullPathName()
                                          + ".tmp' && mv '" + received.getFullPathName() + ".tmp' '"
                                          + received.getFullPathName() + "'\n",
                                          false, false, "\n"));
    ASSERT_TRUE (standIn.setExecutePermission (true));

    const auto address = "https://korvane.example/$(touch$IFS" + marker.getFullPathName() + ")";
    kvb::SafeOpener::ScopedLauncher useStandIn ([&] (const juce::StringArray& argv)
                                                {
                                                    auto args = argv;
                                                    args.set (0, standIn.getFullPathName());
                                                    return kvb::SafeOpener::launchDetached (args);
                                                });

    ASSERT_TRUE (kvb::SafeOpener::openUrl (address));

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kztest::waitTimeoutMs;
    while (! received.existsAsFile() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (10);
    ASSERT_TRUE (received.existsAsFile());
    EXPECT_EQ (received.loadFileAsString(), kvb::SafeOpener::makeOpenableUrl (address));
    EXPECT_TRUE (received.loadFileAsString().startsWith ("https://korvane.example/%24%28touch%24IFS/"));
    EXPECT_FALSE (marker.exists());

    // Once the opener has ended and the watch has reaped it, no child of ours is left behind,
    // running or finished.
    for (int i = 0; i < 2000 && kvb::SafeOpener::getNumWatchedOpeners() != 0; ++i)
        juce::Thread::sleep (10);
    EXPECT_EQ (kvb::SafeOpener::getNumWatchedOpeners(), 0);
    errno = 0;
    EXPECT_EQ (::waitpid (-1, nullptr, WNOHANG), -1);
    EXPECT_EQ (errno, ECHILD);

    // A program that is missing or not executable does not count as started.
    EXPECT_FALSE (kvb::SafeOpener::launchDetached (juce::StringArray (folder.getChildFile ("missing").getFullPathName())));
    EXPECT_FALSE (kvb::SafeOpener::launchDetached (juce::StringArray (received.getFullPathName())));
    EXPECT_FALSE (kvb::SafeOpener::launchDetached (juce::StringArray ("kz-no-such-program-anywhere")));
    EXPECT_FALSE (kvb::SafeOpener::launchDetached (juce::StringArray()));

    folder.deleteRecursively();
}

// With a handler, the launch still returns as soon as the program runs; how it ended comes
// later, on the watch thread: its exit status, or -1 when a signal ended it. Nothing of ours is
// left behind as a zombie, and a child the host started itself stays the host's to reap. So it
// goes whether the kernel gives a process descriptor for the opener or not (a kernel before
// pidfd_open, a host out of descriptors).
TEST (SafeOpener, TheOpenersEndIsReportedOffTheMessageThread)
{
    struct Case
    {
        const char* ending;
        int reported;
        bool withPidfd;
    };

    for (const auto& c : { Case { "exit 3", 3, true }, Case { "exit 0", 0, true }, Case { "kill -KILL $$", -1, true },
                           Case { "exit 3", 3, false }, Case { "exit 0", 0, false }, Case { "kill -KILL $$", -1, false } })
    {
        SCOPED_TRACE (juce::String (c.ending) + (c.withPidfd ? ", with a pidfd" : ", without a pidfd"));
        auto pidfdsAsked = std::make_shared<std::atomic<int>> (0);
        std::optional<kvb::SafeOpener::ScopedPidfdOpener> noPidfd;
        if (! c.withPidfd)
            noPidfd.emplace ([pidfdsAsked] (pid_t)
                             {
                                 ++*pidfdsAsked;
                                 errno = ENOSYS;
                                 return -1;
                             });

        const auto folder = makeTempFolder ("kz_opener_exit");
        const auto received = folder.getChildFile ("received.txt");
        const auto go = folder.getChildFile ("go");
        const auto standIn = folder.getChildFile ("stand-in");
        // It writes down its argument, then waits to be let go before it ends.
        ASSERT_TRUE (standIn.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + received.getFullPathName() + ".tmp' && mv '"
                                                  + received.getFullPathName() + ".tmp' '" + received.getFullPathName()
                                                  + "'\nwhile [ ! -e '" + go.getFullPathName() + "' ]; do sleep 0.02; done\n"
                                                  + c.ending + "\n",
                                              false, false, "\n"));
        ASSERT_TRUE (standIn.setExecutePermission (true));

        // The host's own child, which ends while the opener runs.
        const auto hostsChild = ::fork();
        if (hostsChild == 0)
            ::_exit (7);
        ASSERT_GT (hostsChild, 0);

        const auto outcome = std::make_shared<OpenerOutcome>();
        const LetGo letGo { go };
        ASSERT_TRUE (kvb::SafeOpener::launchDetached ({ standIn.getFullPathName(), "https://korvane.example/a b" },
                                                      OpenerOutcome::recorder (outcome)));
        EXPECT_EQ (pidfdsAsked->load(), c.withPidfd ? 0 : 1);

        for (int i = 0; i < 2000 && ! received.existsAsFile(); ++i)
            juce::Thread::sleep (10);
        ASSERT_TRUE (received.existsAsFile());
        EXPECT_EQ (received.loadFileAsString(), "https://korvane.example/a b");
        EXPECT_EQ (outcome->reported.load(), -2) << "the program still runs";
        EXPECT_EQ (kvb::SafeOpener::getNumWatchedOpeners(), 1);

        ASSERT_TRUE (go.create());
        ASSERT_TRUE (outcome->ended.wait (kztest::waitTimeoutMs));
        EXPECT_EQ (outcome->reported.load(), c.reported);
        EXPECT_FALSE (outcome->onMessageThread.load());
        for (int i = 0; i < 2000 && kvb::SafeOpener::getNumWatchedOpeners() != 0; ++i)
            juce::Thread::sleep (10);
        EXPECT_EQ (kvb::SafeOpener::getNumWatchedOpeners(), 0);

        int status = 0;
        EXPECT_EQ (::waitpid (hostsChild, &status, 0), hostsChild) << "the host's own child was reaped by the watch";
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 7);
        errno = 0;
        EXPECT_EQ (::waitpid (-1, nullptr, WNOHANG), -1);
        EXPECT_EQ (errno, ECHILD);
        folder.deleteRecursively();
    }
    // A program that cannot be started is never watched.
    bool told = false;
    EXPECT_FALSE (kvb::SafeOpener::launchDetached (juce::StringArray ("kz-no-such-program-anywhere"), [&] (int) { told = true; }));
    EXPECT_EQ (kvb::SafeOpener::getNumWatchedOpeners(), 0);
    EXPECT_FALSE (told);
}

// A host's files and listening sockets, close-on-exec or not, stay with the host: while an
// opener runs, no other process holds one of them, and the opener's standard descriptors are
// /dev/null. (A forked copy of the host waiting beside the opener would hold them all.)
TEST (SafeOpener, TheOpenerTakesNoneOfTheHostsDescriptors)
{
    const auto folder = makeTempFolder ("kz_opener_descriptors");
    const auto pidFile = folder.getChildFile ("pid");
    const auto go = folder.getChildFile ("go");
    const auto standIn = folder.getChildFile ("stand-in");
    ASSERT_TRUE (standIn.replaceWithText ("#!/bin/sh\necho $$ > '" + pidFile.getFullPathName() + ".tmp' && mv '" + pidFile.getFullPathName()
                                              + ".tmp' '" + pidFile.getFullPathName() + "'\nwhile [ ! -e '" + go.getFullPathName()
                                              + "' ]; do sleep 0.02; done\nexit 3\n",
                                          false, false, "\n"));
    ASSERT_TRUE (standIn.setExecutePermission (true));

    std::vector<int> ours;
    for (int flags : { 0, O_CLOEXEC })
        ours.push_back (::open (folder.getChildFile ("held" + juce::String (flags)).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | flags, 0600));
    for (int flags : { 0, (int) SOCK_CLOEXEC })
    {
        const int s = ::socket (AF_INET, SOCK_STREAM | flags, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        EXPECT_EQ (::bind (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        EXPECT_EQ (::listen (s, 1), 0);
        ours.push_back (s);
    }
    juce::StringArray targets;
    for (auto fd : ours)
    {
        ASSERT_GE (fd, 0);
        targets.add (targetOf ("self", juce::String (fd)));
    }
    ASSERT_EQ (otherHoldersOf (targets).joinIntoString (", "), "") << "held elsewhere before the opener started";

    const auto outcome = std::make_shared<OpenerOutcome>();
    const LetGo letGo { go };
    ASSERT_TRUE (kvb::SafeOpener::launchDetached ({ standIn.getFullPathName(), "https://korvane.example/" },
                                                  OpenerOutcome::recorder (outcome)));

    for (int i = 0; i < 2000 && ! pidFile.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (pidFile.existsAsFile());
    const auto openerPid = pidFile.loadFileAsString().trim();

    EXPECT_EQ (otherHoldersOf (targets).joinIntoString (", "), "");
    for (auto fd : { "0", "1", "2" })
        EXPECT_EQ (targetOf (openerPid, fd), "/dev/null") << "descriptor " << fd;
    EXPECT_EQ (outcome->reported.load(), -2) << "the opener still runs";

    ASSERT_TRUE (go.create());
    ASSERT_TRUE (outcome->ended.wait (20000));
    EXPECT_EQ (outcome->reported.load(), 3);

    for (auto fd : ours)
        ::close (fd);
    folder.deleteRecursively();
}

// The opener runs in a process group of its own, so the keyboard and job-control signals of a
// terminal the host was started from (sent to the host's group) never reach it, but in the host's
// session: the kernel schedules each session as a group of its own, and on a busy machine an
// opener in a new one, and every program it starts, waited seconds for a core.
TEST (SafeOpener, TheOpenerStaysInTheHostsSessionInAProcessGroupOfItsOwn)
{
    const auto folder = makeTempFolder ("kz_opener_session");
    const auto stat = folder.getChildFile ("stat");
    const auto standIn = folder.getChildFile ("stand-in");
    ASSERT_TRUE (standIn.replaceWithText ("#!/bin/sh\necho $$ > '" + stat.getFullPathName() + ".tmp' && cat /proc/$$/stat >> '"
                                              + stat.getFullPathName() + ".tmp' && mv '" + stat.getFullPathName() + ".tmp' '"
                                              + stat.getFullPathName() + "'\nexit 0\n",
                                          false, false, "\n"));
    ASSERT_TRUE (standIn.setExecutePermission (true));

    const auto outcome = std::make_shared<OpenerOutcome>();
    ASSERT_TRUE (kvb::SafeOpener::launchDetached ({ standIn.getFullPathName(), "https://korvane.example/" },
                                                  OpenerOutcome::recorder (outcome)));
    ASSERT_TRUE (outcome->ended.wait (kztest::waitTimeoutMs));
    EXPECT_EQ (outcome->reported.load(), 0);
    ASSERT_TRUE (stat.existsAsFile());

    // The opener's id, then its /proc stat line: "pid (comm) state ppid pgrp session ...".
    const auto lines = juce::StringArray::fromLines (stat.loadFileAsString().trim());
    ASSERT_EQ (lines.size(), 2);
    const auto openerPid = lines[0].getIntValue();
    const auto fields = juce::StringArray::fromTokens (lines[1].fromLastOccurrenceOf (")", false, false).trim(), " ", {});
    ASSERT_GE (fields.size(), 4);
    EXPECT_EQ (fields[2].getIntValue(), openerPid) << "a process group of its own";
    EXPECT_NE (fields[2].getIntValue(), (int) ::getpgrp());
    EXPECT_EQ (fields[3].getIntValue(), (int) ::getsid (0)) << "the host's session";

    for (int i = 0; i < 2000 && kvb::SafeOpener::getNumWatchedOpeners() != 0; ++i)
        juce::Thread::sleep (10);
    folder.deleteRecursively();
}

// A host started from a terminal keeps it, but the opener and the programs it starts have no
// controlling terminal: one that could open /dev/tty would write on the user's terminal, and one
// that read it would be stopped for good, its end never reported.
TEST (SafeOpener, TheOpenersProgramsCannotReachTheHostsTerminal)
{
    // The child runs this binary afresh: a session of its own needs a process of its own.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    using ::testing::HasSubstr;
    EXPECT_EXIT (
        {
            std::fputs (openFromATerminal().toRawUTF8(), stderr);
            std::fflush (stderr);
            ::_exit (0);
        },
        ::testing::ExitedWithCode (0),
        ::testing::AllOf (HasSubstr ("host on the terminal: yes\n"), HasSubstr ("opener ended: 0\n"),
                          HasSubstr ("opener's /dev/tty: failed\n"), HasSubstr ("opener's terminal number: 0\n"),
                          HasSubstr ("opener's session: the host's\n"), HasSubstr ("opener's process group: its own\n"),
                          HasSubstr ("host still on the terminal: yes\n"), HasSubstr ("on the terminal: \"\"\n")));
}
