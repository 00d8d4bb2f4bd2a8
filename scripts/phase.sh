# Sourced by the test scripts: runs each step as a named phase, prints its
# time when it ends and, from print_phase_times, every phase's time.
#   phase "Build" scripts/build.sh
PHASE_LINES=()
phase() {
  local name=$1
  shift
  echo "== $name"
  local start=$SECONDS status=0
  "$@" || status=$?
  local took=$((SECONDS - start))
  PHASE_LINES+=("$(printf '%-28s %4d:%02d%s' "$name" $((took / 60)) $((took % 60)) "$([[ $status == 0 ]] || echo '  FAILED')")")
  echo "-- $name: ${took}s"
  return $status
}
print_phase_times() {
  echo "== Phase times"
  local line
  for line in "${PHASE_LINES[@]}"; do echo "  $line"; done
}
# A phase that runs in the background beside the next ones, at a lower
# priority, into a log of its own; phase_wait waits for it, prints the log's
# end (the whole log when it failed) and records its time.
#   phase_background "Sanitizer build" scripts/test-asan.sh build
#   phase "Tests" ...; phase_wait "Sanitizer build"
declare -A PHASE_PIDS PHASE_STARTS PHASE_LOGS
phase_background() {
  local name=$1
  shift
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/phase.XXXXXX")
  echo "== $name (in the background)"
  # A session of its own, so that stopping it stops the builds it started.
  setsid nice -n 10 "$@" >"$log" 2>&1 &
  PHASE_PIDS[$name]=$!
  PHASE_STARTS[$name]=$SECONDS
  PHASE_LOGS[$name]=$log
}
phase_wait() {
  local name=$1 status=0
  wait "${PHASE_PIDS[$name]}" || status=$?
  local took=$((SECONDS - ${PHASE_STARTS[$name]}))
  echo "== $name (ended after ${took}s)"
  if [[ $status == 0 ]]; then tail -n 3 "${PHASE_LOGS[$name]}"; else cat "${PHASE_LOGS[$name]}"; fi
  rm -f "${PHASE_LOGS[$name]}"
  unset "PHASE_PIDS[$name]"
  PHASE_LINES+=("$(printf '%-28s %4d:%02d%s' "$name" $((took / 60)) $((took % 60)) "$([[ $status == 0 ]] || echo '  FAILED')")")
  echo "-- $name: ${took}s"
  return $status
}
# Stops the background phases still running (a phase before them failed).
stop_background_phases() {
  local pid
  for pid in "${PHASE_PIDS[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}
