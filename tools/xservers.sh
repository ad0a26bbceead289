# Sourced by the test scripts. start_xservers COUNT SPEC starts COUNT virtual X servers and
# writes them to SPEC as ctest's "xservers" resource, so ctest gives each running test a server
# of its own: on one shared server parallel tests take each other's keyboard focus and cover
# each other's windows. The servers and SPEC go when the script ends.
#
# The displays start at :200, away from :0 where the framework goes when DISPLAY is unset; a
# display in use makes Xvfb fail, and the next one is tried.
kz_xservers=()
kz_xservers_spec=""

stop_xservers() {
    [ ${#kz_xservers[@]} -eq 0 ] || kill "${kz_xservers[@]}" 2>/dev/null || true
    [ -z "$kz_xservers_spec" ] || rm -f "$kz_xservers_spec"
}

start_xservers() {
    local count="$1" spec="$2" entries=() display=200 ready pid
    kz_xservers_spec="$spec"
    trap stop_xservers EXIT
    while [ ${#entries[@]} -lt "$count" ] && [ "$display" -lt 400 ]; do
        ready="$(mktemp)"
        Xvfb ":$display" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$ready" >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 1 200); do
            { [ -s "$ready" ] || ! kill -0 "$pid" 2>/dev/null; } && break
            sleep 0.05
        done
        if [ -s "$ready" ]; then
            kz_xservers+=("$pid")
            entries+=("{\"id\": \"$display\", \"slots\": 1}")
        else
            kill "$pid" 2>/dev/null || true
        fi
        rm -f "$ready"
        display=$((display + 1))
    done
    [ ${#entries[@]} -eq "$count" ] || { echo "could not start $count X servers" >&2; return 1; }
    (IFS=,; echo "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"xservers\": [${entries[*]}]}]}") > "$spec"
}
