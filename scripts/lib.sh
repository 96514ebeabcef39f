# Shell pieces the project's scripts share; source it, do not run it.
#
#   vl_start_xvfb         starts a private Xvfb on a free display (-displayfd),
#                         exports DISPLAY and sets VL_XVFB_PID; 1 on failure
#   vl_stop_xvfb          ends that Xvfb (safe to call when none was started)
#   vl_start_wineserver   makes the prefix in WINEPREFIX if missing, starts a
#                         persistent wineserver and warms up both bitnesses;
#                         sets VL_WINE_STARTED=1
#   vl_stop_wineserver    ends that wineserver
#   vl_root               the checkout's top folder

vl_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VL_XVFB_PID=""
VL_WINE_STARTED=0

vl_start_xvfb() {
    local display_file i
    display_file="$(mktemp)"
    # Xvfb picks a free display itself and writes its number to fd 3.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    VL_XVFB_PID=$!
    for i in $(seq 1 100); do
        if grep -q '^[0-9][0-9]*$' "$display_file" 2>/dev/null; then
            export DISPLAY=":$(head -n1 "$display_file")"
            rm -f "$display_file"
            return 0
        fi
        kill -0 "$VL_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$display_file"
    echo "Xvfb did not start" >&2
    VL_XVFB_PID=""
    return 1
}

vl_stop_xvfb() {
    if [ -n "$VL_XVFB_PID" ]; then
        kill "$VL_XVFB_PID" 2>/dev/null || true
        wait "$VL_XVFB_PID" 2>/dev/null || true
        VL_XVFB_PID=""
    fi
}

vl_start_wineserver() {
    export WINEDEBUG="${WINEDEBUG:--all}"
    export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
    "$vl_root/scripts/wine-prefix.sh" || return 1
    # A persistent server plus one warm-up run of each bitness; without them
    # every program pays Wine's start-up (about 2.7 s) again.
    wineserver -p || return 1
    VL_WINE_STARTED=1
    wine cmd /c exit 0 >/dev/null 2>&1 || return 1
    wine 'C:\windows\syswow64\cmd.exe' /c exit 0 >/dev/null 2>&1 || return 1
}

vl_stop_wineserver() {
    if [ "$VL_WINE_STARTED" = 1 ]; then
        wineserver -k 2>/dev/null || true
        VL_WINE_STARTED=0
    fi
}
