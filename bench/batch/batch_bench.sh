#!/usr/bin/env bash
# Wall time, seconds per parameter and peak memory of the batch grab with
# --jobs 1 and 4, for the bundled demo plug-in, one real plug-in and the
# bench's graph plug-in, on two cores (taskset), each next to the plain
# sweep (--settle 0) of the same plug-in and jobs in the same run.
#
#   bash bench/batch/batch_bench.sh [BUILD_DIR] [CORES]
#
# BUILD_DIR defaults to build-linux (built beforehand, with the demo and the
# graph plug-in beside the program); CORES to "0,1". Every run starts its
# own Xvfb (no DISPLAY is handed on). Peak memory: the largest sum of the
# resident sizes of the program, its workers and its Xvfb, and the largest
# single worker, sampled every 50 ms. The strips of each run are compared
# with those of the first jobs count's run.
# Environment: VL_BENCH_PROGRAM (default BUILD_DIR/bin/vorlatch),
# VL_BENCH_PLUGINS (default: the demo, 3BandEQ-vst.so from dpf-plugins-vst
# and vorlatch-graph.so), VL_BENCH_JOBS (default "1 4"), VL_BENCH_ARGS
# (extra options, e.g. "--params 10-13"), VL_BENCH_PLAIN=0 (no plain runs).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-linux}"
cores="${2:-0,1}"
prog="${VL_BENCH_PROGRAM:-$build/bin/vorlatch}"
[ -x "$prog" ] || { echo "no $prog: build first" >&2; exit 1; }
plugins=(${VL_BENCH_PLUGINS:-$build/bin/vorlatch-demo.so /usr/lib/vst/3BandEQ-vst.so $build/bin/vorlatch-graph.so})
jobs_list=(${VL_BENCH_JOBS:-1 4})
plain="${VL_BENCH_PLAIN:-1}"
extra=(${VL_BENCH_ARGS:-})
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs one grab; prints "seconds tree_peak_MiB worker_peak_MiB exit parameters"
# (parameters: strips plus parameters without a control, from the summary).
measure() {
    python3 - "$@" <<'PY'
import os, re, subprocess, sys, tempfile, time
args = sys.argv[1:]
env = dict(os.environ)
env.pop("DISPLAY", None)
err = tempfile.TemporaryFile()
start = time.monotonic()
p = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=err)
def tree_rss(root):
    # Sum of VmRSS over root and all its descendants, and the largest
    # descendant that is not the X server.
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
    total, largest, todo = 0, 0, [root]
    while todo:
        pid = todo.pop()
        todo += kids.get(pid, [])
        try:
            with open(f"/proc/{pid}/comm") as f:
                comm = f.read().strip()
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        kb = int(line.split()[1])
                        total += kb
                        if pid != root and not comm.startswith("Xvfb"):
                            largest = max(largest, kb)
        except OSError:
            pass
    return total, largest
peak = worker = 0
while p.poll() is None:
    t, w = tree_rss(p.pid)
    peak, worker = max(peak, t), max(worker, w)
    time.sleep(0.05)
secs = time.monotonic() - start
err.seek(0)
text = err.read().decode(errors="replace")
params = 0
for m in re.finditer(r"(\d+) strips?, (\d+) parameters? without", text):
    params = int(m.group(1)) + int(m.group(2))
print(f"{secs:.1f} {peak / 1024:.0f} {worker / 1024:.0f} {p.returncode} {params}")
PY
}

per() { python3 -c "import sys; s, n = float(sys.argv[1]), int(sys.argv[2]); print(f'{s / n:.2f}' if n else '-')" "$1" "$2"; }

printf '%-28s %4s %8s %7s %7s %7s %7s %9s %9s %s\n' plug-in jobs seconds params s/param plain_s p/param \
    peak_MiB worker_MiB files
for plugin in "${plugins[@]}"; do
    name="$(basename "$plugin")"
    first=""
    for j in "${jobs_list[@]}"; do
        out="$work/$name-j$j"
        read -r secs peak worker rc params < <(measure taskset -c "$cores" "$prog" --grab "$plugin" -o "$out" --jobs "$j" "${extra[@]}")
        psecs="-" pper="-"
        if [ "$plain" = 1 ]; then
            read -r psecs _ _ _ pparams < <(measure taskset -c "$cores" "$prog" --grab "$plugin" -o "$out-plain" --jobs "$j" --settle 0 "${extra[@]}")
            pper="$(per "$psecs" "$pparams")"
        fi
        same="same"
        if [ -z "$first" ]; then
            first="$j"
            same="reference"
        else
            for f in "$work/$name-j$first"/*.png; do
                cmp -s "$f" "$out/$(basename "$f")" || { same="differ"; break; }
            done
        fi
        [ "$rc" = 0 ] || same="$same (exit $rc)"
        printf '%-28s %4s %8s %7s %7s %7s %7s %9s %9s %s\n' "$name" "$j" "$secs" "$params" "$(per "$secs" "$params")" \
            "$psecs" "$pper" "$peak" "$worker" "$same"
    done
done
