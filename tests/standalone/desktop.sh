# Sourced by the standalone program's tests, after they define $work, the array pids and fail.
# start_x_server: a private virtual X server; DISPLAY is exported and the server joins pids.
# start_window_manager: openbox on it, once it manages windows.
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
