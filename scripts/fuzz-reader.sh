#!/usr/bin/env bash
# Builds the project file reader's libFuzzer target with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs it for a bounded time over a corpus
# seeded with the project's own files. A crash fails the script and leaves the
# input as build-fuzz/crash-*.
#   FUZZ_SECONDS=45 scripts/fuzz-reader.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_TO_RUN=${FUZZ_SECONDS:-45}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCINDROVA_BUILD_TESTS=OFF -DCINDROVA_FUZZ=ON >/dev/null
cmake --build "$BUILD_DIR" --target project_reader_fuzz --parallel "${FUZZ_JOBS:-4}"
corpus="$BUILD_DIR/fuzz-corpus"
mkdir -p "$corpus"
cp cindrova2/project/data/default_project.cindr cindrova2/serialize/tests/data/empty_graph.cindr "$corpus/"
cd "$BUILD_DIR"
./cindrova2/tools/project_reader_fuzz -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=2048 -timeout=10 \
  -max_len=131072 -print_final_stats=1 fuzz-corpus
