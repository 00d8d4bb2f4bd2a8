#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then the same tests (the
# OpenGL ones too) under AddressSanitizer and UndefinedBehaviorSanitizer, the
# threaded packages' tests under ThreadSanitizer, and a short run of the fuzz
# targets. Each phase prints its time, and all of them at the end.
# CINDROVA_QUICK=1 builds and runs the plain suite only.
set -euo pipefail
cd "$(dirname "$0")/.."
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460
# Compiler-cache entries name paths relative to the checkout, so a clone in
# another folder reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
source scripts/phase.sh
trap 'stop_background_phases; print_phase_times' EXIT
phase "Build" env BUILD_DIR="$BUILD_DIR" JOBS="$JOBS" scripts/build.sh
bash scripts/seed-test-costs.sh "$BUILD_DIR"
if [[ "${CINDROVA_QUICK:-0}" == 1 ]]; then
  phase "Tests" ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS" --timeout 600
  exit 0
fi
# The other builds run beside the tests of the phase before them, at a
# lower priority: a test phase keeps every core busy only in its first
# minutes, and its longest tests run alone at the end.
phase_background "Sanitizer build" bash scripts/test-asan.sh build
phase "Tests" ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS" --timeout 600
phase_wait "Sanitizer build"
phase_background "ThreadSanitizer build" bash scripts/test-tsan.sh build
phase_background "Fuzzing build" bash scripts/fuzz-reader.sh build
phase "Sanitizer tests" bash scripts/test-asan.sh test
phase_wait "ThreadSanitizer build"
phase_wait "Fuzzing build"
phase "ThreadSanitizer tests" bash scripts/test-tsan.sh test
phase "Fuzzing" env FUZZ_SECONDS="${FUZZ_SECONDS:-30}" bash scripts/fuzz-reader.sh run
