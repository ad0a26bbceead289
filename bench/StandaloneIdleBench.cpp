// The standalone program at rest (run under a display, e.g. xvfb-run): started as a user starts
// it, with a configuration folder of its own, its window open with the default preset, playing
// digital silence through a JACK server of its own on the dummy driver. "process_pct" is the CPU
// of the whole process in per cent of one core over 10 s; the largest threads are counted apart
// ("message_pct" is the program's main thread, "jack_pct" the audio callback thread).
#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>
#include "support/BuildFolder.h"

#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** A child process started with an argument list and ended by its id. */
struct Child
{
    Child (const std::vector<std::string>& args, const juce::File& output)
    {
        pid = fork();
        if (pid == 0)
        {
            const auto fd = ::open (output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
            {
                dup2 (fd, 1);
                dup2 (fd, 2);
            }
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back (const_cast<char*> (a.c_str()));
            argv.push_back (nullptr);
            execvp (argv[0], argv.data());
            _exit (127);
        }
    }

    ~Child() { stop (SIGTERM); }

    void stop (int signal)
    {
        if (pid <= 0)
            return;
        kill (pid, signal);
        int status = 0;
        for (int i = 0; i < 500 && waitpid (pid, &status, WNOHANG) == 0; ++i)
            juce::Thread::sleep (10);
        if (waitpid (pid, &status, WNOHANG) == 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
        pid = -1;
    }

    pid_t pid = -1;
};

/** CPU seconds of a process's threads by name, from /proc. */
std::map<std::string, double> threadSeconds (pid_t pid)
{
    std::map<std::string, double> result;
    const auto ticks = (double) sysconf (_SC_CLK_TCK);
    const juce::File tasks ("/proc/" + juce::String (pid) + "/task");
    for (const auto& task : tasks.findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        const auto name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        if (fields.size() < 13)
            continue;
        const auto kind = task.getFileName() == juce::String (pid) ? std::string ("main") : name.toStdString();
        result[kind] += (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / ticks;
    }
    return result;
}

double total (const std::map<std::string, double>& m)
{
    double t = 0.0;
    for (auto& [name, seconds] : m)
        t += seconds;
    return t;
}

bool programHasWindow (const juce::File& folder)
{
    // The program writes its log when it has started; the window follows at once.
    return folder.getChildFile ("Korvane/logs").findChildFiles (juce::File::findFiles, false, "*.log").size() > 0;
}
} // namespace

static void BM_StandaloneIdleCpu (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no display");
        return;
    }

    auto work = juce::File::createTempFile ("kz_idle");
    work.createDirectory();
    const auto home = work.getChildFile ("home");
    const auto config = home.getChildFile (".config");
    config.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
    const auto server = "kz_bench_" + std::to_string (getpid());
    ::setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);

    {
        Child jack ({ "jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512", "-C", "2", "-P", "2" }, work.getChildFile ("jackd.log"));
        Child wait ({ "jack_wait", "-w", "-t", "10" }, work.getChildFile ("jack_wait.log"));
        int status = 0;
        waitpid (wait.pid, &status, 0);
        wait.pid = -1;

        Child program ({ kztest::inBuild (KZ_STANDALONE_IN_BUILD).getFullPathName().toStdString() }, work.getChildFile ("program.log"));
        for (int i = 0; i < 1000 && ! programHasWindow (config); ++i)
            juce::Thread::sleep (10);
        juce::Thread::sleep (3000); // settled: window shown, first paints and timers going

        for (auto _ : state)
        {
            const auto before = threadSeconds (program.pid);
            const auto wall0 = juce::Time::getMillisecondCounterHiRes();
            juce::Thread::sleep (10000);
            const auto after = threadSeconds (program.pid);
            const auto wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
            state.SetIterationTime (wall);

            auto percent = [wall] (double seconds) { return seconds / wall * 100.0; };
            auto of = [&] (const std::string& name)
            {
                const auto a = before.count (name) != 0 ? before.at (name) : 0.0;
                const auto b = after.count (name) != 0 ? after.at (name) : 0.0;
                return percent (b - a);
            };
            state.counters["process_pct"] = percent (total (after) - total (before));
            state.counters["message_pct"] = of ("main");
            double jackThreads = 0.0;
            for (auto& [name, seconds] : after)
                if (name != "main" && juce::String (name).containsIgnoreCase ("jack"))
                    jackThreads += of (name);
            state.counters["jack_pct"] = jackThreads;

            // The largest threads by name, for the report.
            std::vector<std::pair<double, std::string>> byThread;
            for (auto& [name, seconds] : after)
                byThread.emplace_back (of (name), name);
            std::sort (byThread.rbegin(), byThread.rend());
            std::string label;
            for (size_t i = 0; i < byThread.size() && i < 4; ++i)
                label += byThread[i].second + " " + juce::String (byThread[i].first, 2).toStdString() + "% ";
            state.SetLabel (label);
        }

        program.stop (SIGINT);
    }

    work.deleteRecursively();
}
BENCHMARK (BM_StandaloneIdleCpu)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
