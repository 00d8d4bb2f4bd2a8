#!/usr/bin/env bash
# Builds every package's tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build directory of their own and runs all of them, the OpenGL ones
# included. Leaks inside the GL driver (Mesa, LLVM) at exit are the driver's,
# not ours: testing/lsan.supp names them; every other leak fails the run.
#   scripts/test-asan.sh [build|test]    (one half only: CI times them apart)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
JOBS=${JOBS:-$(nproc)}
step=${1:-all}
if [[ $step != test ]]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCINDROVA_SANITIZE=ON >/dev/null
  cmake --build "$BUILD_DIR" --parallel "$JOBS"
fi
[[ $step == build ]] && exit 0
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/testing/lsan.supp:print_suppressions=0 ${LSAN_OPTIONS:-}"
# Four of the toolkit's window tests and the UI renderer's GL back-end tests
# leave allocations of SDL, the X client libraries or the GL driver at exit
# that LeakSanitizer reports without a frame to name them by (the back-end's
# only without a display): they run in a second pass with leak detection off,
# where memory errors and undefined behaviour still fail them. The other
# window tests (the display layer's, the splash screen's) run with leak
# detection like the rest.
# These run in the plain test phase only: the runs of the whole application
# (App_Run, with the start-up that fills the shader cache for them), whose time limits (an export killed after two minutes, a
# viewport that must answer the keyboard and the mouse within seconds) a
# debug build under the sanitizers on llvmpipe does not meet; the two burns of
# the default project (300 frames at a quarter of its grid, a few at its own)
# and its golden viewport picture (120 frames at a quarter of its grid), which
# take minutes even without the sanitizers.
leaky_windows='^kui_(demo|gallery|textbox_screen|colorpicker_display)$|^GL_Backend\.'
plain_only='^App_Run\.|^App_Run_Shader_Cache$|^Default_Project\.Burns|^Default_Project_Viewport\.'
bash scripts/seed-test-costs.sh "$BUILD_DIR"
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS" --timeout 900 -E "$leaky_windows|$plain_only" || status=$?
ASAN_OPTIONS="${ASAN_OPTIONS//detect_leaks=1/detect_leaks=0}" \
  ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS" --timeout 900 -R "$leaky_windows" || status=$?
exit $status
