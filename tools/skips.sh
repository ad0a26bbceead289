# Sourced by the test scripts. check_skips LOG reads what ctest printed (ctest reports a test
# that called GTEST_SKIP as "Skipped", see tests/TestProperties.cmake.in) and fails when a test
# was skipped that is not expected to be: a skipped test proves nothing, and a display test that
# skips for want of an X server would otherwise pass unseen.
#
# Expected skips, each with its reason; none in CI (CI=true), where every test must run:
#  - StandaloneHostTest.AStartWithoutAudioDeviceTellsTheUserInTheEditor: a desktop has a sound
#    card, so there is no start without an audio device to see (a CI machine has none).
#  - InstanceActivation.AnotherUsersRequestIsTurnedAway, for a user who is not root: the test
#    becomes another user, which needs root (CI runs as root).
kz_expected_skips() {
    [ "${CI:-}" = true ] && return 0
    echo "StandaloneHostTest.AStartWithoutAudioDeviceTellsTheUserInTheEditor"
    [ "$(id -u)" -eq 0 ] || echo "InstanceActivation.AnotherUsersRequestIsTurnedAway"
}

check_skips() {
    local log="$1" name expected unexpected=() listed
    expected="$(kz_expected_skips)"
    # ctest lists them after "The following tests did not run:" as "<tab> 12 - Suite.Name (Skipped)".
    listed="$(sed -n 's/^[[:space:]]*[0-9][0-9]* - \(.*\) (Skipped)[[:space:]]*$/\1/p' "$log" | sort -u)"
    while IFS= read -r name; do
        [ -n "$name" ] || continue
        if grep -qxF "${name#vst3_host.}" <<<"$expected"; then
            echo "skipped, as expected here: $name"
        else
            unexpected+=("$name")
        fi
    done <<<"$listed"
    if [ ${#unexpected[@]} -gt 0 ]; then
        echo "tests skipped that must run$([ "${CI:-}" = true ] && echo " in CI"):"
        printf '  %s\n' "${unexpected[@]}"
        return 1
    fi
    return 0
}
