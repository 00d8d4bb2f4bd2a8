#!/usr/bin/env bash
# Prints what assimp ("assimp info") and Blender 3.4 (check_blender_import.py)
# make of the files the OBJ, DXF and BVH writer tests write, in the form of
# written_figures.txt beside this script:
#   bash check_written_files.sh <build folder> > figures.txt
# The test programs write into a temporary folder they remove when they
# end; each is run under gdb, stopped at its exit and its folder copied.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tests=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for run in "obj:ObjWriter.*" "dxf:DxfWriter.*" "motion:Bvh.WrittenFile*:Bvh.OtherPivots*"; do
  program=${run%%:*}
  mkdir -p "$work/tmp" "$work/$program"
  (cd "$tests" && CINDROVA_TEST_DATA="$tests/data" TMPDIR="$work/tmp" gdb -q -batch \
    -ex 'set breakpoint pending on' -ex 'break exit' -ex run \
    -ex "shell cp -r $work/tmp/fbxsdk-test-*/. $work/$program/" -ex kill \
    --args "$build/fbxsdk/fbxsdk_${program}_tests" --gtest_filter="${run#*:}" >/dev/null 2>&1)
  rm -rf "$work/tmp"
done
files=("$work"/obj/*.obj "$work"/dxf/*.dxf "$work"/motion/written.bvh "$work"/motion/pivots.bvh)
for f in "${files[@]}"; do
  echo "== $(basename "$f"): assimp info"
  (cd "$(dirname "$f")" && assimp info "$(basename "$f")" 2>&1 | grep -E '^(Nodes|Meshes|Materials|Vertices|Faces|Animations|Animation Channels):')
done
blender -b --factory-startup -P "$here/check_blender_import.py" -- "$work/blender.txt" "${files[@]}" >/dev/null 2>&1
echo "== Blender import"
cat "$work/blender.txt"
