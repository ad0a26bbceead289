# Sourced by the standalone program's tests, after they define $work, the array pids and fail.
# start_x_server: a private virtual X server; DISPLAY is exported and the server joins pids.
# start_window_manager: openbox on it, once it manages windows.
# client_windows, geometry: the program's windows and where they are.
# start_app: starts $app, its output in $work/<run name>.out and .err, and waits for its window.
# brightness, wait_for_pixel: a pixel of $window, grabbed with $grab and read with $python; the
# wait fails early when the program ($app_pid, where set) has ended.
# click_menu_row: a click on a row of the open main menu, once the menu rests.
# escape_until_closed: Escape until the dialog's veil has left the window's bottom strip.
start_x_server()
{
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.err" &
    pids+=($!)
    for _ in $(seq 400); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$work/display")"
}

start_window_manager()
{
    openbox --sm-disable >"$work/openbox.out" 2>"$work/openbox.err" &
    pids+=($!)
    for _ in $(seq 400); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.05; done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || fail "openbox did not start"
}

# The managed windows titled with the program's name, $name (ids of the clients, not of openbox's frames).
client_windows()
{
    local id
    for id in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*# //p' | tr ',' ' '); do
        xprop -id "$id" WM_NAME 2>/dev/null | grep -q "= \"$name\"$" && echo "$id"
    done
    return 0
}

# Sets app_pid and window (the first managed window of the program started, once it is viewable).
# With $2 = own-session the program starts in a session of its own: a program the test stops
# there is not hung up when a process exits and leaves the test's process group without a parent
# in its session (a run started in the background; seen once).
start_app()   # $1: run name, $2: own-session (optional)
{
    if [ "${2:-}" = own-session ]; then
        setsid "$app" >"$work/$1.out" 2>"$work/$1.err" &
    else
        "$app" >"$work/$1.out" 2>"$work/$1.err" &
    fi
    app_pid=$!
    pids+=("$app_pid")
    window=""
    local id
    for _ in $(seq 400); do
        # The new program's own: a program just ended may leave its window a moment longer.
        window=""
        for id in $(client_windows); do
            xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $app_pid$" && { window="$id"; break; }
        done
        [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q "IsViewable" && break
        kill -0 "$app_pid" 2>/dev/null || fail "$1: the program ended at start"
        sleep 0.05
    done
    [ -n "$window" ] || fail "$1: no window titled $name appeared"
}

# "WxH+X+Y" of a window on the screen, as the X server has it.
geometry()
{
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                             /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }'
}

# The sum of the channels of a window's pixel, grabbed now.
brightness()   # $1: x, $2: y
{
    "$grab" "$window" "$work/now.png" || return 1
    "$python" -c "from PIL import Image; print(sum(Image.open('$work/now.png').convert('RGB').getpixel(($1, $2))))"
}

# Waits until the window's pixel is darker than $3 or, with $4 = brighter, lighter than it, or
# with $4 = near, within 15 of it.
wait_for_pixel()   # $1: x, $2: y, $3: level, $4: darker|brighter, $5: what
{
    local value
    for _ in $(seq 200); do
        if [ -n "${app_pid:-}" ]; then
            kill -0 "$app_pid" 2>/dev/null || fail "the program ended while waiting: $5"
        fi
        value="$(brightness "$1" "$2")" || value=""
        if [ -n "$value" ]; then
            if [ "$4" = darker ] && [ "$value" -lt "$3" ]; then return 0; fi
            if [ "$4" = brighter ] && [ "$value" -gt "$3" ]; then return 0; fi
            if [ "$4" = near ] && [ "$value" -gt "$(( $3 - 15 ))" ] && [ "$value" -lt "$(( $3 + 15 ))" ]; then return 0; fi
        fi
        sleep 0.1
    done
    fail "$5 (pixel $1,$2 at $value, waited for $4 than $3)"
}

# Clicks the main menu's row at the window's point ($1, $2) once the row lights up under the
# pointer at its right end ($3, $2): while the menu slides in, a moving picture of it stands in
# for it and a click lands on its veil, which closes the menu. Only the resting menu lights a
# row under the pointer (#424242 on #333333). Needs $wx, $wy: the window's place on the screen.
click_menu_row()   # $1: x, $2: y, $3: x of the row's right end, $4: what
{
    "$control" move "$(( wx + $3 ))" "$(( wy + $2 ))"
    wait_for_pixel "$3" "$2" 198 near "$4 did not light up under the pointer"
    "$control" click "$(( wx + $1 ))" "$(( wy + $2 ))"
}

# Presses Escape until the window's bottom strip (under a dialog's veil while one shows) is back
# to $1 or brighter: a dialog takes outside input only a while after it opened. Needs $height.
escape_until_closed()   # $1: the strip's level without the veil, $2: what
{
    for _ in $(seq 60); do
        "$control" key Escape
        [ "$(brightness 3 "$(( height - 4 ))")" -ge "$1" ] && return 0
        sleep 0.5
    done
    fail "$2"
}

# Names the JACK server the test starts, for the program and the tools it runs. The same name on
# every run: the system's JACK registry holds eight servers and frees a dead server's place only
# for one of its name (a killed server keeps its place), so a name of each run's own filled it
# within a few runs and no server started on that machine again.
use_jack_server()   # $1: the server's name
{
    export JACK_DEFAULT_SERVER="$1"
}
