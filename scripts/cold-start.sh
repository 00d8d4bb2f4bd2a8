#!/usr/bin/env bash
# Times a cold start of the application: the GPU programs compiled with an
# empty Mesa shader cache, on the cores given (taskset's list), from a folder
# of its own so that no preferences or recovery file are touched. The run
# converts no project ("--convert-to-read-only" alone), so it ends right after
# start-up; the splash shows as in a normal start.
#   bash scripts/cold-start.sh [CPU_LIST]     e.g. 0-14, 0-1 (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cpus=${1:-0-$(($(nproc) - 1))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$BUILD_DIR/cindrova2/cindrova2" "$work/"
mkdir "$work/cache" "$work/data"
start=$(date +%s.%N)
(cd "$work" && env SDL_VIDEODRIVER=offscreen XDG_DATA_HOME="$work/data" MESA_SHADER_CACHE_DIR="$work/cache" \
    MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460 \
    taskset -c "$cpus" ./cindrova2 --convert-to-read-only >"$work/out.txt" 2>&1)
end=$(date +%s.%N)
grep -E 'Compiling .* GPU programs|Total processing time' "$work/out.txt" || true
awk -v cpus="$cpus" -v s="$start" -v e="$end" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" \
    'BEGIN { printf "cores %s: cold start %.1f s (load %s)\n", cpus, e - s, load }'
