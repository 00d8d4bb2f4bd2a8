#!/usr/bin/env bash
# Builds the application and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR=$BUILD_DIR scripts/build.sh
exec "$BUILD_DIR/cindrova2/cindrova2" "$@"
