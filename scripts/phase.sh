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
