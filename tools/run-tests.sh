#!/usr/bin/env bash
# Set-up, build and run every test. Tests that need a display get a virtual X server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/tools/setup.sh"
"$root/tools/build.sh"

cd "$root/build"
# -noreset: otherwise the server starts afresh whenever its last client leaves and drops a test
# that is connecting at that moment.
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure --parallel "$(nproc)" --timeout 600
