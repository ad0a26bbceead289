#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and AddressSanitizer into build-fuzz/ and runs each
# for a bounded time (KZ_FUZZ_SECONDS, default 60) from the saved inputs. Fails on any crash,
# leak, timeout or sanitizer report; the input that caused it is kept under
# build-fuzz/findings/<target>/ and printed. KZ_JOBS caps the parallel build jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${KZ_FUZZ_SECONDS:-60}"
jobs="${KZ_JOBS:-$(nproc)}"
targets=(kz_fuzz_state kz_fuzz_preset_file)

"$root/tools/setup.sh" --sanitizers

export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

# Line tables only (-g1): a crash report still names its lines, at less compile time.
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1" \
    -DKZ_BUILD_TESTS=OFF -DKZ_BUILD_FUZZERS=ON >/dev/null
cmake --build "$root/build-fuzz" --parallel "$jobs" --target "${targets[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export KZ_FUZZ_HOME="$work/home"
mkdir -p "$KZ_FUZZ_HOME"
export ASAN_OPTIONS="abort_on_error=1"

failed=0
for target in "${targets[@]}"; do
    corpus="$work/corpus_$target"
    findings="$root/build-fuzz/findings/$target"
    mkdir -p "$corpus"
    rm -rf "$findings" && mkdir -p "$findings"
    cp "$root/assets/presets/"*.xml "$root/tests/fuzz/seeds/"* "$corpus/"

    echo "== $target: ${seconds} s"
    status=0
    # A private X server: the framework connects to one when it has a display, and a stray
    # server at :0 going away mid-run would end the target.
    xvfb-run -a "$root/build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" > "$work/$target.log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        tail -12 "$work/$target.log"
        continue
    fi

    failed=1
    cat "$work/$target.log"
    echo "$target failed with status $status; its input is kept:"
    for input in "$findings"/*; do
        [ -e "$input" ] || continue
        echo "-- $input ($(stat -c %s "$input") bytes)"
        od -A x -t x1z -v "$input" | head -32
    done
done
exit "$failed"
