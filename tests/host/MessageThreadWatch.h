#pragma once

#include <juce_core/juce_core.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace kztest
{
/** Watches how the machine runs the message thread, where a change waits for the fade and then
    swaps its nodes: a thread beside it sleeps a fifth of a millisecond at a time, as the wait
    does, and records how late each wake-up came and how long the message thread has waited so
    far for a core (the kernel's schedstat), and which system call, if any, the message thread is
    blocked in (a lock, the X server's answer, a file), or whether it is blocked outside one (a
    page of code or data read back from disk: the machine may page out what went unused for a
    while), with its count of such faults. A machine that keeps either waiting holds the sound
    out longer, whatever the change does. The thread follows the message thread from core to
    core: a virtual machine's core held back by its host stalls every thread on it, and the
    kernel counts none of it as waiting. Made on the message thread. */
class MessageThreadWatch
{
public:
    MessageThreadWatch()
        : samples ((size_t) 1'500'000), // five minutes' worth, as the player's recording
          schedstat (::open (("/proc/self/task/" + std::to_string ((long) ::syscall (SYS_gettid)) + "/schedstat").c_str(), O_RDONLY)),
          stat (::open (("/proc/self/task/" + std::to_string ((long) ::syscall (SYS_gettid)) + "/stat").c_str(), O_RDONLY)),
          syscallFile (::open (("/proc/self/task/" + std::to_string ((long) ::syscall (SYS_gettid)) + "/syscall").c_str(), O_RDONLY))
    {
        thread = std::thread ([this]
        {
            const auto step = std::chrono::microseconds (200);
            for (size_t i = 0; ! stop.load() && i < samples.size(); ++i)
            {
                if (const auto core = messageThreadCore(); core >= 0 && core != ::sched_getcpu())
                {
                    cpu_set_t one;
                    CPU_ZERO (&one);
                    CPU_SET ((size_t) core, &one);
                    ::sched_setaffinity (0, sizeof (one), &one);
                }
                const auto due = std::chrono::steady_clock::now() + step;
                std::this_thread::sleep_until (due);
                const auto now = std::chrono::steady_clock::now();
                const auto [ranNs, waitedNs] = messageThreadSchedStat();
                samples[i] = { now, (float) std::chrono::duration<double, std::milli> (now - due).count(), waitedNs, ranNs,
                               messageThreadSyscall(), majorFaultsSoFar() };
                recorded.store (i + 1);
            }
        });
    }

    ~MessageThreadWatch()
    {
        stop.store (true);
        thread.join();
        if (schedstat >= 0)
            ::close (schedstat);
        if (stat >= 0)
            ::close (stat);
        if (syscallFile >= 0)
            ::close (syscallFile);
    }

    /** The latest wake-up between the two times, in milliseconds. A wake-up counts for the time
        since the one before it: a watch kept waiting across the whole span wakes after it. */
    float latestWakeUpMs (std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) const
    {
        float latest = 0.0f;
        const auto [first, last] = samplesCovering (from, to);
        for (auto i = first; i < last; ++i)
            latest = juce::jmax (latest, samples[i].lateMs);
        return latest;
    }

    /** How long the message thread waited for a core between the two times, in milliseconds
        (0 where the kernel does not tell). */
    double messageThreadWaitedMs (std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) const
    {
        return spanMs (from, to, &Sample::waitedNs);
    }

    /** How long the message thread ran on a core between the two times, in milliseconds (0 where
        the kernel does not tell): the rest of the span it slept, on a wait of its own or a lock. */
    double messageThreadRanMs (std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) const
    {
        return spanMs (from, to, &Sample::ranNs);
    }

    /** How many times the message thread waited for a page from disk between the two times. */
    long long messageThreadMajorFaults (std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) const
    {
        return growth (from, to, &Sample::majorFaults);
    }

    /** What the message thread was found in between the two times, one entry a sample (a fifth of
        a millisecond): "running" (on or waiting for a core), the system call it was blocked in, by
        name where known, or "a fault" (blocked outside one), and how many samples found it there. */
    std::string messageThreadBlockedIn (std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) const
    {
        std::vector<std::pair<int, int>> counts; // system call (-1: running), samples
        const auto [first, last] = samplesCovering (from, to);
        for (auto i = first; i < last; ++i)
        {
            auto found = std::find_if (counts.begin(), counts.end(), [&] (const auto& c) { return c.first == samples[i].syscall; });
            if (found == counts.end())
                counts.emplace_back (samples[i].syscall, 1);
            else
                ++found->second;
        }
        std::string text;
        for (const auto& [call, n] : counts)
            text += (text.empty() ? "" : ", ") + syscallName (call) + " " + std::to_string (n);
        return text.empty() ? "nothing" : text;
    }

private:
    struct Sample
    {
        std::chrono::steady_clock::time_point time;
        float lateMs = 0.0f;
        long long waitedNs = -1, ranNs = -1;
        int syscall = -2;
        long long majorFaults = -1;
    };

    static std::string syscallName (int call)
    {
        switch (call)
        {
            case -2: return "unknown";
            case -1: return "running";
            case -3: return "a fault";
            case SYS_read: return "read";
            case SYS_write: return "write";
            case SYS_ppoll: return "ppoll";
            case SYS_futex: return "futex";
            case SYS_nanosleep: return "nanosleep";
            case SYS_clock_nanosleep: return "clock_nanosleep";
            case SYS_recvmsg: return "recvmsg";
            case SYS_recvfrom: return "recvfrom";
            case SYS_sendmsg: return "sendmsg";
            case SYS_writev: return "writev";
            case SYS_fsync: return "fsync";
            case SYS_fdatasync: return "fdatasync";
            case SYS_openat: return "openat";
           #ifdef SYS_poll
            case SYS_poll: return "poll";
           #endif
            default: return "system call " + std::to_string (call);
        }
    }

    /** The system call the message thread is in now (-1: running on or waiting for a core; -3:
        blocked outside a system call, which the kernel shows as call -1). */
    int messageThreadSyscall() const
    {
        char text[256] = {};
        if (syscallFile < 0 || ::pread (syscallFile, text, sizeof (text) - 1, 0) <= 0)
            return -2;
        if (std::strncmp (text, "running", 7) == 0)
            return -1;
        const auto call = std::atoi (text);
        return call == -1 ? -3 : call;
    }

    double spanMs (std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to, long long Sample::* counterNs) const
    {
        return (double) growth (from, to, counterNs) / 1.0e6;
    }

    /** How much a counter of the samples grew between the two times (0 where it is unknown). */
    long long growth (std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to, long long Sample::* counter) const
    {
        std::optional<long long> first, last;
        const auto [begin, end] = samplesCovering (from, to);
        for (auto i = begin > 0 ? begin - 1 : begin; i < end; ++i)
            if (samples[i].*counter >= 0)
            {
                first = first.value_or (samples[i].*counter);
                last = samples[i].*counter;
            }
        return first.has_value() ? *last - *first : 0;
    }

    /** The samples whose time since the one before overlaps the span: [first, last). */
    std::pair<size_t, size_t> samplesCovering (std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) const
    {
        size_t first = 0, last = 0;
        bool found = false;
        for (size_t i = 0, n = recorded.load(); i < n; ++i)
        {
            const auto before = i > 0 ? samples[i - 1].time : samples[i].time;
            if (samples[i].time < from || before > to)
                continue;
            first = found ? first : i;
            last = i + 1;
            found = true;
        }
        return { first, last };
    }

    /** The message thread's time on a core and time waiting for one so far, in nanoseconds. */
    std::pair<long long, long long> messageThreadSchedStat() const
    {
        // "time on a core, time waiting for one, slices".
        char text[128] = {};
        if (schedstat < 0 || ::pread (schedstat, text, sizeof (text) - 1, 0) <= 0)
            return { -1, -1 };
        long long ran = -1, waited = -1;
        return std::sscanf (text, "%lld %lld", &ran, &waited) == 2 ? std::pair { ran, waited } : std::pair { -1LL, -1LL };
    }

    /** The core the message thread ran on last, or -1. */
    int messageThreadCore() const { return (int) messageThreadStatField (39); }

    /** The message thread's faults that waited for a page from disk so far, or -1. */
    long long majorFaultsSoFar() const { return messageThreadStatField (12); }

    /** A number field of the message thread's stat, counted from 1, or -1. */
    long long messageThreadStatField (int number) const
    {
        // The second field, the name in brackets, may hold spaces.
        char text[1024] = {};
        if (stat < 0 || ::pread (stat, text, sizeof (text) - 1, 0) <= 0)
            return -1;
        const auto* field = std::strrchr (text, ')');
        for (int n = 2; field != nullptr && n < number; ++n)
            field = std::strchr (field + 1, ' ');
        return field != nullptr ? std::atoll (field + 1) : -1;
    }

    std::vector<Sample> samples;
    const int schedstat, stat, syscallFile;
    std::atomic<size_t> recorded { 0 };
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace kztest
