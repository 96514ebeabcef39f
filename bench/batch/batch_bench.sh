#!/usr/bin/env bash
# Wall time and peak memory of the batch grab with --jobs 1, 2, 4 and 8, for
# the bundled demo plug-in and one real plug-in, on two cores (taskset).
#
#   bash bench/batch/batch_bench.sh [BUILD_DIR] [CORES]
#
# BUILD_DIR defaults to build-linux (built beforehand, with the demo plug-in
# beside the program); CORES to "0,1". Every run starts its own Xvfb (no
# DISPLAY is handed on). Peak memory is the largest sum of the resident
# sizes of the program and all its workers, sampled every 50 ms. The strips
# of each run are compared with those of the --jobs 1 run.
# Environment: VL_BENCH_PROGRAM (default BUILD_DIR/bin/vorlatch), VL_BENCH_PLUGINS (default: the demo and 3BandEQ-vst.so from
# dpf-plugins-vst), VL_BENCH_JOBS (default "1 2 4 8"), VL_BENCH_ARGS (extra
# options, e.g. "--settle 0").
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-linux}"
cores="${2:-0,1}"
prog="${VL_BENCH_PROGRAM:-$build/bin/vorlatch}"
[ -x "$prog" ] || { echo "no $prog: build first" >&2; exit 1; }
plugins=(${VL_BENCH_PLUGINS:-$build/bin/vorlatch-demo.so /usr/lib/vst/3BandEQ-vst.so})
jobs_list=(${VL_BENCH_JOBS:-1 2 4 8})
extra=(${VL_BENCH_ARGS:-})
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs one grab; prints "seconds peak_MiB".
measure() {
    python3 - "$@" <<'PY'
import os, subprocess, sys, time
args = sys.argv[1:]
env = dict(os.environ)
env.pop("DISPLAY", None)
start = time.monotonic()
p = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def tree_rss(root):
    # Sum of VmRSS over root and all its descendants.
    kids = {}
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open(f"/proc/{d}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            kids.setdefault(ppid, []).append(int(d))
        except (OSError, ValueError, IndexError):
            pass
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        todo += kids.get(pid, [])
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total
peak = 0
while p.poll() is None:
    peak = max(peak, tree_rss(p.pid))
    time.sleep(0.05)
print(f"{time.monotonic() - start:.1f} {peak / 1024:.0f} {p.returncode}")
PY
}

printf '%-28s %5s %9s %8s %9s %s\n' plug-in jobs seconds speed-up peak_MiB files
for plugin in "${plugins[@]}"; do
    name="$(basename "$plugin")"
    base=""
    for j in "${jobs_list[@]}"; do
        out="$work/$name-j$j"
        read -r secs peak rc < <(measure taskset -c "$cores" "$prog" --grab "$plugin" -o "$out" --jobs "$j" -q "${extra[@]}")
        [ -z "$base" ] && base="$secs"
        same="same"
        if [ "$j" != "${jobs_list[0]}" ]; then
            for f in "$work/$name-j${jobs_list[0]}"/*.png; do
                cmp -s "$f" "$out/$(basename "$f")" || { same="differ"; break; }
            done
        else
            same="reference"
        fi
        [ "$rc" = 0 ] || same="$same (exit $rc)"
        printf '%-28s %5s %9s %8s %9s %s\n' "$name" "$j" "$secs" \
            "$(python3 -c "print(f'{$base/$secs:.2f}')")" "$peak" "$same"
    done
done
