#!/usr/bin/env bash
# Builds every package's tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build directory of their own and runs them, the OpenGL ones and the
# runs of the whole application included (all but the default project's
# long runs, see below). Leaks inside the GL driver
# (Mesa, LLVM) at exit are the driver's, not ours: testing/lsan.supp names
# them; every other leak fails the run.
#   scripts/test-asan.sh [build|test]    (one half only: CI times them apart)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
JOBS=${JOBS:-$(nproc)}
step=${1:-all}
# On a machine of fewer than eight cores (ASAN_SCOPE=input, the default
# there) only the programs of the packages that read
# outside input (files, archives, projects, models, the network, shader
# text, expressions) and of the threaded ones are built and run, without
# their GPU tests: the GPU tests, most of the processor time under llvmpipe,
# run in the plain suite there. ASAN_SCOPE=all runs everything.
if [[ -z "${ASAN_SCOPE:-}" ]]; then
  ASAN_SCOPE=all
  (($(nproc) < 8)) && ASAN_SCOPE=input
fi
input_programs='base|kio|kts|klf|kse|ini|http|curve|color_gradient|expr_lang|graph|kam|kam_abc|ksl'
input_programs+='|fbxsdk|fbxsdk_[a-z0-9_]+|fbxbridge|serialize|undo|cindrova_project|cindrova2_commandline_export|cindrova2_main'
input_programs="^(${input_programs})_tests\$"
if [[ $step != test ]]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCINDROVA_SANITIZE=ON >/dev/null
  if [[ $ASAN_SCOPE == input ]]; then
    mapfile -t targets < <(cmake --build "$BUILD_DIR" --target help | sed -n -E 's/^([a-z0-9_]+_tests): .*/\1/p' |
      grep -E "$input_programs")
    cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "${targets[@]}"
  else
    cmake --build "$BUILD_DIR" --parallel "$JOBS"
  fi
fi
[[ $step == build ]] && exit 0
export MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460
# The sanitizer's runtime (GCC 12's) records the dynamic TLS blocks that
# __tls_get_addr hands out, for the leak checker to scan, and takes a block
# that starts 16 bytes into a page for glibc's own mmap'ed kind: it reads the
# block's size and start from the 16 bytes before it. A block glibc took with
# malloc (the TLS of a library loaded later, as the GL driver's LLVM) sits
# behind the sanitizer's own chunk header there, and on the heaps where that
# block falls at such an offset (one heap in 256: the block's place among the
# 48-byte chunks decides, so a shader more or a flag of the test program moves
# it) the leak checker scanned from near address 0 and died at exit ("Tracer
# caught signal 11"), whatever the test did. Those blocks belong to the
# libraries loaded later, the driver's (ours are linked in and use the static
# TLS, which is still scanned), so they are not recorded: what only they
# point to is the driver's and counts as its leak, which lsan.supp names.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/testing/lsan.supp:print_suppressions=0 ${LSAN_OPTIONS:-}"
# The tests that run the application as a process give it four times as
# long before they call it hung (it answers the keyboard and the mouse, and
# exports, about three times as slowly under the sanitizers), and the
# 300-frame burn of the default project, when it is asked for by name here,
# steps the short form of its run (testing/run_environment.h).
export CINDROVA_TEST_TIME_SCALE=4 CINDROVA_TEST_SHORT_RUNS=1
# Four of the toolkit's window tests, the UI renderer's GL back-end tests and
# the runs of the whole application (App_Run, with the start-up that fills
# the shader cache for them) leave allocations of SDL, the X client libraries
# or the GL driver at exit that LeakSanitizer reports without a frame to name
# them by (the back-end's only without a display). Their CMake files mark
# them (LEAKS_AT_EXIT, cindrova_no_leak_check), and ctest turns leak
# detection off for them alone; memory errors and undefined behaviour still
# fail them. So are the splash screen's tests and the start-and-stop run of
# the application: they end their GL context through SDL, which unloads the
# driver, and on some machines (an AMD EPYC one) a one-time initialisation
# of the driver leaves 128 bytes that nothing references once it is gone,
# in a library no longer loaded when the leaks are reported. The display
# layer's window tests run with leak detection like the rest. The GPU
# tests run first, the costliest first, then the others
# (scripts/run-ctest.sh).
# The default project's long runs (the 300-frame burn, the burn at its own
# grid, the 120 frames of the golden picture) step the GPU for minutes
# through the same set-up, driver and render procedures that the shorter
# stepping and export tests run here: their host code is checked by those,
# and the runs themselves by the plain suite. Under the sanitizers each of
# them alone would take longer than all the other tests together. So would
# the window's three exports of the small project (cindrova2_export_window):
# the export driver, the progress window and the variation exporter are run
# under the sanitizers by their own tests.
long_gpu_runs='^Default_Project\.Burns|^Default_Project_Viewport\.SteppedImageMatchesItsGoldenPicture$|^cindrova2_export_window$'
# The GL checks' scene runs (every dispatch of several frames recorded, and
# issued group by group in other orders) drive the same set-up, step, render
# and export code as the stepping and export tests run here; under the
# sanitizers they alone would take longer than the rest of the pass.
long_gpu_runs+='|^Gl_Checks_Step\.|^Checked_Export_Test\.'
# The crash run's fault handler stops answering under the sanitizers (it is
# ended by its own time limit, exit 142, where the plain suite sees the
# re-raised SIGSEGV): it stays out of this pass until the handler no longer
# takes locks the interrupted thread may hold.
long_gpu_runs+='|^App_Run\.ACrashLeavesARecoveryFileThatTheNextInteractiveStartOffers$'
# A sanitized GPU test holds up to 2.5 GB: as many at once as a third of the
# memory in gigabytes (never more than the cores) keeps them clear of the
# out-of-memory killer.
mem_gb=$(awk '/MemTotal/ {print int($2 / 1048576)}' /proc/meminfo)
test_jobs=$((mem_gb / 3))
((test_jobs < 1)) && test_jobs=1
((test_jobs > JOBS)) && test_jobs=$JOBS
bash scripts/seed-test-costs.sh "$BUILD_DIR"
status=0
# A test is called hung after 40 minutes here: the programs under test run up
# to four times as slowly, and a machine at load three times its cores (where
# the GPU runs of the simulation set-up took more than 15 minutes) slows them
# as much again.
if [[ $ASAN_SCOPE == input ]]; then
  echo "Sanitizer tests: the programs of the packages that read outside input and of the threaded ones, without their GPU tests (fewer than 8 cores)"
  ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS" --timeout 2400 -L "$input_programs" -LE gl || status=$?
else
  # The other tests hold little memory: they run at the machine's full width.
  bash scripts/run-ctest.sh "$BUILD_DIR" 2 "$test_jobs" "$JOBS" --timeout 2400 -E "$long_gpu_runs" || status=$?
fi
exit $status
