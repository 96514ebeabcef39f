#!/usr/bin/env bash
# Makes the packages and tests what they ship:
#
#   dist/vorlatch_VERSION_amd64.deb     Debian 12 (build-linux/)
#   dist/vorlatch-VERSION-win32.zip     Windows i686 (build-win32/)
#   dist/vorlatch-VERSION-win64.zip     Windows x86_64 (build-win64/)
#
# Each build folder is configured with its preset when it has not been yet
# and only the shipped targets are built, so after scripts/test.sh this
# reuses its builds. Then the .deb is unpacked into a staging folder
# (dpkg-deb -x) and its program run there (--version, and --grab of its own
# demo plug-in without a display, so it starts its own Xvfb); its declared
# dependencies are checked against what its binaries link (ldd, dpkg -S);
# each zip is unpacked, its files and the DLLs its programs import checked,
# and its vorlatch.exe --grab run under Wine on its demo DLL.
#
# Ends with "packages: N passed, N failed"; exits non-zero on any failure.
# Environment: VL_JOBS (parallel build jobs, default nproc).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${VL_JOBS:-$(nproc)}"
dist="$root/dist"
work="$(mktemp -d)"

bash "$root/scripts/setup.sh" || { echo "setup.sh failed" >&2; exit 1; }
# shellcheck source=lib.sh
. "$root/scripts/lib.sh"

export WINEPREFIX="${WINEPREFIX:-$root/build-wine/prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { vl_stop_wineserver; vl_stop_xvfb; rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

passed=0; failed=0
ok() { echo "ok      $1"; passed=$((passed + 1)); }
bad() { echo "FAILED  $1: $2"; failed=$((failed + 1)); }
version="$(sed -nE 's/^project\(Vorlatch VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")"

# ---- Build the packages ----------------------------------------------------
rm -rf "$dist"; mkdir -p "$dist"
for t in linux win32 win64; do
    printf '\n==== %s: package\n' "$t"
    dir="$root/build-$t"
    targets=(vorlatch vorlatch-demo)
    [ "$t" = linux ] && targets+=(vorlatch_man)
    if { [ -f "$dir/CMakeCache.txt" ] || (cd "$root" && cmake --preset "$t" >/dev/null); } &&
        (cd "$root" && cmake --build --preset "$t" --parallel "$jobs" --target "${targets[@]}") &&
        rm -rf "$dir/packages" && (cd "$dir" && cpack >/dev/null); then
        cp "$dir"/packages/*.deb "$dir"/packages/*.zip "$dist"/ 2>/dev/null
        ok "$t package built"
    else
        bad "$t package" "the build or cpack failed"
    fi
done
ls -l "$dist"

# ---- The .deb ----------------------------------------------------------------
deb="$dist/vorlatch_${version}_amd64.deb"
stage="$work/deb"
if [ -f "$deb" ] && dpkg-deb -x "$deb" "$stage"; then
    expected="./usr/bin/vorlatch
./usr/lib/vorlatch/vorlatch-demo.so
./usr/share/doc/vorlatch/LICENSE
./usr/share/doc/vorlatch/README.md
./usr/share/doc/vorlatch/copyright
./usr/share/man/man1/vorlatch.1"
    files="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"
    [ "$files" = "$expected" ] && ok "deb holds its files" || bad "deb files" "$(echo $files)"

    out="$(env -u DISPLAY "$stage/usr/bin/vorlatch" --version 2>&1)"; rc=$?
    [ $rc = 0 ] && [[ "$out" == "vorlatch $version"* ]] && ok "deb: vorlatch --version ($out)" ||
        bad "deb --version" "exit $rc: $out"

    # No display: the program starts its own Xvfb, as a fresh machine would.
    mkdir -p "$work/deb-out"
    out="$(cd "$work/deb-out" && env -u DISPLAY "$stage/usr/bin/vorlatch" --grab --params 0-1 --json --settle 0 -o . 2>&1)"; rc=$?
    index="$work/deb-out/vorlatch-demo.index.json"
    if [ $rc = 0 ] && [ -s "$work/deb-out/vorlatch-demo0.png" ] && [ -s "$work/deb-out/vorlatch-demo1.png" ] &&
        grep -qF "\"plugin\": \"$stage/usr/lib/vorlatch/vorlatch-demo.so\"" "$index" &&
        grep -qF "\"version\": \"$version" "$work/deb-out/index.json"; then
        ok "deb: vorlatch --grab of its lib/vorlatch demo plug-in"
    else
        bad "deb --grab" "exit $rc: $out $(cat "$index" 2>/dev/null | head -3)"
    fi

    # Every library the binaries link (their NEEDED entries, found where ldd
    # finds them) comes from a package the .deb depends on.
    depends="$(dpkg-deb -f "$deb" Depends)"
    names=" $(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*//; s/ //g' | tr '\n' ' ') "
    missing=""
    for elf in "$stage/usr/bin/vorlatch" "$stage"/usr/lib/vorlatch/*.so; do
        for lib in $(objdump -p "$elf" | awk '$1 == "NEEDED" {print $2}'); do
            # "libX.so.N => /path (addr)", or the loader itself: "/path/ld-linux... (addr)".
            path="$(ldd "$elf" | awk -v l="$lib" '$1 == l && $3 ~ /^\// {print $3; exit}
                                                  $1 ~ /^\// && substr($1, length($1) - length(l) + 1) == l {print $1; exit}')"
            pkg="$( [ -n "$path" ] && dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n1 | cut -d: -f1)"
            [ -z "$pkg" ] && [ -n "$path" ] && pkg="$(dpkg -S "$path" 2>/dev/null | head -n1 | cut -d: -f1)"
            if [ -z "$pkg" ]; then missing+=" $lib(not found)"
            elif [[ "$names" != *" $pkg "* ]]; then missing+=" $pkg($lib)"
            fi
        done
    done
    # Qt's X11 platform plug-in is loaded, not linked: its package must be there too.
    qxcb="$(dpkg -S '*/qt6/plugins/platforms/libqxcb.so' 2>/dev/null | head -n1 | cut -d: -f1)"
    [[ "$names" == *" $qxcb "* ]] || missing+=" $qxcb(libqxcb.so)"
    [ -z "$missing" ] && ok "deb: Depends covers every linked library ($depends)" ||
        bad "deb Depends" "not declared:$missing"
    [ "$(dpkg-deb -f "$deb" Recommends)" = xvfb ] && ok "deb: Recommends xvfb" ||
        bad "deb Recommends" "$(dpkg-deb -f "$deb" Recommends)"
else
    bad "deb" "$deb missing or not unpacked"
fi

# ---- The zips ------------------------------------------------------------------
if [ -z "${DISPLAY:-}" ]; then vl_start_xvfb || bad "Xvfb" "did not start"; fi
wine_ready=0
if vl_start_wineserver; then wine_ready=1; else bad "wine" "did not start"; fi
for t in win32 win64; do
    zip="$dist/vorlatch-$version-$t.zip"
    top="$work/$t/vorlatch-$version-$t"
    if ! [ -f "$zip" ] || ! (mkdir -p "$work/$t" && cd "$work/$t" && cmake -E tar xf "$zip"); then
        bad "$t zip" "$zip missing or not unpacked"; continue
    fi
    files="$(cd "$top" && find . -type f | sort | tr '\n' ' ')"
    [ "$files" = "./LICENSE ./README.md ./vorlatch-demo.dll ./vorlatch.exe " ] && ok "$t zip holds its files" ||
        bad "$t zip files" "$files"

    # Static programs: nothing but DLLs of Windows itself.
    objdump="$([ $t = win32 ] && echo i686 || echo x86_64)-w64-mingw32-objdump"
    foreign="$("$objdump" -p "$top/vorlatch.exe" "$top/vorlatch-demo.dll" | awk '/DLL Name:/ {print tolower($3)}' |
        grep -vxE 'kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|msvcrt.dll|shell32.dll|ole32.dll|comdlg32.dll|comctl32.dll|shlwapi.dll|ws2_32.dll|api-ms-win-crt-[a-z0-9-]+\.dll' |
        sort -u | tr '\n' ' ')"
    [ -z "$foreign" ] && ok "$t zip: only system DLLs imported" || bad "$t imports" "$foreign"

    if [ $wine_ready = 1 ]; then
        out="$(cd "$top" && wine ./vorlatch.exe --grab --params 0-1 --json --settle 0 -o out 2>&1)"; rc=$?
        if [ $rc = 0 ] && [ -s "$top/out/vorlatch-demo0.png" ] && [ -s "$top/out/vorlatch-demo1.png" ] &&
            grep -qF "vorlatch-demo.dll" "$top/out/vorlatch-demo.index.json"; then
            ok "$t zip: vorlatch.exe --grab of its demo DLL under Wine"
        else
            bad "$t --grab" "exit $rc: $out"
        fi
    fi
done

# ---- deploy/: examples, checked for syntax only ------------------------------------
for f in "$root"/deploy/slurm/*.sh; do
    bash -n "$f" && grep -q '^#SBATCH --array=' "$f" && grep -q -- '--shard auto ' "$f" &&
        ok "deploy: $(basename "$f") parses" || bad "deploy $f" "bash -n or its #SBATCH lines"
done
for f in "$root"/deploy/kubernetes/*.yaml; do
    if ! command -v python3 >/dev/null; then
        grep -q '^apiVersion: batch/v1' "$f" && grep -q '^kind: Job' "$f" &&
            ok "deploy: $(basename "$f") looks like a Job (no python3)" || bad "deploy $f" "not a batch/v1 Job"
        continue
    fi
    if out="$(python3 - "$f" 2>&1 <<'PY'
import sys
try:
    import yaml
except ImportError:
    # No YAML module: a light check of what the manifest must say.
    text = open(sys.argv[1]).read()
    assert "apiVersion: batch/v1" in text and "kind: Job" in text, "not a batch/v1 Job"
    sys.exit(0)
docs = [d for d in yaml.safe_load_all(open(sys.argv[1])) if d]
assert docs and all(d["apiVersion"] == "batch/v1" and d["kind"] == "Job" for d in docs), "not a batch/v1 Job"
for d in docs:
    spec = d["spec"]
    pod = spec["template"]["spec"]
    assert pod["restartPolicy"] in ("Never", "OnFailure")
    args = " ".join(pod["containers"][0]["args"])
    if spec.get("completionMode") == "Indexed":
        n = spec["completions"]
        assert f"--shard auto/{n} " in args, f"--shard auto/N must match completions {n}"
PY
)"; then ok "deploy: $(basename "$f") parses"; else bad "deploy $f" "$out"; fi
done
cf="$root/deploy/Containerfile"
head_from="$(grep -m1 '^FROM ' "$cf")"
[[ "$head_from" == "FROM debian:12"* ]] && grep -q 'dist/vorlatch_\*_amd64.deb' "$cf" &&
    ls "$dist"/vorlatch_*_amd64.deb >/dev/null 2>&1 && ok "deploy: Containerfile takes Debian 12 and our .deb" ||
    bad "deploy Containerfile" "$head_from"

echo
echo "packages: $passed passed, $failed failed"
[ "$failed" = 0 ]
