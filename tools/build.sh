#!/usr/bin/env bash
# Configures and builds everything into build/ (one Release build serves the program, the plug-in and the tests). KZ_JOBS caps the parallel jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

# KZ_WARNINGS_AS_ERRORS=ON (CI) fails the build on a warning in the project's own files.
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKZ_WARNINGS_AS_ERRORS="${KZ_WARNINGS_AS_ERRORS:-OFF}" "$@"
cmake --build "$root/build" --parallel "${KZ_JOBS:-$(nproc)}"
