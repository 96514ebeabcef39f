#!/usr/bin/env bash
# A catalogue of previews on a Slurm cluster: one array task per shard, each
# grabbing its share of the plug-ins into its own folder, then one job that
# merges the shards' folders once every task has ended well.
#
#   PLUGINS=/shared/vst OUT=/shared/catalogue sbatch deploy/slurm/vorlatch-array.sh
#   # when it has run:
#   sbatch --dependency=afterok:<array job id> --wrap \
#       'vorlatch --merge /shared/catalogue/all /shared/catalogue/shard-*'
#
# The nodes need the vorlatch package (or the container, see
# deploy/Containerfile); without a display it starts its own Xvfb. The task
# count below is N: change --array to 0-(N-1) for N shards. Plug-ins whose
# strips would share names always fall into one shard.
#SBATCH --job-name=vorlatch
#SBATCH --array=0-7
#SBATCH --cpus-per-task=4
#SBATCH --mem=4G
#SBATCH --time=04:00:00
#SBATCH --output=vorlatch-%A_%a.log
set -euo pipefail

: "${PLUGINS:?set PLUGINS to the folder of the plug-ins}"
: "${OUT:?set OUT to a folder every node can write}"

shopt -s nullglob
plugins=("$PLUGINS"/*.so)
if [ ${#plugins[@]} -eq 0 ]; then
    echo "no plug-in in $PLUGINS" >&2
    exit 1
fi

# --shard auto: K and N from SLURM_ARRAY_TASK_ID, _MIN, _STEP and _COUNT.
# Exit 1 means some plug-in failed (its line says why); its catalogue entry
# records it, so the task counts as done.
rc=0
vorlatch --grab "${plugins[@]}" --json --shard auto --jobs "${SLURM_CPUS_PER_TASK:-1}" \
    -o "$OUT/shard-$SLURM_ARRAY_TASK_ID" || rc=$?
[ "$rc" -le 1 ] || exit "$rc"
