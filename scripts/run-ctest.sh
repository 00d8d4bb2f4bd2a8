#!/usr/bin/env bash
# Runs a build directory's tests in two passes: the GPU tests (label "gl",
# which includes the windows under Xvfb and the runs of the application),
# then all the others. A GPU test holds up to 1.5 GB, or 2.5 GB under the
# sanitizers, so the first pass runs no more of them at once than the
# memory allows, and it runs under a lock that every copy of the suite on
# this machine shares: two checkouts testing at the same time take turns
# with their GPU tests instead of driving the machine out of memory. The
# other tests run meanwhile in no copy but their own, at full width.
#   scripts/run-ctest.sh BUILD_DIR GPU_JOBS JOBS [ctest arguments...]
set -uo pipefail
build_dir=$1 gpu_jobs=$2 jobs=$3
shift 3
lock="${TMPDIR:-/tmp}/cindrova-gpu-tests-$(id -u).lock"
# A copy that holds the lock for more than 45 minutes has hung or been
# stopped without ending its tests: the suite then runs without it.
wait_seconds=${CINDROVA_GPU_LOCK_WAIT:-2700}

run_gpu_pass() {
  exec 9>>"$lock"
  if ! flock -n 9; then
    echo "Waiting for another copy of the suite to finish its GPU tests ($lock)"
    flock -w "$wait_seconds" 9 || echo "Still locked after ${wait_seconds}s: running the GPU tests anyway"
  fi
  ctest --test-dir "$build_dir" --output-on-failure --parallel "$gpu_jobs" -L gl "$@"
  local status=$?
  exec 9>&-
  return $status
}

status=0
run_gpu_pass "$@" || status=$?
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" -LE gl "$@" || status=$?
exit $status
