#!/usr/bin/env bash
# Set-up, build and run every test. Tests that need a display get a virtual X server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/tools/setup.sh"
"$root/tools/build.sh"

cd "$root/build"
jobs="$(nproc)"

# One X server per parallel job, which ctest hands out as a resource: a test never shares its
# server with another running test, so tests cannot take each other's keyboard focus or cover
# each other's windows. The displays start at :200, away from :0 where the framework goes when
# DISPLAY is unset; a display in use makes Xvfb fail, and the next one is tried.
servers=()
cleanup() { [ ${#servers[@]} -eq 0 ] || kill "${servers[@]}" 2>/dev/null || true; }
trap cleanup EXIT
spec="$root/build/xservers.json"
entries=()
display=200
while [ ${#servers[@]} -lt "$jobs" ] && [ "$display" -lt 400 ]; do
    ready="$(mktemp)"
    Xvfb ":$display" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$ready" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 200); do
        { [ -s "$ready" ] || ! kill -0 "$pid" 2>/dev/null; } && break
        sleep 0.05
    done
    if [ -s "$ready" ]; then
        servers+=("$pid")
        entries+=("{\"id\": \"$display\", \"slots\": 1}")
    else
        kill "$pid" 2>/dev/null || true
    fi
    rm -f "$ready"
    display=$((display + 1))
done
[ ${#servers[@]} -eq "$jobs" ] || { echo "could not start $jobs X servers" >&2; exit 1; }
(IFS=,; echo "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"xservers\": [${entries[*]}]}]}") > "$spec"

# -noreset: otherwise the server starts afresh whenever its last client leaves and drops a test
# that is connecting at that moment (tests beyond the unit and host ones use this display).
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --output-on-failure --parallel "$jobs" --timeout 600 --resource-spec-file "$spec"
