# Sourced by the standalone program's tests, after they define $work, the array pids and fail.
# start_x_server: a private virtual X server; DISPLAY is exported and the server joins pids.
# start_window_manager: openbox on it, once it manages windows.
# client_windows, geometry: the program's windows and where they are.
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

# "WxH+X+Y" of a window on the screen, as the X server has it.
geometry()
{
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                             /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }'
}
