#!/usr/bin/env bash
# The real standalone program, started as a user starts it, on a private X server and a JACK
# server running its dummy driver, with HOME in a temporary folder:
#   1. first start: one window titled "Korvane-Zembrik" at the editor's size; a sine fed into
#      its JACK inputs comes out processed (distorted), finite and not silent; a second start
#      prints one line, exits 0 and opens no window, while a start with a configuration folder
#      of its own runs beside it; SIGINT ends it with the state, the device set-up and the
#      window position written;
#   2. next start with a saved position and a saved state that bypasses the effect: the window
#      opens there and the sound is the bypassed one; SIGTERM ends it the same way;
#   3. a damaged "filterState": the default state, and a line in the log;
#   4. a saved set-up with the second output turned off: the first output plays, the second is
#      silent even when a JACK client connects it.
# No run logs an assertion failure.
# Also: the VST3 module holds no application object. Prints the measured figures.
# Usage: standalone_program_test.sh <program> <vst3 .so> <kz_jack_probe> <kz_grab_window> <pictures folder>
set -euo pipefail

app="$1"; vst3="$2"; probe="$3"; grab="$4"; pictures="$5"
python=/usr/bin/python3
name="Korvane-Zembrik"

work="$(mktemp -d /tmp/kz_standalone.XXXXXX)"
pids=()
cleanup()
{
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; for f in "$work"/app*.out "$work/jackd.log"; do [ -f "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done; exit 1; }
note() { echo "-- $*"; }
# The program's log is the framework's current logger, so its assertion failures land there.
check_logs() { ! grep -s "JUCE Assertion failure" "$logs"/*.log || fail "the program's log holds assertion failures"; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DOCUMENTS_DIR="$work/home/Documents"
mkdir -p "$HOME"
settings="$XDG_CONFIG_HOME/Korvane/$name.settings"
logs="$XDG_CONFIG_HOME/Korvane/logs"

#-------------------------------------------------------------------------------------------------
if nm -C "$vst3" | grep -q -E "StndlPluginApp|juce_CreateApplication"; then
    fail "the VST3 module contains the standalone application object"
fi

#-------------------------------------------------------------------------------------------------
# A private X server; the window-manager atoms a window manager would have made first.
source "$(dirname "$0")/desktop.sh"
start_x_server
xprop -root -f _KZ_WM_ATOMS 32a -set _KZ_WM_ATOMS "WM_PROTOCOLS,WM_TAKE_FOCUS,WM_DELETE_WINDOW,_NET_WM_PING,WM_CHANGE_STATE,WM_STATE"

# A JACK server of our own name, so a server the user runs is left alone.
use_jack_server kz_test
# No client starts a server of its own when it finds none.
export JACK_NO_START_SERVER=1
jackd --no-realtime -d dummy -r 44100 -p 512 -C 2 -P 2 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
pids+=("$jackd_pid")
# On a busy machine jack_wait can fail, even crash, when it connects while the server is still
# starting: it asks again until the server answers, ends, or 20 s have passed.
jack_deadline=$((SECONDS + 20))
until jack_wait -w -t 5 >/dev/null 2>&1; do
    { kill -0 "$jackd_pid" 2>/dev/null && [ "$SECONDS" -lt "$jack_deadline" ]; } || fail "the JACK server did not start"
    sleep 0.2
done

#-------------------------------------------------------------------------------------------------
now_ms() { date +%s%3N; }

start_app()   # $1: run number; sets app_pid and start_ms
{
    start_ms="$(now_ms)"
    "$app" >"$work/app$1.out" 2>"$work/app$1.err" &
    app_pid=$!
    pids+=("$app_pid")
}

# The program's top-level windows as "id WxH+X+Y" lines.
windows()
{
    xwininfo -root -children 2>/dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) \"$name\": .* \([0-9]*x[0-9]*+[-0-9]*+[-0-9]*\) .*/\1 \2/p"
}

wait_for_window()
{
    for _ in $(seq 400); do
        [ -n "$(windows)" ] && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended at start"
        sleep 0.05
    done
    fail "no window titled $name appeared"
}

# Sends a signal and waits at most 20 s for the program to end; its exit code must be 0.
stop_app()   # $1: signal
{
    kill "-$1" "$app_pid"
    for _ in $(seq 400); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$app_pid" 2>/dev/null && fail "$1 did not end the program within 20 s"
    local rc=0
    wait "$app_pid" || rc=$?
    [ "$rc" -eq 0 ] || fail "the program ended with $rc after $1"
}

# Reads or writes the properties file; the state blob is Base64 of "KVPB", version, length and zlib XML.
props()
{
    "$python" - "$settings" "$@" <<'PY'
import base64, re, struct, sys, zlib
import xml.etree.ElementTree as ET

path, command = sys.argv[1], sys.argv[2]
tree = ET.parse(path)
values = {v.get("name"): v for v in tree.getroot().iter("VALUE")}

def state_xml(text):
    blob = base64.b64decode(text, validate=True)
    return zlib.decompress(blob[10:]).decode()

def blob_of(xml_text):
    data = xml_text.encode()
    return base64.b64encode(b"KVPB" + struct.pack("<HI", 1, len(data)) + zlib.compress(data)).decode()

if command == "get":
    print(values[sys.argv[3]].get("val") if sys.argv[3] in values else "<missing>")
elif command == "set":
    values[sys.argv[3]].set("val", sys.argv[4]) if sys.argv[3] in values else ET.SubElement(tree.getroot(), "VALUE", name=sys.argv[3], val=sys.argv[4])
    tree.write(path, xml_declaration=True, encoding="UTF-8")
elif command == "param":          # the value of a main parameter in the saved state
    xml = state_xml(values["filterState"].get("val"))
    print(re.search(r'<PARAM id="%s" value="([^"]*)"' % sys.argv[3], xml).group(1))
elif command == "editor-size":    # the editor size the saved state holds
    xml = state_xml(values["filterState"].get("val"))
    m = re.search(r'wnd_width="(\d+)" wnd_height="(\d+)"', xml)
    print("%sx%s" % (m.group(1), m.group(2)))
elif command == "set-param":      # writes the state again with one main parameter changed
    xml = state_xml(values["filterState"].get("val"))
    xml = re.sub(r'(<PARAM id="%s" value=")[^"]*"' % sys.argv[3], r'\g<1>%s"' % sys.argv[4], xml)
    values["filterState"].set("val", blob_of(xml))
    tree.write(path, xml_declaration=True, encoding="UTF-8")
elif command == "damage-state":   # a character outside the Base64 alphabet in the middle
    text = values["filterState"].get("val")
    values["filterState"].set("val", text[: len(text) // 2] + "!" + text[len(text) // 2 + 1 :])
    tree.write(path, xml_declaration=True, encoding="UTF-8")
PY
}

run_probe()   # $1: seconds recorded; prints key=value lines
{
    "$probe" --client "$name" --seconds "$1" --wait 20 --start-ms "$start_ms"
}

value() { sed -n "s/^$1=//p" <<<"$2"; }
check() { "$python" -c "import sys; sys.exit(0 if ($1) else 1)" || fail "$2"; }

#-------------------------------------------------------------------------------------------------
note "first start"
start_app 1
result="$(run_probe 2)" || fail "no audio came out of the program: $result"
first_ms="$(value first_audio_ms "$result")"
check "$(value nonfinite "$result") == 0" "the output holds samples that are not finite"
check "$(value rms "$result") > 0.01" "the output is silent: $result"
check "$(value h3_ratio "$result") > 0.01" "the output is the unprocessed input: $result"
check "$(value rms2 "$result") > 0.01" "the second output is silent: $result"
note "audio: $(tr '\n' ' ' <<<"$result")"

wait_for_window
[ "$(windows | wc -l)" -eq 1 ] || fail "more than one window"
read -r window_id geometry <<<"$(windows)"
xprop -id "$window_id" WM_NAME | grep -q "\"$name\"" || fail "the window's title is not $name"
mkdir -p "$pictures"
"$grab" "$window_id" "$pictures/standalone-window.png" || fail "the window could not be grabbed"

# CPU while the sine plays: user and system time over 4 s, in percent of one core.
run_probe 6 >/dev/null &
probe_pid=$!
sleep 1.5
ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
t0="$(ticks)"; s0="$(now_ms)"; sleep 4; t1="$(ticks)"; s1="$(now_ms)"
wait "$probe_pid" || true
cpu="$("$python" -c "print('%.1f' % (100.0 * ($t1 - $t0) / $(getconf CLK_TCK) / (($s1 - $s0) / 1000.0)))")"

note "second start while the first runs"
second_rc=0
timeout 20 "$app" >"$work/second.out" 2>"$work/second.err" || second_rc=$?
[ "$second_rc" -eq 0 ] || fail "the second start ended with $second_rc"
[ "$(wc -l <"$work/second.out")" -eq 1 ] || fail "the second start printed: $(cat "$work/second.out")"
grep -q "already running" "$work/second.out" || fail "the second start printed: $(cat "$work/second.out")"
[ "$(windows | wc -l)" -eq 1 ] || fail "the second start opened a window"

note "a start with a configuration folder of its own while the first runs"
XDG_CONFIG_HOME="$work/other/.config" "$app" >"$work/other.out" 2>"$work/other.err" &
other_pid=$!
pids+=("$other_pid")
for _ in $(seq 400); do
    [ "$(windows | wc -l)" -ge 2 ] && break
    kill -0 "$other_pid" 2>/dev/null || fail "a start with another configuration folder ended at once: $(cat "$work/other.out")"
    sleep 0.05
done
[ "$(windows | wc -l)" -eq 2 ] || fail "a start with another configuration folder opened no window"
kill -INT "$other_pid"
other_rc=0
wait "$other_pid" || other_rc=$?
[ "$other_rc" -eq 0 ] || fail "the program with another configuration folder ended with $other_rc"
! grep -q "already running" "$work/other.out" || fail "a start with another configuration folder was taken for a second instance"
[ -f "$work/other/.config/Korvane/$name.settings" ] || fail "the program with another configuration folder wrote no settings there"
! grep -s "JUCE Assertion failure" "$work/other/.config/Korvane/logs"/*.log || fail "the other program's log holds assertion failures"

stop_app INT
for key in filterState audioSetup windowX windowY; do
    [ "$(props get "$key")" != "<missing>" ] || fail "SIGINT did not write $key"
done
size="${geometry%%+*}"
[ "$(props editor-size)" = "$size" ] || fail "the window is $size, the editor $(props editor-size)"
[ "$(props get windowX)+$(props get windowY)" = "$(cut -d+ -f2-3 <<<"$geometry")" ] || fail "the position written is not the window's ($geometry)"
note "window $geometry; the editor's size $(props editor-size)"

#-------------------------------------------------------------------------------------------------
note "next start restores the state and the position"
props set windowX 100
props set windowY 50
props set-param bypass 1.0
start_app 2
result="$(run_probe 2)" || fail "no audio came out of the program: $result"
check "$(value h3_ratio "$result") < 0.001" "the saved bypass was not restored: $result"
check "abs($(value rms "$result") - $(value input_rms "$result")) < 0.02" "the bypassed output is not the input: $result"
wait_for_window
read -r window_id geometry <<<"$(windows)"
[ "$(cut -d+ -f2-3 <<<"$geometry")" = "100+50" ] || fail "the window opened at $geometry, not at 100+50"
stop_app TERM
[ "$(props param bypass)" = "1.0" ] || fail "SIGTERM did not write the restored state"
[ "$(props get windowX)+$(props get windowY)" = "100+50" ] || fail "SIGTERM did not write the position"

#-------------------------------------------------------------------------------------------------
note "a damaged filterState"
props damage-state
check_logs
rm -rf "$logs"
start_app 3
result="$(run_probe 1)" || fail "no audio came out of the program: $result"
check "$(value h3_ratio "$result") > 0.01" "the damaged state was not replaced by the default one: $result"
wait_for_window
stop_app TERM
grep -q "saved processor state is damaged" "$logs"/*.log || fail "no log line about the damaged state"
[ "$(props param bypass)" = "0.0" ] || fail "the default state was not the one written back"
check_logs

#-------------------------------------------------------------------------------------------------
note "a saved set-up with the second output turned off"
props set audioSetup '<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" audioDeviceOutChans="1"/>'
start_app 4
# The probe connects both outputs: JACK hands a connected port to the program even when it was
# not chosen, and the program must keep it silent.
result="$(run_probe 2)" || fail "no audio came out of the program: $result"
check "$(value rms "$result") > 0.01" "the first output is silent: $result"
check "$(value peak2 "$result") == 0.0" "the second output, turned off, carries sound: $result"
wait_for_window
stop_app TERM
# The framework keeps a value that is XML as an element of its own.
grep -q 'audioDeviceOutChans="1"' "$settings" || fail "the choice of outputs was not kept: $(grep -A2 audioSetup "$settings")"
check_logs

echo "figure: start to first processed JACK block heard: ${first_ms} ms"
echo "figure: CPU of the running program with the default preset: ${cpu} % of one core"
