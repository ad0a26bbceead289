// A small JACK client for the standalone program's test: it waits for the program's ports,
// feeds a 220 Hz sine into its two inputs, records its two outputs and reports what came out,
// one "key=value" per line:
//   first_audio_ms  wall-clock milliseconds from --start-ms to the first output sample above -80 dBFS
//   peak, rms       of the recorded first output; nonfinite: samples that were NaN or infinite
//   peak2, rms2     of the recorded second output
//   input_rms       of the sine fed in; h3_ratio: output power at 660 Hz over 220 Hz (distortion)
//   muted_frame     with --mute-file: the recorded frame from which the sine stopped (-1: never)
//   xrun_frames     recorded frames at which the server reported an xrun, comma-separated
// Options: --level <amplitude> of the sine (0.3); --record <file>: the first output as raw 32-bit
// floats; --mute-file <file>: once it exists, the sine stops at its next zero crossing;
// --ready-file <file>: created when the recording starts; --stop-file <file>: once it exists,
// the recording ends before --seconds.
// Exit code 0 when it recorded, 1 when the program's ports never appeared or no audio came.
#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <utility>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double frequency = 220.0;
float amplitude = 0.3f;
constexpr float audibleThreshold = 1.0e-4f; // -80 dBFS

jack_client_t* client = nullptr;
jack_port_t* sendPorts[2] {};
jack_port_t* returnPorts[2] {};
double phase = 0.0, phaseStep = 0.0;

std::atomic<bool> heard { false }, recording { false };
std::vector<float> recorded, recorded2; // sized before recording starts; the callback only writes into them
std::atomic<size_t> recordedFrames { 0 };
std::atomic<bool> muteWanted { false };
std::atomic<long long> mutedFrame { -1 }; // recorded frame where the sine stopped
bool muted = false;                       // process thread only
constexpr int maxXruns = 4096;
std::atomic<size_t> xrunFrames[maxXruns];
std::atomic<int> numXruns { 0 };

int xrun (void*)
{
    const auto index = numXruns.load();
    if (index < maxXruns)
    {
        xrunFrames[index].store (recordedFrames.load());
        numXruns.store (index + 1);
    }
    return 0;
}

int process (jack_nframes_t frames, void*)
{
    auto* out1 = static_cast<float*> (jack_port_get_buffer (sendPorts[0], frames));
    auto* out2 = static_cast<float*> (jack_port_get_buffer (sendPorts[1], frames));
    auto* in1 = static_cast<const float*> (jack_port_get_buffer (returnPorts[0], frames));
    auto* in2 = static_cast<const float*> (jack_port_get_buffer (returnPorts[1], frames));

    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        // Stopped where the sine crosses zero upwards, so the input itself makes no step.
        if (! muted && muteWanted.load (std::memory_order_relaxed) && phase < phaseStep)
        {
            muted = true;
            if (recording.load())
                mutedFrame.store ((long long) (recordedFrames.load() + i));
        }
        out1[i] = out2[i] = muted ? 0.0f : amplitude * (float) std::sin (phase);
        phase = std::fmod (phase + phaseStep, 2.0 * M_PI);

        if (! heard.load (std::memory_order_relaxed) && std::abs (in1[i]) > audibleThreshold)
            heard.store (true);
    }

    if (recording.load())
    {
        auto at = recordedFrames.load();
        const auto n = std::min<size_t> (frames, recorded.size() - at);
        std::memcpy (recorded.data() + at, in1, n * sizeof (float));
        std::memcpy (recorded2.data() + at, in2, n * sizeof (float));
        recordedFrames.store (at + n);
    }

    return 0;
}

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
}

double goertzelPower (const std::vector<float>& x, size_t n, double freq, double rate)
{
    const auto k = 2.0 * std::cos (2.0 * M_PI * freq / rate);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const auto s = (double) x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}
} // namespace

int main (int argc, char** argv)
{
    std::string target = "Korvane-Zembrik";
    double seconds = 2.0, waitSeconds = 20.0;
    long long startMs = nowMs();
    std::string recordFile, muteFile, readyFile, stopFile;
    const auto exists = [] (const std::string& path) { return ! path.empty() && std::ifstream (path).good(); };

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string key = argv[i];
        if (key == "--client") target = argv[i + 1];
        else if (key == "--seconds") seconds = std::atof (argv[i + 1]);
        else if (key == "--wait") waitSeconds = std::atof (argv[i + 1]);
        else if (key == "--start-ms") startMs = std::atoll (argv[i + 1]);
        else if (key == "--level") amplitude = (float) std::atof (argv[i + 1]);
        else if (key == "--record") recordFile = argv[i + 1];
        else if (key == "--mute-file") muteFile = argv[i + 1];
        else if (key == "--ready-file") readyFile = argv[i + 1];
        else if (key == "--stop-file") stopFile = argv[i + 1];
    }

    jack_status_t status;
    client = jack_client_open ("kz_probe", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "kz_probe: no JACK server\n");
        return 1;
    }

    const auto rate = (double) jack_get_sample_rate (client);
    phaseStep = 2.0 * M_PI * frequency / rate;
    recorded.assign ((size_t) (seconds * rate), 0.0f);
    recorded2.assign (recorded.size(), 0.0f);

    for (int c = 0; c < 2; ++c)
    {
        sendPorts[c] = jack_port_register (client, ("send_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        returnPorts[c] = jack_port_register (client, ("return_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    jack_set_process_callback (client, process, nullptr);
    jack_set_xrun_callback (client, xrun, nullptr);
    jack_activate (client);

    // The program registers its ports when it opens its device and can take connections once
    // its client is active: try until all four are made.
    const auto deadline = nowMs() + (long long) (waitSeconds * 1000.0);
    const auto connectAll = [&]
    {
        int made = 0;
        for (int c = 0; c < 2; ++c)
        {
            const auto in = target + ":in_" + std::to_string (c + 1);
            const auto out = target + ":out_" + std::to_string (c + 1);
            for (auto [from, to] : { std::pair<std::string, std::string> { jack_port_name (sendPorts[c]), in },
                                     std::pair<std::string, std::string> { out, jack_port_name (returnPorts[c]) } })
            {
                const auto result = jack_connect (client, from.c_str(), to.c_str());
                made += (result == 0 || result == EEXIST) ? 1 : 0;
            }
        }
        return made == 4;
    };

    bool connected = false;
    while (! (connected = connectAll()) && nowMs() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    if (! connected)
    {
        std::fprintf (stderr, "kz_probe: could not connect to the ports of %s\n", target.c_str());
        jack_client_close (client);
        return 1;
    }

    while (! heard.load() && nowMs() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    const auto heardAt = nowMs();
    if (! heard.load())
    {
        std::printf ("first_audio_ms=-1\n");
        jack_client_close (client);
        return 1;
    }

    recording.store (true);
    if (! readyFile.empty())
        std::ofstream (readyFile) << "recording\n";
    while (recordedFrames.load() < recorded.size() && nowMs() < heardAt + (long long) (seconds * 1000.0) + 20000 && ! exists (stopFile))
    {
        if (exists (muteFile))
            muteWanted.store (true);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    recording.store (false);
    jack_client_close (client);

    const auto n = recordedFrames.load();
    double peak = 0.0, sum = 0.0;
    long nonFinite = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const auto x = recorded[i];
        if (! std::isfinite (x)) { ++nonFinite; recorded[i] = 0.0f; continue; }
        peak = std::max (peak, (double) std::abs (x));
        sum += (double) x * x;
    }

    double peak2 = 0.0, sum2 = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const auto x = std::isfinite (recorded2[i]) ? (double) recorded2[i] : 1.0e9;
        peak2 = std::max (peak2, std::abs (x));
        sum2 += x * x;
    }

    if (! recordFile.empty())
        std::ofstream (recordFile, std::ios::binary).write (reinterpret_cast<const char*> (recorded.data()), (std::streamsize) (n * sizeof (float)));

    const auto fundamental = goertzelPower (recorded, n, frequency, rate);
    const auto third = goertzelPower (recorded, n, 3.0 * frequency, rate);

    std::printf ("first_audio_ms=%lld\n", heardAt - startMs);
    std::printf ("frames=%zu\n", n);
    std::printf ("peak=%.6f\n", peak);
    std::printf ("rms=%.6f\n", n > 0 ? std::sqrt (sum / (double) n) : 0.0);
    std::printf ("peak2=%.9f\n", peak2);
    std::printf ("rms2=%.6f\n", n > 0 ? std::sqrt (sum2 / (double) n) : 0.0);
    std::printf ("input_rms=%.6f\n", amplitude / std::sqrt (2.0));
    std::printf ("nonfinite=%ld\n", nonFinite);
    std::printf ("h3_ratio=%.6f\n", fundamental > 0.0 ? third / fundamental : 0.0);
    std::printf ("muted_frame=%lld\n", mutedFrame.load());
    std::printf ("xrun_frames=");
    for (int i = 0; i < numXruns.load(); ++i)
        std::printf ("%s%zu", i > 0 ? "," : "", xrunFrames[i].load());
    std::printf ("\n");
    return 0;
}
