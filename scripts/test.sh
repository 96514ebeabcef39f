#!/usr/bin/env bash
# The project's test command: installs what is missing, builds the four
# targets and runs every test of each.
#
#   linux   native build (RelWithDebInfo, Qt backend)      build-linux/
#   asan    native build with ASan + UBSan                  build-asan/
#   win32   Windows i686 (mingw-w64 -posix), under Wine     build-win32/
#   win64   Windows x86_64 (mingw-w64 -posix), under Wine   build-win64/
#
# One Xvfb serves all test runs (DISPLAY is exported); the Windows tests share
# one Wine prefix (build-wine/prefix) and one long-lived wineserver. Both are
# ended on exit. Exits non-zero when any configure, build or test fails.
#
# Environment (all optional):
#   VL_TARGETS   targets to build and test, default "linux asan win32 win64"
#   VL_JOBS      parallel build and test jobs, default nproc
#   VL_TEST_TIMEOUT  seconds one test program may run, default 300
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
targets=(${VL_TARGETS:-linux asan win32 win64})
jobs="${VL_JOBS:-$(nproc)}"
timeout="${VL_TEST_TIMEOUT:-300}"
start_all=$SECONDS

log() { printf '\n==== %s\n' "$*"; }

bash "$root/scripts/setup.sh" || { echo "setup.sh failed" >&2; exit 1; }

# ---- Shared services: one Xvfb, one Wine server --------------------------
xvfb_pid=""
wine_started=0
export WINEPREFIX="$root/build-wine/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

cleanup() {
    if [ "$wine_started" = 1 ]; then wineserver -k 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -f "${display_file:-}"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_xvfb() {
    display_file="$(mktemp)"
    # Xvfb picks a free display itself and writes its number to fd 3.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    local i
    for i in $(seq 1 100); do
        if grep -q '^[0-9][0-9]*$' "$display_file" 2>/dev/null; then
            export DISPLAY=":$(head -n1 "$display_file")"
            echo "Xvfb on DISPLAY=$DISPLAY (pid $xvfb_pid)"
            return 0
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "Xvfb did not start" >&2
    return 1
}

start_wine() {
    "$root/scripts/wine-prefix.sh" || return 1
    # A persistent server plus one warm-up run of each bitness; without them
    # every test program pays Wine's start-up (about 2.7 s) again.
    wineserver -p || return 1
    wine_started=1
    wine cmd /c exit 0 >/dev/null 2>&1 || return 1
    wine 'C:\windows\syswow64\cmd.exe' /c exit 0 >/dev/null 2>&1 || return 1
}

start_xvfb || exit 1

# ---- Sanitizer settings for the asan target ------------------------------
# Failures are fatal. Leak checking stays on for our code; leaks that X11,
# fontconfig, Mesa, GLib and Qt keep for the life of the process are
# suppressed (scripts/lsan.supp). strict_string_checks stays off: Qt's
# keyboard set-up (libxkbcommon) reads unterminated strings by design.
# Third-party plug-ins are not ours to sanitize (they leak, and their modules
# cannot be named in a suppression once loaded), so the tests that load the
# real Debian plug-ins run in the plain Linux build only.
asan_env=(
    "ASAN_OPTIONS=abort_on_error=1:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    "LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0"
    "GTEST_FILTER=-*RealPlugIn*"
)

# ---- Build and test one target -------------------------------------------
declare -A status passed failed seconds

run_target() {
    local t="$1" dir="$root/build-$1" t0=$SECONDS
    local cfg=(-G Ninja -DVL_TEST_TIMEOUT="$timeout")
    local env=()
    case "$t" in
        linux) cfg+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_BUILD_BENCH=ON) ;;
        asan)  cfg+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_SANITIZE=ON); env=("${asan_env[@]}") ;;
        # Each Windows target also tries the other one's fixture plug-in, a
        # library of the wrong pointer width (skipped until that exists).
        win32) cfg+=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
                     -DVL_OTHER_BITNESS_FIXTURE="Z:$root/build-win64/bin/fixture_plugin.dll") ;;
        win64) cfg+=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake"
                     -DVL_OTHER_BITNESS_FIXTURE="Z:$root/build-win32/bin/fixture_plugin.dll") ;;
        *) echo "unknown target $t"; status[$t]="unknown target"; return ;;
    esac
    passed[$t]=0; failed[$t]=0

    log "$t: configure"
    if ! cmake -S "$root" -B "$dir" "${cfg[@]}"; then
        status[$t]="configure FAILED"; seconds[$t]=$((SECONDS - t0)); return
    fi
    log "$t: build"
    local built=1
    # -k 0: build everything that can be built, so one broken unit does not
    # hide the results of the others.
    cmake --build "$dir" --parallel "$jobs" -- -k 0 || built=0

    if [[ "$t" == win* ]] && [ "$wine_started" = 0 ]; then
        log "wine: prefix $WINEPREFIX"
        if ! start_wine; then
            status[$t]="Wine FAILED to start"; seconds[$t]=$((SECONDS - t0)); return
        fi
    fi

    log "$t: test"
    local out="$dir/ctest-summary.log" retry=()
    # Under load Wine now and then fails to end a test program whose tests
    # have all passed (it then sits until the time-out); a failed Windows
    # test program gets one more run. Its first failure stays in the log.
    if [[ "$t" == win* ]]; then retry=(--repeat until-pass:2); fi
    (cd "$dir" && env "${env[@]}" ctest --output-on-failure --no-tests=error \
        -j "$jobs" --timeout "$timeout" "${retry[@]}") 2>&1 | tee "$out"
    local rc=${PIPESTATUS[0]}
    local line
    line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$out" | tail -n1)"
    if [ -n "$line" ]; then
        local total nfail
        total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")"
        nfail="$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")"
        passed[$t]=$((total - nfail)); failed[$t]=$nfail
    fi
    if [ "$built" = 0 ]; then status[$t]="build FAILED"
    elif [ "$rc" != 0 ]; then status[$t]="tests FAILED"
    else status[$t]="ok"
    fi
    seconds[$t]=$((SECONDS - t0))
}

for t in "${targets[@]}"; do run_target "$t"; done

# ---- Summary --------------------------------------------------------------
log "summary (jobs=$jobs, $((SECONDS - start_all)) s in all)"
rc=0; sum_pass=0; sum_fail=0
for t in "${targets[@]}"; do
    printf '  %-6s %-22s %4s passed %4s failed %5s s\n' "$t" "${status[$t]}" \
        "${passed[$t]:-0}" "${failed[$t]:-0}" "${seconds[$t]:-0}"
    [ "${status[$t]}" = ok ] || rc=1
    sum_pass=$((sum_pass + ${passed[$t]:-0})); sum_fail=$((sum_fail + ${failed[$t]:-0}))
done
[ "$rc" = 0 ] && [ "$sum_pass" = 0 ] && { echo "no test ran"; rc=1; }
echo "total: $sum_pass passed, $sum_fail failed"
exit $rc
