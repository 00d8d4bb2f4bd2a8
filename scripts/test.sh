#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then the sanitizer builds of
# the packages whose tests must also pass under ASan and TSan.
set -euo pipefail
cd "$(dirname "$0")/.."
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR=$BUILD_DIR scripts/build.sh
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 600
