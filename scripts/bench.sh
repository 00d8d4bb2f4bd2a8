#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ and prints the step figures of the
# default project at 32^3 (other grids: build-bench/bench/bench_step 64, and
# the start-up: build-bench/bench/bench_startup [--serial]).
#   JOBS=3 scripts/bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCINDROVA_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --parallel "${JOBS:-$(nproc)}" --target bench_step bench_startup
export MESA_GL_VERSION_OVERRIDE=${MESA_GL_VERSION_OVERRIDE:-4.6}
export MESA_GLSL_VERSION_OVERRIDE=${MESA_GLSL_VERSION_OVERRIDE:-460}
"$BUILD_DIR"/bench/bench_step 32
