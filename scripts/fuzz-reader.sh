#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time over its seed
# corpus. Each reader's seeds are files of independent tools or of the
# project's own writers (see the corpus lines below: one folder a target);
# the target list and the run lines name every reader fuzzed.
# Every target runs with an RSS limit of 2 GB.
# A finding fails the script and leaves the input as build-fuzz/crash-*.
# The runs start from a fixed seed so that a CI run is repeatable; set
# FUZZ_SEED=0 for a fresh random one (long local runs).
#   scripts/fuzz-reader.sh build         (builds the targets only, on all
#                                         cores or $FUZZ_JOBS)
#   FUZZ_SECONDS=45 scripts/fuzz-reader.sh     (the project reader's share;
#                                               the zip and tagged readers
#                                               get half, the VDB, Ogawa,
#                                               Alembic, OBJ (both), FBX, Collada, DXF and image
#                                               readers a third)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_TO_RUN=${FUZZ_SECONDS:-45}
SMALL_SHARE=$(( SECONDS_TO_RUN / 2 > 0 ? SECONDS_TO_RUN / 2 : 1 ))
BRIEF_SHARE=$(( SECONDS_TO_RUN / 3 > 0 ? SECONDS_TO_RUN / 3 : 1 ))
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
step=${1:-all}
if [[ $step != run ]]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCINDROVA_BUILD_TESTS=OFF -DCINDROVA_FUZZ=ON >/dev/null
  cmake --build "$BUILD_DIR" --parallel "${FUZZ_JOBS:-$(nproc)}" \
    --target project_reader_fuzz make_fuzz_corpus zip_fuzz kse_fuzz make_kse_corpus vdb_fuzz ogawa_fuzz make_ogawa_corpus \
      obj_fuzz abc_fuzz fbx_fuzz image_fuzz fbx7_reader_fuzz ksl_fuzz fbx5_reader_fuzz collada_reader_fuzz dxf_reader_fuzz 3ds_reader_fuzz c3d_reader_fuzz cache_fuzz obj_reader_fuzz
fi
[[ $step == build ]] && exit 0

root=$PWD
cd "$BUILD_DIR"
corpora="corpus-project corpus-zip corpus-kse corpus-vdb corpus-ogawa corpus-obj corpus-abc corpus-fbx corpus-image corpus-fbx7"
corpora+=" corpus-ksl corpus-fbx5 corpus-dae corpus-dxf corpus-3ds corpus-c3d corpus-cache corpus-fbxobj"
rm -rf $corpora
mkdir -p $corpora
cp "$root/cindrova2/project/data/default_project.cindr" "$root/cindrova2/serialize/tests/data/empty_graph.cindr" corpus-project/
./cindrova2/tools/make_fuzz_corpus corpus-project
cp "$root"/kio/tests/data/*.zip corpus-zip/
cp "$root"/kam/tests/data/*.obj corpus-obj/
cp "$root"/fbxsdk/tests/data/*.fbx corpus-fbx/
cp "$root"/fbxsdk/tests/data/*.fbx corpus-fbx7/
cp "$root"/fbxsdk/tests/data/fbx5/*.fbx corpus-fbx5/
cp "$root"/fbxsdk/tests/data/collada/*.dae corpus-dae/
cp "$root"/fbxsdk/tests/data/dxf/*.dxf corpus-dxf/
cp "$root"/fbxsdk/tests/data/obj/*.obj "$root"/fbxsdk/tests/data/obj/*.mtl corpus-fbxobj/
cp "$root"/fbxsdk/tests/data/3ds/*.3ds corpus-3ds/
cp "$root"/fbxsdk/tests/data/motion/*.c3d corpus-c3d/
./kse/make_kse_corpus corpus-kse
/usr/bin/python3 "$root/kam/tests/data/vdb_tool.py" write corpus-vdb >/dev/null
./kam/abc/make_ogawa_corpus "$PWD/corpus-ogawa"
# A camera file of a kilobyte whose declared sample counts once made the
# reader allocate gigabytes.
cp "$root"/kam/abc/tests/data/*.abc corpus-ogawa/
cp corpus-ogawa/* corpus-abc/
# The image fixtures, each behind the byte that picks its reader (PNG 0,
# BMP 3, TGA 4, HDR 2).
for seed in 0:grey16.png 0:rgb8.png 2:pix.hdr 3:rgb.bmp 4:rgb.tga; do
  { printf "\\$(printf '%03o' "${seed%%:*}")"; cat "$root/kam/tests/data/${seed#*:}"; } >"corpus-image/${seed#*:}"
done
# The shader programs, each behind the byte that picks its stage (vertex 0,
# fragment 1, compute 2).
for shader in "$root"/kri/ksl/tests/data/*.ksl "$root"/kri/ksl/tests/data/ui/*.ksl; do
  [[ -f $shader ]] || continue
  stage=1
  case $(basename "$shader") in compute*) stage=2 ;; *_vs.ksl) stage=0 ;; esac
  { printf "\\$(printf '%03o' "$stage")"; cat "$shader"; } >"corpus-ksl/$(basename "$shader")"
done
# The cache fixtures behind the byte that picks their reader: a PC2 file, and
# a Maya cache data file (a header and one block of 4-byte IFF) for the IFF
# walk and the cache reader.
{ printf '\000'; cat "$root/fbxsdk/tests/data/cache/wave.pc2"; } >corpus-cache/wave.pc2
for pick in 1 3; do
  { printf "\\$(printf '%03o' $pick)"; cat "$root/fbxsdk/tests/data/cache/block.mc"; } >"corpus-cache/block-$pick.mc"
done

# The targets run side by side, each into a log of its own; a failing one's
# log is printed whole, the others' final figures only.
pids=() names=()
run() {
  local target=$1 seconds=$2 corpus=$3 name
  name=$(basename "$target")
  echo "== fuzzing $target for ${seconds}s"
  "$target" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=131072 \
    -print_final_stats=1 "$corpus" >"fuzz-$name.log" 2>&1 &
  pids+=($!) names+=("$name")
}
run ./cindrova2/tools/project_reader_fuzz "$SECONDS_TO_RUN" corpus-project
run ./kio/zip_fuzz "$SMALL_SHARE" corpus-zip
run ./kse/kse_fuzz "$SMALL_SHARE" corpus-kse
run ./kam/vdb_fuzz "$BRIEF_SHARE" corpus-vdb
run ./kam/abc/ogawa_fuzz "$BRIEF_SHARE" corpus-ogawa
run ./kam/obj_fuzz "$BRIEF_SHARE" corpus-obj
run ./kam/abc_fuzz "$BRIEF_SHARE" corpus-abc
run ./fbxsdk/fbx_fuzz "$BRIEF_SHARE" corpus-fbx
run ./kam/image_fuzz "$BRIEF_SHARE" corpus-image
run ./fbxsdk/fbx7_reader_fuzz "$BRIEF_SHARE" corpus-fbx7
run ./kri/ksl/ksl_fuzz "$BRIEF_SHARE" corpus-ksl
run ./fbxsdk/fbx5_reader_fuzz "$BRIEF_SHARE" corpus-fbx5
run ./fbxsdk/collada_reader_fuzz "$BRIEF_SHARE" corpus-dae
run ./fbxsdk/dxf_reader_fuzz "$BRIEF_SHARE" corpus-dxf
run ./fbxsdk/3ds_reader_fuzz "$BRIEF_SHARE" corpus-3ds
run ./fbxsdk/c3d_reader_fuzz "$BRIEF_SHARE" corpus-c3d
run ./fbxsdk/cache_fuzz "$BRIEF_SHARE" corpus-cache
run ./fbxsdk/obj_reader_fuzz "$BRIEF_SHARE" corpus-fbxobj
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "-- ${names[$i]}: $(grep -E '^stat::number_of_executed_units' "fuzz-${names[$i]}.log" | awk '{print $2}') inputs, no finding"
  else
    echo "-- ${names[$i]} FAILED:"
    cat "fuzz-${names[$i]}.log"
    status=1
  fi
done
exit $status
