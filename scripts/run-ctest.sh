#!/usr/bin/env bash
# Runs a build directory's tests in two passes: the GPU tests (label "gl",
# which includes the windows under Xvfb and the runs of the application),
# and all the others. A GPU test holds up to 1.5 GB, or 2.5 GB under the
# sanitizers, so the first pass runs no more of them at once than its caller
# says the memory allows, and only while it holds its share of two slots
# that every copy of the suite on this machine shares: a plain suite takes
# one slot, a sanitized one both. Copies testing at the same time take turns
# with their GPU tests instead of driving the machine out of memory. On a
# machine of eight cores or more the other tests run beside the GPU pass
# (on the cores beyond its jobs); on a smaller one after it, at full width.
#   scripts/run-ctest.sh BUILD_DIR SLOTS GPU_JOBS JOBS [ctest arguments...]
set -uo pipefail
build_dir=$1 slots=$2 gpu_jobs=$3 jobs=$4
shift 4
slot_file="${TMPDIR:-/tmp}/cindrova-gpu-tests-$(id -u)"
# A copy that holds a slot for more than 45 minutes has hung or been
# stopped without ending its tests: the suite then runs without it.
wait_seconds=${CINDROVA_GPU_LOCK_WAIT:-2700}
busy=200   # flock's answer when a slot is taken (ctest never exits so)
gpu_pass=(ctest --test-dir "$build_dir" --output-on-failure --parallel "$gpu_jobs" -L gl "$@")
waiting="Waiting for other copies of the suite to finish their GPU tests ($slot_file.*)"
late="Still waiting after ${wait_seconds}s: running the GPU tests anyway"

# The lock is held by flock itself (-o): no test, nor anything a test leaves
# running, keeps a slot.
run_gpu_pass() {
  if ((slots >= 2)); then
    # Both, in order, so that two sanitized copies never hold one each.
    flock -n -E $busy -o "$slot_file.0" flock -n -E $busy -o "$slot_file.1" "${gpu_pass[@]}"
    local status=$?
    ((status != busy)) && return $status
    echo "$waiting"
    flock -w "$wait_seconds" -E $busy -o "$slot_file.0" \
      flock -w "$wait_seconds" -E $busy -o "$slot_file.1" "${gpu_pass[@]}"
    status=$?
    ((status != busy)) && return $status
    echo "$late"
    "${gpu_pass[@]}"
    return
  fi
  local deadline=$((SECONDS + wait_seconds)) said=0 i status
  while ((SECONDS < deadline)); do
    for i in 0 1; do
      flock -n -E $busy -o "$slot_file.$i" "${gpu_pass[@]}"
      status=$?
      ((status != busy)) && return $status
    done
    ((said)) || echo "$waiting"
    said=1
    sleep 2
  done
  echo "$late"
  "${gpu_pass[@]}"
}

other_pass=(ctest --test-dir "$build_dir" --output-on-failure -LE gl "$@")
status=0
if ((jobs >= 8 && jobs > gpu_jobs)); then
  # A large machine: the GPU pass leaves cores idle (its tests wait on
  # windows, processes and the shader compiler), so the other tests run
  # beside it on the cores it does not count, their report printed after it.
  other_log=$(mktemp "${TMPDIR:-/tmp}/cindrova-tests.XXXXXX")
  "${other_pass[@]}" --parallel $((jobs - gpu_jobs)) >"$other_log" 2>&1 &
  other=$!
  run_gpu_pass || status=$?
  other_status=0
  wait $other || other_status=$?
  cat "$other_log"
  rm -f "$other_log"
  ((other_status == 0)) || status=$other_status
else
  run_gpu_pass || status=$?
  "${other_pass[@]}" --parallel "$jobs" || status=$?
fi
exit $status
