#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then the same tests (the
# OpenGL ones too) under AddressSanitizer and UndefinedBehaviorSanitizer, the
# threaded packages' tests under ThreadSanitizer, and a short run of the fuzz
# targets. Each phase prints its time, and all of them at the end.
# CINDROVA_QUICK=1 builds and runs the plain suite only. Both end with the
# layout check of the changed C++ lines (scripts/check_format.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460
# Compiler-cache entries name paths relative to the checkout, so a clone in
# another folder reuses what an earlier build compiled (scripts/build.sh).
source scripts/ccache-env.sh
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
source scripts/phase.sh
trap print_phase_times EXIT
phase "Build" env BUILD_DIR="$BUILD_DIR" JOBS="$JOBS" scripts/build.sh
bash scripts/seed-test-costs.sh "$BUILD_DIR"
# A test is called hung after 50 minutes: ten times the longest test (the
# default project's 300-frame burn, about five minutes), which a machine at
# load three times its cores can stretch past the ten minutes it takes alone.
# A GPU test holds up to 1.5 GB, and two copies of the suite may run their
# GPU tests at once: as many at a time as a third of the memory in gigabytes
# (never more than the cores), see scripts/run-ctest.sh.
mem_gb=$(awk '/MemTotal/ {print int($2 / 1048576)}' /proc/meminfo)
gpu_jobs=$((mem_gb / 3))
((gpu_jobs < 1)) && gpu_jobs=1
((gpu_jobs > JOBS)) && gpu_jobs=$JOBS
phase "Tests" bash scripts/run-ctest.sh "$BUILD_DIR" 1 "$gpu_jobs" "$JOBS" --timeout 3000
if [[ "${CINDROVA_QUICK:-0}" != 1 ]]; then
  phase "Sanitizer build" bash scripts/test-asan.sh build
  phase "Sanitizer tests" bash scripts/test-asan.sh test
  # A CI run removes each sanitizer build once its tests have passed, so the
  # run never holds more than two builds on the disk at a time.
  [[ "${CI:-}" == true ]] && rm -rf "${ASAN_BUILD_DIR:-build-asan}"
  phase "ThreadSanitizer" bash scripts/test-tsan.sh
  [[ "${CI:-}" == true ]] && rm -rf "${TSAN_BUILD_DIR:-build-tsan}"
  phase "Fuzzing" env FUZZ_SECONDS="${FUZZ_SECONDS:-30}" bash scripts/fuzz-reader.sh
fi
phase "Format" bash scripts/check_format.sh
