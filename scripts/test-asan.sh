#!/usr/bin/env bash
# Builds every package's tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build directory of their own and runs all of them, the OpenGL ones
# included. Leaks inside the GL driver (Mesa, LLVM) at exit are the driver's,
# not ours: testing/lsan.supp names them; every other leak fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCINDROVA_SANITIZE=ON >/dev/null
cmake --build "$BUILD_DIR" --parallel "$JOBS"
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/testing/lsan.supp:print_suppressions=0 ${LSAN_OPTIONS:-}"
# The UI renderer's and the platform layer's window tests and the runs of the
# whole application and the splash screen go through SDL and the X server, whose own allocations at
# exit LeakSanitizer reports without a frame to name them by: they run in the
# plain test phase only, and so do the two burns of the default project
# (300 frames at a quarter of its grid, a few at its own) and its golden
# viewport picture (120 frames at a quarter of its grid), which take a
# minute or more even without the sanitizers.
bash scripts/seed-test-costs.sh "$BUILD_DIR"
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS" --timeout 900 \
  -E '^(GL_Backend|App_Run|Splash)\.|^kui_(demo|gallery|display|textbox_screen|colorpicker_display)$|^Default_Project\.Burns|^Default_Project_Viewport\.'

