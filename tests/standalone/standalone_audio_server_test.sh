#!/usr/bin/env bash
# The standalone program when its JACK server goes while it plays, as a user meets it under a
# window manager (openbox) on a private X server, with HOME in a temporary folder:
#   1. the program plays through a JACK server on its dummy driver at 48000 Hz;
#   2. the server is killed: the editor shows a message (the dialog's veil darkens the window)
#      and the log names the device that stopped;
#   3. the server starts again at 44100 Hz; the user closes the message, opens Settings, whose
#      audio page shows no open device, and chooses "system" as the output device: the
#      program's ports come back, Escape closes Settings, and a sine fed in comes out processed;
#   4. the program ends with the JACK set-up, input and output, still the one stored;
#   5. the server stops and the program starts: the editor tells the user that no device opened;
#   6. the server starts; the user closes the message and chooses "system" as the output device
#      under Settings: the stored set-up opens whole, the program's input ports come back with its
#      output ports, Escape closes Settings, and a sine fed in comes out processed;
#   7. the program ends with the stored input still "system".
# Pictures: standalone-device-stopped.png, standalone-device-stopped-settings.png,
# standalone-start-without-device.png, standalone-start-without-device-settings.png.
# Usage: standalone_audio_server_test.sh <program> <kz_jack_probe> <kz_x_control> <kz_grab_window> <pictures folder>
set -euo pipefail

app="$1"; probe="$2"; control="$3"; grab="$4"; pictures="$5"
python=/usr/bin/python3
name="Korvane-Zembrik"

work="$(mktemp -d /tmp/kz_server.XXXXXX)"
pids=()
killed_server=0
cleanup()
{
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    # A killed JACK server stays in JACK's registry of servers, which holds eight, until a server
    # of the same name starts: one started and stopped in order frees the entry.
    if [ "$killed_server" = 1 ]; then
        jackd --no-realtime -d dummy -r 48000 -p 512 -C 2 -P 2 >/dev/null 2>&1 &
        local server=$!
        jack_wait -w -t 10 >/dev/null 2>&1 || true
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; for f in "$work"/*.out "$work"/*.err "$work"/jackd*.log; do [ -s "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done; exit 1; }
note() { echo "-- $*"; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DOCUMENTS_DIR="$work/home/Documents"
mkdir -p "$HOME" "$pictures"
settings="$XDG_CONFIG_HOME/Korvane/$name.settings"
logs="$XDG_CONFIG_HOME/Korvane/logs"

#-------------------------------------------------------------------------------------------------
source "$(dirname "$0")/desktop.sh"
start_x_server

start_window_manager

# A JACK server of our own name, so a server the user runs is left alone; no client starts one.
use_jack_server kz_server
export JACK_NO_START_SERVER=1

start_jackd()   # $1: sample rate; sets jackd_pid
{
    jackd --no-realtime -d dummy -r "$1" -p 512 -C 2 -P 2 >"$work/jackd$1.log" 2>&1 &
    jackd_pid=$!
    pids+=("$jackd_pid")
    # jack_wait can fail while the server is still starting: it asks again until it answers. A
    # server started again after one was killed once gave no answer within 20 s on 2 busy cores.
    local deadline=$((SECONDS + 60))
    until jack_wait -w -t 5 >/dev/null 2>&1; do
        kill -0 "$jackd_pid" 2>/dev/null || fail "the JACK server ended while it started at $1 Hz"
        [ "$SECONDS" -lt "$deadline" ] || fail "the JACK server did not answer within 60 s of its start at $1 Hz"
        sleep 0.2
    done
}

#-------------------------------------------------------------------------------------------------

pixel() { "$python" -c "from PIL import Image; print(*Image.open('$1').convert('RGB').getpixel(($2, $3)))"; }

click() { "$control" click "$((wx + $1))" "$((wy + $2))"; }   # a point of the window

program_ports() { jack_lsp 2>/dev/null | grep -c "^$name:${1:-}" || true; }   # $1: a port name's start

value() { sed -n "s/^$1=//p" <<<"$2"; }
check() { "$python" -c "import sys; sys.exit(0 if ($1) else 1)" || fail "$2"; }

# Opens Settings from the main menu, checks that its audio page shows no open device and
# chooses "system" as the output device; $1: the picture of the page.
choose_system_output()
{
    # The main-menu button at the toolbar's left, then "Settings...", the menu's first row.
    local lit
    lit="$(brightness 60 83)"
    click 16 16
    wait_for_pixel 60 83 "$lit" brighter "the main menu did not open"
    click_menu_row 60 83 200 "Settings..."
    wait_for_pixel 3 "$((height - 4))" "$((strip * 3 / 4))" darker "the Settings dialog did not open"

    # The page opened with no device: no rate, size or channel rows, so the output device's row
    # comes right under the type's (where the rate's row would be, the page's background shows, as
    # in its left margin), and nothing is chosen in it (the box's text area is empty). Read once
    # the dialog has faded in and the menu has slid away (on a busy machine the veil darkens the
    # strip before then); a device shown stays shown.
    local shown=1
    for _ in $(seq 50); do
        "$grab" "$window" "$work/now.png" || continue
        "$python" - "$work/now.png" <<'PY' && { shown=0; break; }
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
no_rate_row = im.getpixel((300, 145)) == im.getpixel((110, 145))
nothing_chosen = len(set(im.getpixel((x, 194)) for x in range(440, 620))) == 1
print("no rate row:", no_rate_row, "nothing chosen:", nothing_chosen)
sys.exit(0 if no_rate_row and nothing_chosen else 1)
PY
        sleep 0.1
    done
    cp "$work/now.png" "$pictures/$1"
    [ "$shown" -eq 0 ] || fail "the audio page shows a device although none is open"

    # The "Output Device" box; its list opens under it, "system" its only item.
    for _ in $(seq 30); do
        click 550 194
        sleep 0.5
        "$grab" "$window" "$work/list.png" || continue
        [ "$(pixel "$work/list.png" 550 233)" != "$(pixel "$work/now.png" 550 233)" ] && break
    done
    click 550 233
    # The stored set-up opens whole: two inputs and two outputs.
    for _ in $(seq 400); do [ "$(program_ports)" -ge 4 ] && break; sleep 0.05; done
    [ "$(program_ports in_)" -eq 2 ] && [ "$(program_ports out_)" -eq 2 ] \
        || fail "choosing the device again did not bring the program's ports back: $(jack_lsp 2>/dev/null | grep "^$name:" | tr '\n' ' ')"

    # The choice rebuilt the page around the list; Escape still closes Settings.
    escape_until_closed "$((strip * 7 / 8 + 1))" "Escape did not close Settings after the choice of the output device"
}

# A sine fed into the program comes out processed; $1: when.
check_sound()
{
    local result
    result="$("$probe" --client "$name" --seconds 1 --wait 20 --start-ms "$(date +%s%3N)")" || fail "no audio came out of the program $1: $result"
    check "$(value rms "$result") > 0.01" "the program is silent $1: $result"
    check "$(value h3_ratio "$result") > 0.01" "the output is the unprocessed input $1: $result"
    note "audio $1: $(tr '\n' ' ' <<<"$result")"
}

# Ends the program as the system asks it to; the stored set-up must be JACK's "system", input and output.
quit_and_check_stored_setup()   # $1: when
{
    kill -INT "$app_pid"
    local rc=0
    for _ in $(seq 400); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
    wait "$app_pid" || rc=$?
    [ "$rc" -eq 0 ] || fail "the program ended with $rc after SIGINT $1"
    grep -q 'deviceType="JACK"' "$settings" && grep -q 'audioOutputDeviceName="system"' "$settings" \
        && grep -q 'audioInputDeviceName="system"' "$settings" \
        || fail "the stored device set-up $1 is not JACK's system in and out: $(grep -A2 audioSetup "$settings")"
}

#-------------------------------------------------------------------------------------------------
note "the program plays through JACK at 48000 Hz"
start_jackd 48000
start_app app
read -r size wx wy <<<"$(geometry "$window" | tr + ' ')"
height="${size#*x}"

result="$("$probe" --client "$name" --seconds 1 --wait 20 --start-ms "$(date +%s%3N)")" || fail "no audio came out of the program: $result"
check "$(value rms "$result") > 0.01" "the program is silent before the server goes: $result"

# The status strip's left end at the window's bottom: a dialog's veil darkens it.
strip="$(brightness 3 "$((height - 4))")"
! grep -sq "The audio device" "$logs"/*.log || fail "a device message was logged while the device ran"

#-------------------------------------------------------------------------------------------------
note "the JACK server is killed"
killed_server=1
kill -KILL "$jackd_pid"
wait "$jackd_pid" 2>/dev/null || true
for _ in $(seq 400); do grep -sq "The audio device system (JACK) stopped" "$logs"/*.log && break; sleep 0.05; done
grep -sq "The audio device system (JACK) stopped" "$logs"/*.log || fail "the program did not notice that the server went"
wait_for_pixel 3 "$((height - 4))" "$((strip * 3 / 4))" darker "the editor shows no message about the device"
cp "$work/now.png" "$pictures/standalone-device-stopped.png"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended when the server went"

#-------------------------------------------------------------------------------------------------
note "the server starts again at 44100 Hz; the device is chosen again under Settings"
start_jackd 44100
killed_server=0
[ "$(program_ports)" -eq 0 ] || fail "the program's ports are there before the device was chosen"

# The message box's "Okay" button.
click 434 336
wait_for_pixel 3 "$((height - 4))" "$((strip * 7 / 8))" brighter "the message did not close"

choose_system_output standalone-device-stopped-settings.png
check_sound "after the device was chosen again"

#-------------------------------------------------------------------------------------------------
note "the program ends with the set-up stored"
quit_and_check_stored_setup "after the server came back"

#-------------------------------------------------------------------------------------------------
note "the program starts while no server runs"
kill -TERM "$jackd_pid"
wait "$jackd_pid" 2>/dev/null || true
start_app app2
read -r size wx wy <<<"$(geometry "$window" | tr + ' ')"
for _ in $(seq 400); do grep -sq "No audio device could be opened at start" "$logs"/*.log && break; sleep 0.05; done
grep -sq "No audio device could be opened at start" "$logs"/*.log || fail "the program did not notice that no device opened at start"
wait_for_pixel 3 "$((height - 4))" "$((strip * 3 / 4))" darker "the editor shows no message about the missing device"
cp "$work/now.png" "$pictures/standalone-start-without-device.png"

#-------------------------------------------------------------------------------------------------
note "the server starts; the stored device is chosen again under Settings"
start_jackd 48000
[ "$(program_ports)" -eq 0 ] || fail "the program's ports are there before the device was chosen"
click 434 336
wait_for_pixel 3 "$((height - 4))" "$((strip * 7 / 8))" brighter "the message did not close"
choose_system_output standalone-start-without-device-settings.png
check_sound "after a start without the device"

#-------------------------------------------------------------------------------------------------
note "the program ends with the stored input kept"
quit_and_check_stored_setup "after a start without the device"

# The framework's JACK backend asserts on every server shutdown (it expects a status of 0 there);
# any other assertion is a fault.
if grep -s "JUCE Assertion failure" "$logs"/*.log | grep -v "juce_linux_JackAudio.cpp:549"; then
    fail "the program's log holds assertion failures"
fi
