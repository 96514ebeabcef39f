#!/usr/bin/env bash
# The main job: installs what is missing, builds the Linux native program and
# runs its batch grab (`vorlatch --grab`), which writes the film strips of the
# bundled demo plug-in into the current directory.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-linux"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)"

exe="$build/bin/vorlatch"
if [ ! -x "$exe" ]; then
    echo "run.sh: built; the vorlatch program is not part of this tree yet, nothing to run"
    exit 0
fi

# The grab needs an X display; start a private Xvfb when there is none.
xvfb_pid=""
display_file=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    if [ -n "$display_file" ]; then rm -f "$display_file"; fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    display_file="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        grep -q '^[0-9][0-9]*$' "$display_file" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^[0-9][0-9]*$' "$display_file" || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$display_file")"
fi

"$exe" --grab "$@"
