#!/usr/bin/env bash
# On demand (too long for every CI run): grabs a few parameters of real
# plug-ins of each editor family with settling and checks every sampled
# kept frame against the editor's picture after a long quiet wait.
#
#   bash bench/settle/run_settle.sh            # settled grab of the sample
#   NAIVE=1 bash bench/settle/run_settle.sh    # also the slow correct method
#   PLAIN=1 bash bench/settle/run_settle.sh    # also the grab without settling
#   SPARSE=1 bash bench/settle/run_settle.sh   # also the batch's sparse settled sweep
#   ONLY=sparse bash bench/settle/run_settle.sh # only the sparse settled sweep
#   GROUPED=1 bash bench/settle/run_settle.sh  # also the batch's grouped sweeps
#   ONLY=grouped bash bench/settle/run_settle.sh # only the grouped sweeps
#   PICTURES=1 bash bench/settle/run_settle.sh # also the settled grab that compares
#                                              # pictures instead of following the
#                                              # editor's drawing reports
#   VERIFY=40 (kept frames checked per parameter), TRUTH_QUIET=300 (ms)
#   QUICK=1 grabs only the first listed parameter of each plug-in
#
# Installs the plug-in packages when they are missing (needs root or sudo),
# builds settle_check in build-bench-settle (or $VL_BENCH_BUILD), runs on a
# private Xvfb unless DISPLAY is set, and writes the results to
# build-bench-settle/settle-results.txt (one "summary" line per run).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${VL_BENCH_BUILD:-$root/build-bench-settle}"
verify="${VERIFY:-40}"
truth="${TRUTH_QUIET:-300}"

packages="dpf-plugins-vst zam-plugins lsp-plugins-vst iem-plugin-suite-vst dragonfly-reverb-vst amsynth"
missing=""
for p in $packages; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
    sudo_cmd=""
    [ "$(id -u)" = 0 ] || sudo_cmd="sudo"
    $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVL_BUILD_BENCH=ON -DVL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target settle_check

. "$root/scripts/lib.sh"
trap vl_stop_xvfb EXIT
if [ -z "${DISPLAY:-}" ]; then
    vl_start_xvfb
fi

# plug-in file | parameters | family
sample=(
    "/usr/lib/vst/3BandEQ-vst.so|0,1,3|DPF (GL, second idle)"
    "/usr/lib/vst/Nekobi-vst.so|0,2|DPF (animated cat)"
    "/usr/lib/vst/glBars-vst.so|0|DPF (never settles)"
    "/usr/lib/vst/ZamComp-vst.so|0,1|Zam"
    "/usr/lib/vst/ZamVerb-vst.so|0|Zam (slow setParameter)"
    "/usr/lib/vst/lsp-plugins/compressor-mono.so|2,3|LSP (timer redraw)"
    "/usr/lib/vst/lsp-plugins/graph-equalizer-x32-mono.so|10,11,12,13|LSP (graph)"
    "/usr/lib/vst/iem.at/libFdnReverb.so|0,1|IEM (JUCE)"
    "/usr/lib/lxvst/DragonflyRoomReverb-vst.so|1,2|Dragonfly (spectrogram)"
    "/usr/lib/vst/amsynth_vst.so|0,1|amsynth (GTK, paints at once)"
)

out="$build/settle-results.txt"
: >"$out"
run() {
    local file="$1" params="$2" family="$3" mode="$4" reports="${5:-on}"
    echo "== $family: $(basename "$file") params $params, $mode, reports $reports" | tee -a "$out"
    timeout 3600 "$build/bin/settle_check" "$file" --params "$params" --mode "$mode" --reports "$reports" \
        --verify "$verify" --truth-quiet "$truth" 2>/dev/null | tee -a "$out" || echo "   (failed: $?)" | tee -a "$out"
}
for entry in "${sample[@]}"; do
    IFS='|' read -r file params family <<<"$entry"
    if [ ! -f "$file" ]; then
        echo "== $family: $file not installed, skipped" | tee -a "$out"
        continue
    fi
    first="${params%%,*}"
    [ "${QUICK:-0}" = 1 ] && params="$first"
    [ "${ONLY:-}" != sparse ] && [ "${ONLY:-}" != grouped ] && run "$file" "$params" "$family" settled
    [ "${SPARSE:-0}" = 1 ] || [ "${ONLY:-}" = sparse ] && run "$file" "$params" "$family" sparse
    [ "${GROUPED:-0}" = 1 ] || [ "${ONLY:-}" = grouped ] && run "$file" "$params" "$family" grouped
    [ "${PICTURES:-0}" = 1 ] && run "$file" "$params" "$family" settled off
    [ "${PLAIN:-0}" = 1 ] && run "$file" "$first" "$family" plain
    [ "${NAIVE:-0}" = 1 ] && run "$file" "$first" "$family" naive
done
echo
grep '^summary' "$out"
