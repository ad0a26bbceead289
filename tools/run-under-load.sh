#!/usr/bin/env bash
# Runs tests on a few cores with busy loops beside them on the same cores, again and again, as a
# small busy CI machine runs them: a wait that holds only on an idle machine fails here.
#
# Usage: tools/run-under-load.sh [options] [-- arguments for ctest or the test binary]
#   --cores LIST   the cores the tests, their X servers and the busy loops share (taskset's
#                  list, default 0,1)
#   --busy N       busy loops beside the tests (default 2)
#   --runs N       times to run (default 5)
#   --build DIR    the build folder (default build; build-tsan for the ThreadSanitizer build)
#   --binary NAME  runs that test binary of the build folder directly (kz_unit_tests or
#                  kz_vst3_host) with the arguments after "--", on an X server of its own and
#                  in a fresh HOME; without it, ctest runs in the build folder with them
# Examples:
#   tools/run-under-load.sh --cores 6,7 --runs 5
#   tools/run-under-load.sh --cores 6,7 --build build-tsan --runs 3 -- -L '^concurrency$|^host$'
#   tools/run-under-load.sh --cores 6,7 --runs 1 --binary kz_unit_tests -- \
#       --gtest_filter='FftAnalyser.*' --gtest_repeat=100
# Prints each run's result and time, then the totals; fails when any run failed or skipped a
# test it should not have (tools/skips.sh). Build first (tools/build.sh); the sanitizer builds'
# options (TSAN_OPTIONS and the like) are taken from the environment.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

cores="0,1" busy=2 runs=5 build="build" binary=""
while [ $# -gt 0 ]; do
    case "$1" in
        --cores) cores="$2"; shift 2 ;;
        --busy) busy="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        --build) build="$2"; shift 2 ;;
        --binary) binary="$2"; shift 2 ;;
        --) shift; break ;;
        *) echo "unknown option $1 (see the usage at the top of $0)" >&2; exit 2 ;;
    esac
done
case "$build" in /*) ;; *) build="$root/$build" ;; esac
[ -d "$build" ] || { echo "no build folder $build" >&2; exit 2; }

# This shell and all it starts (busy loops, X servers, ctest, the tests) stay on these cores.
taskset -cp "$cores" $$ >/dev/null
jobs="$(taskset -c "$cores" nproc)"

source "$root/tools/xservers.sh"
source "$root/tools/skips.sh"
work="$(mktemp -d /tmp/kz_load.XXXXXX)"
loops=()
finish() {
    [ ${#loops[@]} -eq 0 ] || kill "${loops[@]}" 2>/dev/null || true
    stop_xservers
    rm -rf "$work"
}
start_xservers "$jobs" "$work/xservers.json"
trap finish EXIT

for _ in $(seq 1 "$busy"); do
    bash -c 'while :; do :; done' &
    loops+=($!)
done

passed=0 failed=0 total_started=$SECONDS
for run in $(seq 1 "$runs"); do
    started=$SECONDS status=0
    log="$work/run$run.log"
    if [ -n "$binary" ]; then
        # An X server of the set, a fresh home, the failure patterns ctest would apply.
        home="$work/home$run"
        mkdir -p "$home/.config" "$home/Documents"
        display="$(sed -n 's/.*"id": "\([0-9]*\)".*/\1/p' <<<"$(tr '{' '\n' <"$work/xservers.json")" | head -n1)"
        (cd "$build" && DISPLAY=":$display" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DOCUMENTS_DIR="$home/Documents" \
            "$build/tests/$binary" "$@") >"$log" 2>&1 || status=$?
        if grep -a -q -E "JUCE Assertion failure|Leaked objects detected|WARNING: ThreadSanitizer|ERROR: AddressSanitizer|runtime error:" "$log"; then
            status=1
        fi
        grep -a -q "\[  SKIPPED \]" "$log" && { echo "run $run skipped tests:"; grep -a "\[  SKIPPED \]" "$log" | sort -u; status=1; }
        summary="$(grep -a -E "^\[  (PASSED|FAILED)  \]" "$log" | sort | uniq -c | tr -s ' ' | tr '\n' ';')"
    else
        (cd "$build" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
            ctest --output-on-failure --parallel "$jobs" --timeout 900 --resource-spec-file "$work/xservers.json" "$@") \
            >"$log" 2>&1 || status=$?
        check_skips "$log" >>"$log" || status=1
        summary="$(grep -a -E "tests passed|tests failed" "$log" | tail -n1)"
    fi

    if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
        echo "run $run: passed in $((SECONDS - started)) s ($summary)"
    else
        failed=$((failed + 1))
        echo "run $run: FAILED in $((SECONDS - started)) s ($summary); its output:"
        grep -a -E "Failure|FAILED|\*\*\*|Expected|Which is|actual|SKIPPED|must run|ThreadSanitizer|Assertion" "$log" | head -n 60 || true
        cp "$log" "$build/load-run$run.log" && echo "(whole output: $build/load-run$run.log)"
    fi
done

echo "under load ($busy busy loops on cores $cores): $runs runs, $passed passed, $failed failed, $((SECONDS - total_started)) s"
[ "$failed" -eq 0 ]
