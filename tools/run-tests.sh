#!/usr/bin/env bash
# Set-up, build and run every test. Tests that need a display get a virtual X server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/tools/setup.sh"
"$root/tools/build.sh"

cd "$root/build"
# One test more than there are cores: many tests wait (for real time, a window, a server) and left
# the cores idle; a change's silence is judged against what the machine held back
# (tests/host/QuietSwap.h), as on any busy machine. On two busy cores the run took 80 s less.
jobs="$(( $(nproc) + 1 ))"

# One X server per parallel job, handed out by ctest (tools/xservers.sh).
source "$root/tools/xservers.sh"
source "$root/tools/skips.sh"
spec="$root/build/xservers.json"
start_xservers "$jobs" "$spec"

# A skipped test fails the run unless it is expected (tools/skips.sh).
log="$root/build/ctest.log"
# -noreset: otherwise the server starts afresh whenever its last client leaves and drops a test
# that is connecting at that moment (tests beyond the unit and host ones use this display).
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --output-on-failure --parallel "$jobs" --timeout 600 --resource-spec-file "$spec" | tee "$log"
check_skips "$log"
