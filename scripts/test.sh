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

# shellcheck source=lib.sh
. "$root/scripts/lib.sh"

# ---- Shared services: one Xvfb, one Wine server --------------------------
export WINEPREFIX="$root/build-wine/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

cleanup() { vl_stop_wineserver; vl_stop_xvfb; }
trap cleanup EXIT
trap 'exit 130' INT TERM

vl_start_xvfb || exit 1
echo "Xvfb on DISPLAY=$DISPLAY (pid $VL_XVFB_PID)"

# ---- Presets -------------------------------------------------------------
# The four builds are the configure, build and test presets of
# CMakePresets.json (one build-<target>/ folder each). The asan test preset
# carries the sanitizer settings: failures are fatal; leak checking stays on
# for our code, and leaks that X11, fontconfig, Mesa, GLib and Qt keep for
# the life of the process are suppressed (scripts/lsan.supp);
# strict_string_checks stays off, since Qt's keyboard set-up (libxkbcommon)
# reads unterminated strings by design. Third-party plug-ins are not ours to
# sanitize (they leak, and their modules cannot be named in a suppression once
# loaded), so the tests that load the real Debian plug-ins run in the plain
# Linux build only. The Windows test presets give a failed test program one
# more run: under load Wine now and then fails to end a program whose tests
# have all passed (its first failure stays in the log).

# ---- Build and test one target -------------------------------------------
declare -A status passed failed seconds

run_target() {
    local t="$1" dir="$root/build-$1" t0=$SECONDS
    passed[$t]=0; failed[$t]=0
    case "$t" in
        linux|asan|win32|win64) ;;
        *) echo "unknown target $t"; status[$t]="unknown target"; return ;;
    esac

    log "$t: configure"
    if ! (cd "$root" && cmake --preset "$t" -DVL_TEST_TIMEOUT="$timeout"); then
        status[$t]="configure FAILED"; seconds[$t]=$((SECONDS - t0)); return
    fi
    log "$t: build"
    local built=1
    # -k 0: build everything that can be built, so one broken unit does not
    # hide the results of the others.
    (cd "$root" && cmake --build --preset "$t" --parallel "$jobs" -- -k 0) || built=0

    if [[ "$t" == win* ]] && [ "$VL_WINE_STARTED" = 0 ]; then
        log "wine: prefix $WINEPREFIX"
        if ! vl_start_wineserver; then
            status[$t]="Wine FAILED to start"; seconds[$t]=$((SECONDS - t0)); return
        fi
    fi

    log "$t: test"
    local out="$dir/ctest-summary.log"
    (cd "$root" && ctest --preset "$t" -j "$jobs" --timeout "$timeout") 2>&1 | tee "$out"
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
