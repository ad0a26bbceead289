#!/usr/bin/env bash
# The second half of CI, after tools/run-tests.sh: the same code built again with sanitizers.
#  - build-asan (clang): AddressSanitizer and UndefinedBehaviorSanitizer, with libFuzzer's
#    coverage; every unit test and the replay of every saved fuzz input, then each libFuzzer
#    target, from the same build, for a bounded time (tools/run-fuzz.sh).
#  - build-tsan (clang): ThreadSanitizer; the tests labelled "concurrency" (see tests/CMakeLists.txt
#    for how a test joins) and the VST3 host tests.
# Any report fails. Only known third-party noise is suppressed (tools/sanitizers/).
# KZ_JOBS caps the parallel jobs (the tests run one more); KZ_FUZZ_SECONDS the time of each fuzzer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${KZ_JOBS:-$(nproc)}"
suppressions="$root/tools/sanitizers"

"$root/tools/setup.sh" --sanitizers

export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

# Optimised lightly: the instrumented tests stay quick without slowing the compiler down. Line
# tables only (-g1): reports still name every function, file and line.
# build <dir> <sanitizers> <cmake options> -- <targets>
build() {
    local dir="$1" sanitizers="$2" options=()
    shift 2
    while [ "$1" != "--" ]; do options+=("$1"); shift; done
    shift
    # A folder configured with another compiler (the ThreadSanitizer build was GCC's) is started
    # afresh: CMake would do so itself, dropping the options below, the sanitizer too.
    local cache="$root/$dir/CMakeCache.txt" compiler
    compiler="$(printf '%s\n' "${options[@]}" | sed -n 's/^-DCMAKE_CXX_COMPILER=//p')"
    if [ -f "$cache" ] && ! grep -q -x "CMAKE_CXX_COMPILER:[A-Z]*=$(command -v "${compiler:-c++}")" "$cache"; then
        rm -rf "$cache" "$root/$dir/CMakeFiles"
    fi
    cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
        -DKZ_SANITIZE="$sanitizers" -DKZ_BUILD_BENCHMARKS=OFF "${options[@]}" >/dev/null
    cmake --build "$root/$dir" --parallel "$jobs" --target "$@"
}

# One test more than there are jobs: the instrumented tests left two cores idle a quarter of
# the time (the host tests play in real time and wait for it). The bounds on a change's silence
# and on a held state load apply to the plain build only (tests/host/QuietSwap.h); every other
# wait is for an event. On two busy cores each test run took 75 to 115 s less.
test_jobs=$((jobs + 1))

# As in tools/run-tests.sh: an X server of its own for each running test, and a shared one for
# the few tests that take no server from ctest.
source "$root/tools/xservers.sh"
source "$root/tools/skips.sh"
spec="$(mktemp --suffix=.json)"
start_xservers "$test_jobs" "$spec"

# A process a test leaves behind (a forked child that hangs) would spin on a core for the rest
# of CI: it is named, ended, and fails the run. So does a test skipped unexpectedly (tools/skips.sh).
run_ctest() {
    local dir="$1" labels="$2" status=0 left
    (cd "$root/$dir" && set -o pipefail && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
        ctest -L "$labels" --output-on-failure --parallel "$test_jobs" --timeout 900 --resource-spec-file "$spec" \
        | tee "$root/$dir/ctest.log") || status=$?
    check_skips "$root/$dir/ctest.log" || status=1
    left="$(pgrep -f "$root/$dir/tests/" || true)"
    if [ -n "$left" ]; then
        echo "processes left behind by the tests in $dir:"
        ps -o pid,etime,args -p "$(echo $left | tr ' ' ',')" || true
        kill -9 $left 2>/dev/null || true
        status=1
    fi
    return "$status"
}

started=$SECONDS
echo "== AddressSanitizer and UndefinedBehaviorSanitizer: unit tests and fuzz replays"
# clang, for libFuzzer: the fuzz targets come from this build too.
# A warning in our own files fails this build and the ThreadSanitizer one with
# KZ_WARNINGS_AS_ERRORS=ON (CI), as it fails the GCC build of tools/build.sh.
build build-asan address,undefined -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKZ_BUILD_FUZZERS=ON \
    -DKZ_WARNINGS_AS_ERRORS="${KZ_WARNINGS_AS_ERRORS:-OFF}" -- \
    kz_unit_tests kz_fuzz_state_replay kz_fuzz_preset_file_replay kz_fuzz_state kz_fuzz_preset_file
ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1" \
LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$suppressions/ubsan.supp" \
    run_ctest build-asan "^unit$|^fuzz_replay$"
asan_seconds=$((SECONDS - started))

started=$SECONDS
echo "== ThreadSanitizer: concurrency tests and VST3 host tests"
# clang: with GCC this build took 45 % more compile time and its tests 78 % more CPU time, for
# the same tests and the same kind of checks (GCC's runtime is a copy of clang's). The unit
# tests hold only the sources with concurrency suites, the ones that run here.
build build-tsan thread -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKZ_WARNINGS_AS_ERRORS="${KZ_WARNINGS_AS_ERRORS:-OFF}" -DKZ_CONCURRENCY_TESTS_ONLY=ON -- \
    kz_unit_tests kz_vst3_host
TSAN_OPTIONS="suppressions=$suppressions/tsan.supp:second_deadlock_stack=1:print_suppressions=0" \
    run_ctest build-tsan "^concurrency$|^host$"
tsan_seconds=$((SECONDS - started))

started=$SECONDS
echo "== libFuzzer"
KZ_FUZZ_BUILD="$root/build-asan" "$root/tools/run-fuzz.sh"
fuzz_seconds=$((SECONDS - started))

echo "sanitizers: AddressSanitizer+UndefinedBehaviorSanitizer ${asan_seconds} s, ThreadSanitizer ${tsan_seconds} s, fuzzing ${fuzz_seconds} s"
