#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and AddressSanitizer into build-fuzz/ and runs each
# for a bounded time (KZ_FUZZ_SECONDS, default 60). Fails on any crash or sanitizer report.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${KZ_FUZZ_SECONDS:-60}"

"$root/tools/setup.sh"
if ! command -v clang++ >/dev/null || ! dpkg-query -W libclang-rt-14-dev >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends clang libclang-rt-14-dev
fi

export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKZ_BUILD_TESTS=OFF -DKZ_BUILD_FUZZERS=ON >/dev/null
cmake --build "$root/build-fuzz" --parallel "${KZ_FUZZ_JOBS:-$(nproc)}" --target kz_fuzz_state kz_fuzz_preset_file

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export KZ_FUZZ_HOME="$work/home"
mkdir -p "$KZ_FUZZ_HOME"
export ASAN_OPTIONS="abort_on_error=1"

for target in kz_fuzz_state kz_fuzz_preset_file; do
    corpus="$work/corpus_$target"
    mkdir -p "$corpus"
    cp "$root/assets/presets/"*.xml "$root/tests/fuzz/seeds/"* "$corpus/"
    echo "== $target: ${seconds} s"
    "$root/build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 "$corpus" 2>&1 | tail -15
    status=${PIPESTATUS[0]}
    if [ "$status" -ne 0 ]; then
        echo "$target failed with status $status"
        exit "$status"
    fi
done
