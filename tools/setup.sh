#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing need (the program opens
# web links and folders through xdg-open; the standalone program's tests run a JACK server, read
# its window with the X utilities and meet it under a window manager, openbox), and what the
# asset generators under tools/ need. With --sanitizers also what the sanitizer builds and
# the fuzzers need (tools/run-sanitizers.sh, tools/run-fuzz.sh): GCC brings its own
# sanitizers; libFuzzer comes with clang's runtime, and llvm's symbolizer names the frames
# of clang's reports.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source libjack-jackd2-dev libconcurrentqueue-dev libspdlog-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    jackd2 xdg-utils x11-utils libpng-dev libxtst-dev openbox
    fonts-inter python3 python3-pil python3-fonttools python3-numpy
)

for option in "$@"; do
    case "$option" in
        --sanitizers) packages+=(clang libclang-rt-14-dev llvm) ;;
        *) echo "setup.sh: unknown option $option" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    # Through env: sudo drops the caller's environment, and a package asking a question would wait for an answer.
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
