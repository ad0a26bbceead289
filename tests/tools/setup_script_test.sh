#!/usr/bin/env bash
# Runs tools/setup.sh as a user who is not root, on a machine where nothing is installed, with
# stand-ins for sudo (which drops the caller's environment, as the real one does), dpkg-query and
# apt-get. Checks that the install runs without questions and names what the generators import.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
log="$work/apt.log"

stub() { printf '#!/bin/sh\n%s\n' "$2" > "$work/bin/$1"; chmod +x "$work/bin/$1"; }
stub id 'echo 1000'
stub dpkg-query 'exit 1'
stub sudo "exec env -i PATH=\"$work/bin:/usr/bin:/bin\" \"\$@\""
stub apt-get "echo \"frontend=\${DEBIAN_FRONTEND:-} \$*\" >> \"$log\""

(cd / && PATH="$work/bin:$PATH" bash "$root/tools/setup.sh")

fail=0
install_line="$(grep ' install ' "$log" || true)"
if [ -z "$install_line" ]; then
    echo "FAIL: setup.sh ran no apt-get install"; exit 1
fi
case "$install_line" in
    frontend=noninteractive*) ;;
    *) echo "FAIL: apt-get install runs without DEBIAN_FRONTEND=noninteractive: $install_line"; fail=1 ;;
esac

# Every third-party module the generators import, with the Debian package that brings it.
declare -A package_of=([PIL]=python3-pil [fontTools]=python3-fonttools [numpy]=python3-numpy)
modules="$(/usr/bin/python3 - "$root/tools" <<'PY'
import ast, pathlib, sys
tools = pathlib.Path(sys.argv[1])
local = {p.stem for p in tools.rglob("*.py")} | {p.name for p in tools.iterdir() if p.is_dir()}
found = set()
for path in tools.rglob("*.py"):
    for node in ast.walk(ast.parse(path.read_text())):
        if isinstance(node, ast.Import):
            found.update(alias.name.split(".")[0] for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.level == 0:
            found.add(node.module.split(".")[0])
print(" ".join(sorted(found - set(sys.stdlib_module_names) - local)))
PY
)"
for module in $modules; do
    package="${package_of[$module]:-}"
    if [ -z "$package" ]; then
        echo "FAIL: generators import $module; add its package here and to tools/setup.sh"; fail=1
    elif ! grep -qw -- "$package" <<< "$install_line"; then
        echo "FAIL: setup.sh does not install $package (for $module)"; fail=1
    fi
done

# The programs the product starts at run time, with the Debian package that brings each.
declare -A package_of_program=([xdg-open]=xdg-utils)
for program in "${!package_of_program[@]}"; do
    grep -q "\"$program\"" "$root/platform/SafeOpener.cpp" || { echo "FAIL: the product no longer starts $program; update this list"; fail=1; }
    grep -qw -- "${package_of_program[$program]}" <<< "$install_line" \
        || { echo "FAIL: setup.sh does not install ${package_of_program[$program]} (for $program)"; fail=1; }
done

[ "$fail" -eq 0 ] && echo "setup.sh: ok"
exit "$fail"
