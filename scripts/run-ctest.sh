#!/usr/bin/env bash
# Runs a build directory's tests in two passes: the GPU tests (label "gl",
# which includes the windows under Xvfb and the runs of the application),
# then all the others. A GPU test holds up to 1.5 GB, or 2.5 GB under the
# sanitizers, so the first pass runs no more of them at once than its caller
# says the memory allows, and only while it holds its share of two slots
# that every copy of the suite on this machine shares: a plain suite takes
# one slot, a sanitized one both. Copies testing at the same time take turns
# with their GPU tests instead of driving the machine out of memory. The
# other tests run meanwhile at full width.
#   scripts/run-ctest.sh BUILD_DIR SLOTS GPU_JOBS JOBS [ctest arguments...]
set -uo pipefail
build_dir=$1 slots=$2 gpu_jobs=$3 jobs=$4
shift 4
slot_file="${TMPDIR:-/tmp}/cindrova-gpu-tests-$(id -u)"
# A copy that holds a slot for more than 45 minutes has hung or been
# stopped without ending its tests: the suite then runs without it.
wait_seconds=${CINDROVA_GPU_LOCK_WAIT:-2700}

# Takes the slots on descriptors 8 and 9; the process's end frees them.
take_slots() {
  local deadline=$((SECONDS + wait_seconds)) said=0
  if ((slots >= 2)); then
    # Both, in order, so that two sanitized copies never hold one each.
    exec 8>>"$slot_file.0" 9>>"$slot_file.1"
    for fd in 8 9; do
      flock -n $fd && continue
      echo "Waiting for other copies of the suite to finish their GPU tests ($slot_file.*)"
      flock -w "$wait_seconds" $fd || { echo "Still waiting after ${wait_seconds}s: running the GPU tests anyway"; return; }
    done
    return
  fi
  while ((SECONDS < deadline)); do
    for i in 0 1; do
      exec 8>>"$slot_file.$i"
      flock -n 8 && return
      exec 8>&-
    done
    ((said)) || echo "Waiting for other copies of the suite to finish their GPU tests ($slot_file.*)"
    said=1
    sleep 2
  done
  echo "Still waiting after ${wait_seconds}s: running the GPU tests anyway"
}

status=0
take_slots
ctest --test-dir "$build_dir" --output-on-failure --parallel "$gpu_jobs" -L gl "$@" || status=$?
exec 8>&- 9>&-
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" -LE gl "$@" || status=$?
exit $status
