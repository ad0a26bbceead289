#!/usr/bin/env bash
# The pedal's footswitch in the standalone program, clicked with the X server's pointer while a
# -20 dBFS 220 Hz sine plays through a JACK server on its dummy driver and the output is recorded,
# under a window manager (openbox) on a private X server, with HOME in a temporary folder:
#   1. four clicks (bypass, on, bypass, on), each once the LED has followed the last and the
#      sound has settled: no sample-to-sample step of the output is larger than 1.5 times the
#      largest step of the steady sounds (the pedal's before the first click, and the input's,
#      which the bypassed program plays);
#   2. a click bypasses the pedal, the sine stops, a click switches the pedal on again: from
#      0.1 s after the sine stopped, every output sample stays below -90 dBFS.
# Steps within 1024 samples of an xrun the server reports (a late cycle on a busy machine) are
# not counted; the figure with them is printed too.
# Usage: standalone_bypass_test.sh <program> <kz_jack_probe> <kz_x_control> <kz_grab_window>
set -euo pipefail

app="$1"; probe="$2"; control="$3"; grab="$4"
python=/usr/bin/python3
name="Korvane-Zembrik"

work="$(mktemp -d /tmp/kz_bypass.XXXXXX)"
pids=()
cleanup()
{
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; for f in "$work"/*.out "$work"/*.err "$work"/jackd.log; do [ -s "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done; exit 1; }
note() { echo "-- $*"; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DOCUMENTS_DIR="$work/home/Documents"
mkdir -p "$HOME"

source "$(dirname "$0")/desktop.sh"
start_x_server
start_window_manager

use_jack_server kz_bypass
export JACK_NO_START_SERVER=1
jackd --no-realtime -d dummy -r 48000 -p 512 -C 2 -P 2 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
pids+=("$jackd_pid")
deadline=$((SECONDS + 20))
until jack_wait -w -t 5 >/dev/null 2>&1; do
    { kill -0 "$jackd_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; } || fail "the JACK server did not start"
    sleep 0.2
done

start_app app
read -r size wx wy <<<"$(geometry "$window" | tr + ' ')"

# The face's LED (lit while the pedal is on) and its footswitch, in the window.
led_x=556; led_y=324
wait_for_pixel "$led_x" "$led_y" 400 brighter "the face's LED is not lit at start"

"$probe" --client "$name" --seconds 60 --wait 20 --level 0.1 --record "$work/out.raw" \
         --mute-file "$work/mute" --ready-file "$work/recording" --stop-file "$work/stop" >"$work/probe.out" 2>"$work/probe.err" &
probe_pid=$!
pids+=("$probe_pid")
for _ in $(seq 400); do [ -e "$work/recording" ] && break; kill -0 "$probe_pid" 2>/dev/null || break; sleep 0.05; done
[ -e "$work/recording" ] || fail "no audio came out of the program"

# Audio plays on in real time meanwhile: each pause lets the sound settle on the recording.
footswitch() # $1: darker (bypassed) or brighter (on)
{
    "$control" click "$((wx + 316))" "$((wy + 324))"
    if [ "$1" = darker ]; then
        wait_for_pixel "$led_x" "$led_y" 250 darker "the LED did not go dark after a click on the footswitch"
    else
        wait_for_pixel "$led_x" "$led_y" 400 brighter "the LED did not light after a click on the footswitch"
    fi
    sleep 1
}

note "the pedal plays; the footswitch is clicked four times"
sleep 1.5
footswitch darker
footswitch brighter
footswitch darker
footswitch brighter

note "bypassed, the sine stops, the pedal is switched on"
footswitch darker
touch "$work/mute"
sleep 1
footswitch brighter
touch "$work/stop"
wait "$probe_pid" || fail "the probe failed: $(cat "$work/probe.out" "$work/probe.err")"

value() { sed -n "s/^$1=//p" "$work/probe.out"; }
muted="$(value muted_frame)"
[ "$muted" -gt 0 ] || fail "the sine did not stop while recording: $(tr '\n' ' ' <"$work/probe.out")"

"$python" - "$work/out.raw" "$muted" "$(value xrun_frames)" <<'PY' || fail "the footswitch clicks or brings the old sound back"
import array, math, sys
out = array.array("f")
with open(sys.argv[1], "rb") as f:
    out.frombytes(f.read())
muted = int(sys.argv[2])
xruns = [int(x) for x in sys.argv[3].split(",") if x]
rate, level = 48000, 0.1

steps = [abs(out[i] - out[i - 1]) for i in range(1, len(out))]
near = bytearray(len(steps) + 1)
for x in xruns:
    near[max(0, x - 1024):x + 1024] = b"\x01" * len(near[max(0, x - 1024):x + 1024])
near_xrun = lambda i: near[i] == 1
pedal = max(s for i, s in enumerate(steps[int(0.2 * rate):int(1.2 * rate)], int(0.2 * rate)) if not near_xrun(i))
sine = 2 * level * math.sin(math.pi * 220 / rate)
limit = 1.5 * max(pedal, sine)
worst, at = max((s, i) for i, s in enumerate(steps[:muted]) if not near_xrun(i))
worst_all = max(steps[:muted])
burst = max(abs(x) for x in out[muted + int(0.1 * rate):])
burst_db = 20 * math.log10(max(burst, 1e-12))
print("steady steps: pedal %.5f, sine %.5f; largest step %.5f at %.3f s (%.2fx; %.2fx next to xruns too); after the cut sine %.1f dBFS; %d xruns, %.1f s recorded"
      % (pedal, sine, worst, at / rate, worst / max(pedal, sine), worst_all / max(pedal, sine), burst_db, len(xruns), len(out) / rate))
sys.exit(0 if worst <= limit and burst < 10 ** (-90 / 20) else 1)
PY
note "done"
