#!/usr/bin/env bash
# Set-up, build, install the VST3 bundle into ~/.vst3 and start the standalone program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/tools/setup.sh"
"$root/tools/build.sh"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Korvane-Zembrik.vst3"
cp -r "$root/build/KorvaneZembrik_artefacts/Release/VST3/Korvane-Zembrik.vst3" "$HOME/.vst3/"

exec "$root/build/KorvaneZembrik_artefacts/Release/Standalone/Korvane-Zembrik"
