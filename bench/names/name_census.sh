#!/bin/bash
# Runs name_census over every plug-in file below the folders given (default:
# Debian's /usr/lib/vst and /usr/lib/lxvst) and sums up how many plug-ins
# with parameters have names by the old and by the new readers.
#   bash bench/names/name_census.sh BUILD_DIR [FOLDER...]
set -u
build="${1:?build folder, e.g. build-linux}"
shift
[ $# -gt 0 ] || set -- /usr/lib/vst /usr/lib/lxvst
census="$build/bin/name_census"
out="$(mktemp)"
find "$@" -name '*.so' -type f | sort | while read -r p; do
    timeout 60 "$census" "$p" 2>/dev/null | tail -n1 || true
done > "$out"
awk -F'\t' '
    NF == 11 {
        loaded++
        if ($2 > 0) {
            withParams++
            oldAll += ($3 == $2); newAll += ($6 == $2)
            oldAny += ($3 > 0);   newAny += ($6 > 0)
            params += $2; oldNames += $3; newNames += $6
            oldDisp += $5; newDisp += $8
        }
        vOld += $9; vNew += $10; eff += $11
    }
    NF != 11 { failed++ }
    END {
        printf "plug-ins loaded: %d (not loaded: %d)\n", loaded, failed
        printf "with parameters: %d, %d parameters\n", withParams, params
        printf "plug-ins with every parameter named: old readers %d, new readers %d\n", oldAll, newAll
        printf "plug-ins with any parameter named:   old readers %d, new readers %d\n", oldAny, newAny
        printf "parameter names:    old %d, new %d of %d\n", oldNames, newNames, params
        printf "display texts:      old %d, new %d of %d\n", oldDisp, newDisp, params
        printf "vendor strings:     old %d, new %d; effect names (new reader) %d of %d\n", vOld, vNew, eff, loaded
    }' "$out"
echo "per plug-in lines: $out"
