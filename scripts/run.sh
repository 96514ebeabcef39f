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

# vorlatch starts its own Xvfb when there is no display. Without arguments it
# grabs the bundled demo plug-in into the current folder, four parameters at
# a time (the files are the same as with one job).
if [ $# -eq 0 ]; then
    set -- --jobs 4
fi
exec "$exe" --grab "$@"
