#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ and prints the step figures of the
# default project (32^3 unless a grid is given: 32, 64, 96 or 128) with the
# physics line, then the start-up with parallel and with serial shader
# compilation, one after the other on the same machine.
#   JOBS=3 scripts/bench.sh [grid] [steps] [warm-up steps]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCINDROVA_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --parallel "${JOBS:-$(nproc)}" --target bench_step bench_startup
export MESA_GL_VERSION_OVERRIDE=${MESA_GL_VERSION_OVERRIDE:-4.6}
export MESA_GLSL_VERSION_OVERRIDE=${MESA_GLSL_VERSION_OVERRIDE:-460}
"$BUILD_DIR"/bench/bench_step "${1:-32}" ${2:+"$2"} ${3:+"$3"}
# Cold compiles: Mesa's shader disk cache would otherwise answer.
export MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}
echo "== start-up, parallel compilation"
"$BUILD_DIR"/bench/bench_startup "${1:-32}"
echo "== start-up, serial compilation"
"$BUILD_DIR"/bench/bench_startup --serial "${1:-32}"
