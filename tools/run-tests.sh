#!/usr/bin/env bash
# Set-up, build and run every test. Tests that need a display get a virtual X server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/tools/setup.sh"
"$root/tools/build.sh"

cd "$root/build"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --parallel "$(nproc)" --timeout 600
