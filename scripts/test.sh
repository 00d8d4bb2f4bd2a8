#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then the same tests under
# AddressSanitizer and the threaded packages' tests under ThreadSanitizer, and
# a short run of the project reader's fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR=$BUILD_DIR scripts/build.sh
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 600
if [[ "${CINDROVA_QUICK:-0}" != 1 ]]; then
  echo "== AddressSanitizer"
  bash scripts/test-asan.sh
  echo "== ThreadSanitizer"
  bash scripts/test-tsan.sh
  echo "== Fuzzing the project reader"
  FUZZ_SECONDS=${FUZZ_SECONDS:-30} bash scripts/fuzz-reader.sh
fi
