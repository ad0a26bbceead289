#include "platform/QuitSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>

TEST (QuitSignalsThreads, ASignalWhileTheWatchIsTornDownDoesNotEndTheProgram)
{
    // A quiet handler of the test's own stands before and after each watch.
    struct sigaction quiet {}, before {};
    quiet.sa_handler = [] (int) {};
    sigemptyset (&quiet.sa_mask);
    ASSERT_EQ (::sigaction (SIGTERM, &quiet, &before), 0);

    // The signals reach only the sending thread, so their handler runs beside the destructors
    // of this one: a handler that wrote into a pipe whose reading end had just been closed
    // raised SIGPIPE and ended the process.
    sigset_t term, previousMask;
    sigemptyset (&term);
    sigaddset (&term, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &term, &previousMask);

    std::atomic<bool> stop { false };
    std::thread sender ([&]
    {
        sigset_t none;
        sigemptyset (&none);
        pthread_sigmask (SIG_SETMASK, &none, nullptr);
        while (! stop.load())
            pthread_kill (pthread_self(), SIGTERM);
    });

    for (int i = 0; i < 3000; ++i)
    {
        const kvb::QuitSignals watch ([] {});
        EXPECT_TRUE (watch.isActive());
    }

    stop = true;
    sender.join();
    pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
    ::sigaction (SIGTERM, &before, nullptr);
}
