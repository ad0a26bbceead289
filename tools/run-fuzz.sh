#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and AddressSanitizer into build-fuzz/ and runs each
# for a bounded time (KZ_FUZZ_SECONDS, default 60) from the saved inputs. KZ_FUZZ_BUILD names a
# build folder configured with KZ_BUILD_FUZZERS instead (tools/run-sanitizers.sh passes its
# AddressSanitizer+UndefinedBehaviorSanitizer build). Fails on any crash, leak, timeout,
# sanitizer report or framework assertion (in the output or in a log the target wrote); the
# input that caused a crash is kept under <build>/findings/<target>/ and printed. KZ_JOBS caps
# the parallel build jobs and the targets that run at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${KZ_FUZZ_SECONDS:-60}"
jobs="${KZ_JOBS:-$(nproc)}"
targets=(kz_fuzz_state kz_fuzz_preset_file)

"$root/tools/setup.sh" --sanitizers

export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

build="${KZ_FUZZ_BUILD:-}"
if [ -z "$build" ]; then
    build="$root/build-fuzz"
    # Line tables only (-g1): a crash report still names its lines, at less compile time.
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1" \
        -DKZ_BUILD_TESTS=OFF -DKZ_BUILD_FUZZERS=ON >/dev/null
fi
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tools/sanitizers/ubsan.supp"
# As in the tests (tests/CMakeLists.txt): the framework's assertions only print.
failure_pattern="JUCE Assertion failure|Leaked objects detected"
# Except the framework's own checks on malformed XML, which fuzzed input reaches by design and
# the product survives: JUCE 7.0.5's parser accepts element and attribute names that its
# XmlElement then asserts on wherever it meets them (its name checks at juce_XmlElement.cpp:66-103
# and :508), and hasTagName, which getChildByName uses too, advises against a tag that differs
# from the expected one only in case (:476).
framework_input_checks="juce_XmlElement\.cpp:(66|72|79|85|91|97|103|476|508)\b"

# fuzz <index> <target>: one target for its time, its status in $work/<target>.status.
fuzz() {
    local target="$2" corpus="$work/corpus_$2" findings="$build/findings/$2" status=0
    # A home of its own, whose logs are read afterwards.
    export KZ_FUZZ_HOME="$work/home_$target"
    mkdir -p "$KZ_FUZZ_HOME" "$corpus"
    rm -rf "$findings" && mkdir -p "$findings"
    cp "$root/assets/presets/"*.xml "$root/tests/fuzz/seeds/"* "$corpus/"
    # A private X server: the framework connects to one when it has a display, and a stray
    # server at :0 going away mid-run would end the target. Each target looks for a free
    # display from a number of its own, so that two starting at once do not take the same one.
    xvfb-run -a -n $((300 + 20 * $1)) "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -timeout=20 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" > "$work/$target.log" 2>&1 || status=$?
    echo "$status" > "$work/$target.status"
}

# Each target runs on one core: with KZ_JOBS of 2 or more they run side by side, each for its full
# time.
echo "== ${targets[*]}: ${seconds} s each"
running=0
for index in "${!targets[@]}"; do
    fuzz "$index" "${targets[$index]}" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=0
for target in "${targets[@]}"; do
    findings="$build/findings/$target"
    status="$(cat "$work/$target.status")"
    echo "== $target"
    # -a: a log holding one stray binary byte (fuzzed input echoed) would be taken for binary and
    # its matching lines dropped.
    asserted="$(grep -a -rhE "$failure_pattern" "$work/$target.log" "$work/home_$target" | grep -a -vE "$framework_input_checks" || true)"
    if [ "$status" -eq 0 ] && [ -z "$asserted" ]; then
        tail -12 "$work/$target.log"
        continue
    fi

    failed=1
    cat "$work/$target.log"
    if [ -n "$asserted" ]; then
        echo "$target: the framework asserted:"
        echo "$asserted"
    fi
    echo "$target failed with status $status; a crashing input is kept:"
    for input in "$findings"/*; do
        [ -e "$input" ] || continue
        echo "-- $input ($(stat -c %s "$input") bytes)"
        od -A x -t x1z -v "$input" | head -32
    done
done
exit "$failed"
