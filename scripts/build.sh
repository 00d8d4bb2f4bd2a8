#!/usr/bin/env bash
# Configures and builds the project into build/ (or $BUILD_DIR), with $JOBS
# parallel jobs (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
source scripts/ccache-env.sh
cmake -S . -B "$BUILD_DIR" -G Ninja "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "${JOBS:-$(nproc)}"
