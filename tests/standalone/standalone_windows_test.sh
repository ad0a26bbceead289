#!/usr/bin/env bash
# The standalone program's window as a user meets it under a window manager (openbox), on a
# private X server, with a JACK server on its dummy driver (so the program opens a device and
# shows no notice) and HOME in a temporary folder:
#   1. a first start with 0.75 in the shared settings, and the next start with 75 % chosen in
#      that run: the window is the editor's size at 75 %, with no band under the status strip;
#   2. Settings opened with the mouse from the main menu at 100 % and 150 %: the window keeps its
#      size and place while the dialog is open and after Escape closes it; the dialog lies
#      inside the window and the status strip stays at the window's bottom;
#   3. Settings opened again and a choice made from each of its lists (rate, buffer size, output
#      and input device): Escape still closes it;
#   4. clicks on the toolbar's A, B, sync and undo buttons, then the arrows, Return and Escape,
#      with a user preset beside "Default": the preset shown stays the same; so it does after
#      Tab (the preset selector's ring shows), a click on A (the ring goes) and Left;
#   5. a second start while the first window is minimised: it prints its line, ends with 0 and
#      the first window comes back to the front, active; with the first program stopped (it
#      cannot answer), the second start shows its line in a window of its own;
#   6. About -> Website clicked with a stand-in xdg-open that stays until the test lets it go:
#      while it runs, no other process holds a descriptor of the program's; once the program
#      quits, no copy of it remains; a start during the opener's life and a second start then
#      bring the window forward as in 5.
#   7. sizes asked of the window from outside (a window manager's tiling or a resize shortcut,
#      as `xdotool windowsize` asks): the manager is told the window's fixed size, and the window
#      keeps its size and its place, also where the size asked for would not fit right of or
#      below it; a scale chosen in the toolbar's menu still resizes it, and it moves only as far
#      as the screen needs.
# Pictures: standalone-75-percent.png, standalone-settings-open.png, standalone-already-running.png,
# standalone-about-page.png (and, when the keys changed the preset, standalone-keys-before.png and
# standalone-keys-after.png).
# Usage: standalone_windows_test.sh <program> <kz_x_control> <kz_grab_window> <pictures folder>
set -euo pipefail

app="$1"; control="$2"; grab="$3"; pictures="$4"
assets="$(cd "$(dirname "$0")/../../assets" && pwd)"
python=/usr/bin/python3
name="Korvane-Zembrik"

work="$(mktemp -d /tmp/kz_windows.XXXXXX)"
pids=()
cleanup()
{
    touch "$work/opener.go"
    for p in "${pids[@]}"; do kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done; exit 1; }
note() { echo "-- $*"; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DOCUMENTS_DIR="$work/home/Documents"
# Marks every process this run starts, and what they fork: see copies_of_program.
export KZ_TEST_RUN="$work"
mkdir -p "$HOME" "$pictures"
folder="$XDG_CONFIG_HOME/Korvane"
shared="$folder/${name}_plugin.config"
state="$folder/$name.settings"

#-------------------------------------------------------------------------------------------------
source "$(dirname "$0")/desktop.sh"
start_x_server

start_window_manager

use_jack_server kz_windows
jackd --no-realtime -d dummy -r 48000 -p 512 -C 2 -P 2 >"$work/jackd.out" 2>&1 &
jackd_pid=$!
pids+=("$jackd_pid")
jack_wait -w -t 10 >/dev/null || fail "the JACK server did not start"

#-------------------------------------------------------------------------------------------------

stop_app()
{
    kill -INT "$app_pid"
    local rc=0
    for _ in $(seq 400); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
    wait "$app_pid" || rc=$?
    [ "$rc" -eq 0 ] || fail "the program ended with $rc after SIGINT"
}

# Writes the view scale into the shared settings file, as the toolbar's menu stores it.
set_shared_scale()
{
    "$python" - "$shared" "$1" <<'PY'
import re, sys
path, scale = sys.argv[1], sys.argv[2]
text = open(path, encoding="utf-8").read()
text, n = re.subn(r'view_scale="[^"]*"', 'view_scale="%s"' % scale, text)
assert n == 1, "no view_scale in the shared settings"
open(path, "w", encoding="utf-8", newline="").write(text)
PY
}

# Prints "r g b" of the pixel of a PNG.
pixel() { "$python" -c "from PIL import Image; print(*Image.open('$1').convert('RGB').getpixel(($2, $3)))"; }

# The share of distinct colours in a row band of a PNG: an empty band has one colour.
band_colours() { "$python" -c "
from PIL import Image
im = Image.open('$1').convert('RGB')
print(len(set(im.getpixel((x, y)) for x in range(im.width) for y in range($2, $3))))"; }

# Grabs the window into $1 until its bottom rows (the window $2 pixels high) show the status strip,
# for at most 10 s; $colours is the number of colours there in the last picture.
wait_painted()
{
    for _ in $(seq 200); do
        "$grab" "$window" "$1" || fail "the window could not be grabbed"
        colours="$(band_colours "$1" "$(( $2 - 12 ))" "$(( $2 - 2 ))")"
        [ "$colours" -gt 3 ] && return 0
        sleep 0.05
    done
}

expected_size() { "$python" -c "import math; w, h = '$1'.split('x'); print('%dx%d' % (math.ceil(int(w) * $2), math.ceil(int(h) * $2)))"; }

# Minimises the window $1 and starts the program again: it prints its line, ends with 0 and
# the window comes back to the front, active; no other window is left.
second_start_brings_forward()
{
    "$control" iconify "$1"
    for _ in $(seq 200); do xprop -id "$1" WM_STATE | grep -q "Iconic" && break; sleep 0.05; done
    xprop -id "$1" WM_STATE | grep -q "Iconic" || fail "the window was not minimised"

    local second_rc=0
    timeout 60 "$app" >"$work/second.out" 2>"$work/second.err" || second_rc=$?
    [ "$second_rc" -eq 0 ] || fail "the second start ended with $second_rc"
    [ "$(cat "$work/second.out")" = "$name is already running." ] || fail "the second start printed: $(cat "$work/second.out")"
    for _ in $(seq 400); do
        xprop -id "$1" WM_STATE | grep -q "Normal" \
            && xprop -root _NET_ACTIVE_WINDOW | grep -q "$(printf '0x%x' "$1")" && break
        sleep 0.05
    done
    xprop -id "$1" WM_STATE | grep -q "Normal" || fail "the running window stayed minimised after a second start"
    xprop -root _NET_ACTIVE_WINDOW | grep -q "$(printf '0x%x' "$1")" || fail "the running window is not the active one: $(xprop -root _NET_ACTIVE_WINDOW)"
    [ "$(client_windows | wc -l)" -eq 1 ] || fail "the second start left a window"
}

#-------------------------------------------------------------------------------------------------
note "first start at 100 %"
start_app first
size100="$(geometry "$window" | cut -d+ -f1)"
"$grab" "$window" "$work/100.png" || fail "the window could not be grabbed"
stop_app
[ -f "$shared" ] || fail "the shared settings file was not written"

note "a first start of the program with 0.75 in the shared settings"
set_shared_scale 0.75
rm -f "$state"
start_app shared75
want="$(expected_size "$size100" 0.75)"
got="$(geometry "$window")"
[ "${got%%+*}" = "$want" ] || fail "at 75 % from the shared settings the window is ${got%%+*}, not $want (100 %: $size100)"
# The status strip, not an empty band, fills the bottom rows once the window is painted (a window
# grabbed as soon as it shows may not be painted yet, on a busy machine).
wait_painted "$pictures/standalone-75-percent.png" "${want#*x}"
[ "$colours" -gt 3 ] || fail "the window's bottom rows are an empty band ($colours colours)"
stop_app

note "the next start, 75 % chosen in the last run"
start_app state75
got="$(geometry "$window")"
[ "${got%%+*}" = "$want" ] || fail "at 75 % from the last run the window is ${got%%+*}, not $want"
stop_app

#-------------------------------------------------------------------------------------------------
at() { "$python" -c "print(int($1 * $2))"; }   # a point in the editor's units at the scale

for scale in 1.0 1.5; do
    note "Settings opened with the mouse at $scale"
    set_shared_scale "$scale"
    rm -f "$state"
    start_app "settings$scale"
    want="$(expected_size "$size100" "$scale")"
    before="$(geometry "$window")"
    [ "${before%%+*}" = "$want" ] || fail "at $scale the window is ${before%%+*}, not $want"
    read -r wx wy <<<"$(cut -d+ -f2-3 <<<"$before" | tr + ' ')"
    height="${want#*x}"
    # A click that comes before the first paint can be lost (once, under load: the menu never opened).
    wait_painted "$work/painted.png" "$height"

    # The main-menu button at the toolbar's left; the menu slides in from the left, "Settings..."
    # its first row under the menu's 64 px header.
    lit="$(brightness "$(at 60 "$scale")" "$(at 83 "$scale")")"
    "$control" click "$(( wx + $(at 16 "$scale") ))" "$(( wy + $(at 16 "$scale") ))"
    wait_for_pixel "$(at 60 "$scale")" "$(at 83 "$scale")" "$lit" brighter "the main menu did not open"
    # Left alone by the dialog's veil: the status strip's left end at the window's bottom.
    strip="$(brightness 3 "$(( height - 4 ))")"
    click_menu_row "$(at 60 "$scale")" "$(at 83 "$scale")" "$(at 200 "$scale")" "Settings..."
    wait_for_pixel 3 "$(( height - 4 ))" "$(( strip * 3 / 4 ))" darker "the Settings dialog did not open"
    [ "$scale" = 1.0 ] && cp "$work/now.png" "$pictures/standalone-settings-open.png"
    open="$(geometry "$window")"
    [ "$open" = "$before" ] || fail "at $scale opening Settings made the window $open (it was $before)"
    # The dialog's card ends above the window's bottom edge, where the veiled status strip shows.
    "$python" - "$work/now.png" <<'PY' || fail "at $scale the dialog does not lie inside the window"
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
bottom = [im.getpixel((x, im.height - 4)) for x in range(im.width)]
sys.exit(0 if len(set(bottom)) > 3 else 1)
PY

    # Escape closes the dialog once it takes outside input (2 s after it opened).
    escape_until_closed "$strip" "Escape did not close the Settings dialog"
    after="$(geometry "$window")"
    [ "$after" = "$before" ] || fail "at $scale the window is $after after Settings closed (it was $before)"
    note "window $before with Settings open and after"
    stop_app
done

#-------------------------------------------------------------------------------------------------
note "Escape closes Settings after a choice from each of its lists"
# A click on a list's item must not hand the keys to the editor behind the dialog, where Escape
# is no one's. The page at 100 % with JACK's device open: the rows' boxes at x 550, each list
# opening under its box with its one item 39 px lower (the current rate, size or device).
set_shared_scale 1.0
rm -f "$state"
start_app lists
read -r wx wy <<<"$(geometry "$window" | cut -d+ -f2-3 | tr + ' ')"
height="$(geometry "$window" | cut -d+ -f1 | cut -dx -f2)"
lit="$(brightness 60 83)"
strip="$(brightness 3 "$(( height - 4 ))")"
for row in "Sample rate:152" "Buffer size:184" "Output Device:258" "Input Device:388"; do
    list="${row%:*}"; y="${row#*:}"
    "$control" click "$(( wx + 16 ))" "$(( wy + 16 ))"
    wait_for_pixel 60 83 "$lit" brighter "the main menu did not open ($list)"
    click_menu_row 60 83 200 "Settings..."
    wait_for_pixel 3 "$(( height - 4 ))" "$(( strip * 3 / 4 ))" darker "the Settings dialog did not open ($list)"
    "$grab" "$window" "$work/page.png" || fail "the window could not be grabbed"
    opened=0
    for _ in $(seq 30); do
        "$control" click "$(( wx + 550 ))" "$(( wy + y ))"
        sleep 0.5
        "$grab" "$window" "$work/list.png" || continue
        [ "$(pixel "$work/list.png" 550 "$(( y + 39 ))")" != "$(pixel "$work/page.png" 550 "$(( y + 39 ))")" ] && { opened=1; break; }
    done
    [ "$opened" = 1 ] || fail "the $list list did not open"
    "$control" click "$(( wx + 550 ))" "$(( wy + y + 39 ))"
    for _ in $(seq 100); do
        "$grab" "$window" "$work/now.png" && [ "$(pixel "$work/now.png" 550 "$(( y + 39 ))")" = "$(pixel "$work/page.png" 550 "$(( y + 39 ))")" ] && break
        sleep 0.1
    done
    # Escape closes the dialog once it takes outside input (2 s after it opened).
    escape_until_closed "$strip" "Escape did not close Settings after a choice from the $list list"
done
stop_app

#-------------------------------------------------------------------------------------------------
note "keys after clicks on the toolbar's buttons"
# The A, B, sync and undo buttons take no keys, so a click on them gives the keyboard to the
# editor, not to the preset selector, whose arrows would load another preset unseen. A user
# preset gives the arrows somewhere to go.
set_shared_scale 1.0
rm -f "$state"
user_presets="$XDG_DOCUMENTS_DIR/Korvane/Plugin_Presets/Korvane-Zembrik/Leads"
mkdir -p "$user_presets"
sed -e 's/name="Default"/name="Fuzz Wall"/' -e 's/vendor="Korvane"/vendor="User"/' -e 's/category=""/category="Leads"/' \
    -e 's/{5F0C3A1E-7B24-4C8D-9A61-2E4D8B3F9C07}/{5F0C3A1E-7B24-4C8D-9A61-2E4D8B3F9C08}/' \
    "$assets/presets/default_preset.xml" >"$user_presets/Fuzz Wall.zembrik_preset"
start_app keys
read -r wx wy <<<"$(geometry "$window" | cut -d+ -f2-3 | tr + ' ')"
wait_for_pixel 556 324 400 brighter "the face's LED is not lit"
"$grab" "$window" "$work/keys-before.png" || fail "the window could not be grabbed"
lit="$(brightness 60 83)"
# The main menu marks when what came before has been handled: its panel slides in on a click
# on its button, and Escape closes it again (handing the keys back to the editor). While it
# slides the editor is laid out anew, so the preset's name is compared once it rests again.
main_menu_in_and_out()
{
    "$control" click "$(( wx + 16 ))" "$(( wy + 16 ))"
    wait_for_pixel 60 83 "$lit" brighter "the main menu did not open: $1"
    "$control" key Escape
    wait_for_pixel 60 83 "$(( lit + 10 ))" darker "Escape did not close the main menu: $1"
    for _ in $(seq 100); do
        "$grab" "$window" "$work/now.png" && "$python" - "$work/keys-before.png" "$work/now.png" <<'PY' && return 0
import sys
from PIL import Image
before, now = (Image.open(f).convert("RGB") for f in sys.argv[1:3])
box = (330, 6, 600, 28)  # the preset selector's name
sys.exit(0 if before.crop(box).tobytes() == now.crop(box).tobytes() else 1)
PY
        sleep 0.1
    done
    cp "$work/keys-before.png" "$pictures/standalone-keys-before.png"
    cp "$work/now.png" "$pictures/standalone-keys-after.png"
    fail "the preset selector does not show the preset it showed at the start: $1 (pictures standalone-keys-*.png)"
}
main_menu_in_and_out "at the start"
for x in 171 217 263 79; do
    "$control" click "$(( wx + x ))" "$(( wy + 16 ))"
done
for key in Left Return Escape; do "$control" key "$key"; done
main_menu_in_and_out "after clicks on the toolbar's buttons and the keys"
# Tab gives the preset selector the keys (an accent ring lights its left edge); a click on A
# takes them to the editor, so the ring goes and Left then loads nothing.
edge="$(brightness 320 16)"
"$control" key Tab
wait_for_pixel 320 16 "$(( edge + 60 ))" brighter "Tab did not give the preset selector the keys"
"$control" click "$(( wx + 171 ))" "$(( wy + 16 ))"
wait_for_pixel 320 16 "$edge" near "a click on A left the keys with the preset selector"
"$control" key Left
main_menu_in_and_out "after Tab, a click on A and Left"
stop_app

#-------------------------------------------------------------------------------------------------
note "a second start while the first window is minimised"
# Stopped below, so that it cannot answer.
start_app running own-session
first_window="$window"
second_start_brings_forward "$first_window"

note "a second start while the first program cannot answer"
kill -STOP "$app_pid"
"$app" >"$work/unanswered.out" 2>"$work/unanswered.err" &
second_pid=$!
pids+=("$second_pid")
message=""
for _ in $(seq 600); do
    message="$(client_windows | grep -v "^$first_window$" | head -n1 || true)"
    [ -n "$message" ] && xwininfo -id "$message" | grep -q "IsViewable" && break
    kill -0 "$second_pid" 2>/dev/null || fail "the second start ended without a window"
    sleep 0.05
done
[ -n "$message" ] || fail "the second start showed no window while the first could not answer"
"$grab" "$message" "$pictures/standalone-already-running.png" || fail "the message window could not be grabbed"
msize="$(geometry "$message" | cut -d+ -f1)"
[ "$msize" != "$size100" ] || fail "the second start opened a program window, not a message"
kill -INT "$second_pid"
second_rc=0
wait "$second_pid" || second_rc=$?
[ "$second_rc" -eq 0 ] || fail "the message window's program ended with $second_rc"
kill -CONT "$app_pid"
stop_app
note "message window $msize"

#-------------------------------------------------------------------------------------------------
# A stand-in xdg-open first on PATH: it writes down its process id, stays until the test lets it
# go (or the test's folder is gone), then exits 3, as xdg-open does when the browser it waited
# for failed.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<STANDIN
#!/bin/sh
echo \$\$ >"$work/opener.pid.tmp" && mv "$work/opener.pid.tmp" "$work/opener.pid"
while [ ! -e "$work/opener.go" ] && [ -d "$work" ]; do sleep 0.1; done
exit 3
STANDIN
chmod +x "$work/bin/xdg-open"
program="$(readlink -f "$app")"

# "/proc/<pid>/fd/<fd> target" for each descriptor another process holds that refers to what
# one of the program's descriptors refers to (its files, sockets, pipes). Left aside: what the
# program got from the test (held by this script too); the JACK server, which opens the same
# shared-memory files by name for itself; JACK's database, which every JACK server and client of
# the user opens by name (other tests may run some); and anonymous inodes and memory files, whose
# names say only their kind ("anon_inode:[pidfd]", "/memfd:..."), so they cannot be told apart.
held_elsewhere()   # $1: the program's pid
{
    { find /proc/[0-9]*/fd -maxdepth 1 -type l -printf '%p %l\n' 2>/dev/null || true; } | awk -v app="/proc/$1/fd/" \
        -v self="/proc/$$/fd/" -v jack="/proc/$jackd_pid/fd/" '
        { dir = substr ($1, 1, index ($1, "/fd/") + 3); target = substr ($0, length ($1) + 2) }
        dir == app && target != "/dev/null" && target !~ /^(anon_inode:|\/memfd:)/ && target !~ /^\/dev\/shm\/jack_db-/ { ours[target] = 1; next }
        dir == self { inherited[target] = 1; next }
        dir != jack { other[NR] = $0; of[NR] = target }
        END { for (i in other) if ((of[i] in ours) && ! (of[i] in inherited)) print other[i] }'
}

# The processes that run the program's binary and carry this run's marker in their environment:
# those this test started, and any copy forked from one. Copies that others run (a developer's,
# another run of the tests) are not counted.
copies_of_program()
{
    local dir
    for dir in $({ find /proc/[0-9]* -maxdepth 1 -name exe -lname "$program" -printf '%h\n' 2>/dev/null || true; }); do
        grep -qzxF "KZ_TEST_RUN=$KZ_TEST_RUN" "$dir/environ" 2>/dev/null && echo "${dir#/proc/}"
    done
    return 0
}

note "a link's opener that outlives the program"
set_shared_scale 1.0
rm -f "$state"
PATH="$work/bin:$PATH" start_app link
link_pid="$app_pid"
read -r ww wh wx wy <<<"$(geometry "$window" | tr 'x+' '  ')"
# "About..." is the third row of the main menu (38 px rows under its 64 px header).
lit="$(brightness 60 83)"
"$control" click "$(( wx + 16 ))" "$(( wy + 16 ))"
wait_for_pixel 60 83 "$lit" brighter "the main menu did not open"
strip="$(brightness 3 "$(( wh - 4 ))")"
click_menu_row 60 "$(( 64 + 2 * 38 + 19 ))" 200 "About..."
wait_for_pixel 3 "$(( wh - 4 ))" "$(( strip * 3 / 4 ))" darker "the About page did not open"
# The About page (360 x 420) sits in the window's middle; "Website" is its first link.
[ ! -e "$work/opener.pid" ] || fail "an opener ran before the link was clicked"
"$control" click "$(( wx + ww / 2 ))" "$(( wy + (wh - 420) / 2 + 238 ))"
for _ in $(seq 400); do [ -s "$work/opener.pid" ] && break; sleep 0.05; done
[ -s "$work/opener.pid" ] || fail "no opener started after a click on Website"
opener_pid="$(cat "$work/opener.pid")"
pids+=("$opener_pid")
"$grab" "$window" "$pictures/standalone-about-page.png" || fail "the window could not be grabbed"

# A short-lived child of the framework's own may hold them for a moment: what stays fails.
held=""
for _ in $(seq 100); do
    held="$(held_elsewhere "$link_pid")"
    [ -z "$held" ] && break
    sleep 0.2
done
[ -z "$held" ] || fail "with the opener running, other processes hold the program's descriptors: $(echo $held)"
kill -0 "$opener_pid" 2>/dev/null || fail "the opener ended before the test let it go"

stop_app
copies=""
for _ in $(seq 200); do
    copies="$(copies_of_program)"
    [ -z "$copies" ] && break
    sleep 0.1
done
[ -z "$copies" ] || fail "a copy of the program lives on after it quit: $(for c in $copies; do tr '\0' ' ' <"/proc/$c/cmdline"; echo "(pid $c)"; done)"
kill -0 "$opener_pid" 2>/dev/null || fail "the opener ended before the test let it go"

note "a start and a second start while the opener still runs"
start_app during_opener
second_start_brings_forward "$window"
kill -0 "$opener_pid" 2>/dev/null || fail "the opener ended before the test let it go"
touch "$work/opener.go"
stop_app

#-------------------------------------------------------------------------------------------------
note "sizes asked from outside"
set_shared_scale 1.0
rm -f "$state"
start_app sizes
own="$(geometry "$window" | cut -d+ -f1)"
# Moved while it still lays itself out, as it shows, the window may go back to its first place;
# the requests below come once it is painted, as a user's would.
wait_painted "$work/sizes.png" "${own#*x}"
[ "$colours" -gt 3 ] || fail "the window was not painted: its bottom rows are an empty band"
hints="$(xprop -id "$window" WM_NORMAL_HINTS)"
grep -q "minimum size: ${own/x/ by }$" <<<"$hints" && grep -q "maximum size: ${own/x/ by }$" <<<"$hints" \
    || fail "the window manager is not told the window's fixed size $own: $hints"

# Asks the window manager to put the window at ($1, $2), and waits until it is there.
place_window()
{
    "$control" place "$window" "$1" "$2"
    for _ in $(seq 200); do [ "$(geometry "$window")" = "$own+$1+$2" ] && return 0; sleep 0.05; done
    fail "the window is $(geometry "$window"), not placed at +$1+$2"
}

# Where the size asked for fits on the screen (1920 x 1080), a window manager that grants it has
# no reason to move the window; where it does not, it moves the window to keep that size on the
# screen (the window was seen to keep 869 x 510 but jump from y 245 to 180).
while read -r x y w h; do
    place_window "$x" "$y"
    "$control" size "$window" "$w" "$h" || fail "a size of ${w}x$h asked at +$x+$y was not settled"
    got="$(geometry "$window")"
    [ "$got" = "$own+$x+$y" ] || fail "after a size of ${w}x$h was asked at +$x+$y, the window is $got"
done <<'SIZES'
300 245 1200 800
300 245 1200 900
1000 400 1200 800
300 245 600 400
SIZES

note "a scale chosen in the toolbar's menu"
# At the screen's bottom right the window grows to 150 % and moves to keep all of it on the screen.
place_window 900 400
# Every size the window takes from here on, as the window manager reports it to the program. The
# watch listens once it reports a property set on the window (one the program does not read).
stdbuf -oL xev -id "$window" -event structure -event property >"$work/xev.out" 2>&1 &
xev_pid=$!
pids+=("$xev_pid")
for _ in $(seq 200); do
    xprop -id "$window" -f _KZ_TEST_WATCH 8s -set _KZ_TEST_WATCH listening
    grep -q "PropertyNotify" "$work/xev.out" && break
    sleep 0.05
done
grep -q "PropertyNotify" "$work/xev.out" || fail "xev reported no change of the window"
read -r wx wy <<<"$(geometry "$window" | cut -d+ -f2-3 | tr + ' ')"
"$control" click "$(( wx + 711 ))" "$(( wy + 16 ))"
# The menu opens under the scale button; its fourth row, 150 %, lights up under the pointer.
"$control" move "$(( wx + 780 ))" "$(( wy + 120 ))"
wait_for_pixel 780 120 400 brighter "the scale menu's 150 % row did not light up under the pointer"
want="$(expected_size "$own" 1.5)"
# The framework's menus let no release choose in their first 250 ms (the release of the click that
# opened one must not), counted from the menu's making, before it showed: a click that came sooner
# would leave the menu open. Nothing shows when that time is over, so it is waited out.
sleep 0.3
"$control" click "$(( wx + 780 ))" "$(( wy + 120 ))"
# All of it on the screen, at the screen's bottom right: within 2 pixels, as the editor's relayout
# passes through a size a pixel larger at its scale, which the window keeps on the screen too.
at_bottom_right()
{
    got="$(geometry "$window")"
    read -r ww wh wx wy <<<"$(tr 'x+' '  ' <<<"$got")"
    [ "${got%%+*}" = "$want" ] && [ "$(( wx + ww ))" -le 1920 ] && [ "$(( wy + wh ))" -le 1080 ] \
        && [ "$(( wx + ww ))" -ge 1918 ] && [ "$(( wy + wh ))" -ge 1078 ]
}
for _ in $(seq 600); do at_bottom_right && break; sleep 0.05; done
at_bottom_right || fail "at 150 % the window is $got, not $want at the screen's bottom right"
# The window is asked for its new size alone. The editor's relayout passes through a size a pixel
# larger; a window asked for both in quick succession could keep the first (1305x767 was kept).
kill "$xev_pid" 2>/dev/null || true
sizes="$(sed -n 's/.*, width \([0-9]*\), height \([0-9]*\),.*/\1x\2/p' "$work/xev.out" | sort -u | tr '\n' ' ')"
note "sizes the window took: $sizes"
for size in $sizes; do
    [ "$size" = "$own" ] || [ "$size" = "$want" ] || fail "at 150 % the window took the size $size on the way to $want (all sizes: $sizes)"
done
# The new size is the one the window keeps. The editor's relayout at 150 % passes through a size
# a pixel larger, which the window may show while the request is made or when it is settled, and
# may move the window by the same 2 pixels to keep it on the screen.
"$control" size "$window" 1200 800 "$want" || fail "a size of 1200x800 asked at 150 % was not settled"
kept_after_size_request()
{
    after="$(geometry "$window")"
    read -r aw ah ax ay <<<"$(tr 'x+' '  ' <<<"$after")"
    [ "$aw" = "$ww" ] && [ "$ah" = "$wh" ] && [ "$(( ax - wx ))" -le 2 ] && [ "$(( wx - ax ))" -le 2 ] \
        && [ "$(( ay - wy ))" -le 2 ] && [ "$(( wy - ay ))" -le 2 ]
}
for _ in $(seq 600); do kept_after_size_request && break; sleep 0.05; done
kept_after_size_request || fail "after a size of 1200x800 was asked at 150 %, the window is $after (it was $got)"
stop_app
