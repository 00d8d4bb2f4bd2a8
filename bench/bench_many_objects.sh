#!/usr/bin/env bash
# Prints how long a command-line export takes for a project whose Import node
# reads an OBJ file of many one-triangle objects (100,000 by default), each a
# group with a normal and a material of its own, as files written by other
# tools hold them: the cost of the import and of every frame's transform of
# the model's vertices.
#   bench/bench_many_objects.sh [BUILD_DIR (build)] [objects (100000)]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
count=${2:-100000}
dir=$(mktemp -d "${TMPDIR:-/tmp}/bench-many-objects-XXXXXX")
trap 'rm -rf "$dir"' EXIT
python3 - "$dir/objects.obj" "$count" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
with open(path, "w") as f:
    f.write("mtllib objects.mtl\n")
    for i in range(n):
        f.write(f"g object{i}\nv {i % 1000} {i // 1000} 0\nv {i % 1000 + 1} {i // 1000} 0\n"
                f"v {i % 1000} {i // 1000 + 1} 0\nvn 0 0 1\nusemtl object{i}_material\nf -3//-1 -2//-1 -1//-1\n")
PY
"$build/cindrova2/tools/make_small_project" --import "$dir/objects.obj" "$dir/p.cindr" 2 2 128 1 >/dev/null 2>&1
mkdir "$dir/out"
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460 SDL_VIDEODRIVER=offscreen
start=$(date +%s.%N)
"$build/cindrova2/cindrova2" --nosplash --export-image "$dir/out" "$dir/p.cindr" >"$dir/log" 2>&1
end=$(date +%s.%N)
took=$(sed -n 's/.*Export took \([0-9.]*\) seconds.*/\1/p' "$dir/log")
printf '%d objects: the export of 4 frames took %.1f s (the whole run %.1f s)\n' "$count" "${took:-0}" \
  "$(python3 -c "print($end - $start)")"
