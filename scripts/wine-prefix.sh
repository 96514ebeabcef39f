#!/usr/bin/env bash
# Creates the Wine prefix $WINEPREFIX once, set up for unattended test runs:
#  - no window manager decorations ("Managed"="N"): a managed top-level window
#    costs about two seconds each under Xvfb;
#  - no crash dialog: a crashing test would otherwise wait on it forever.
# Does nothing when the prefix is already complete (marker file). Safe to call
# from several processes at once (flock).
set -euo pipefail

: "${WINEPREFIX:?WINEPREFIX must be set}"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

marker="$WINEPREFIX/.vorlatch-ready"
[ -f "$marker" ] && exit 0

mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock -w 300 9
[ -f "$marker" ] && exit 0

# A half-made prefix from an interrupted run is started afresh.
rm -rf "$WINEPREFIX"
# WoW64 prefix: 64-bit and 32-bit programs both run in it.
export WINEARCH=win64
# wineboot may open windows; without an X display it just runs headless.
wine wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wineserver -w
touch "$marker"
