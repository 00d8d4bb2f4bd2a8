#!/usr/bin/env bash
# Builds the thread-heavy packages' tests with ThreadSanitizer in a small
# build directory of their own and runs them.
#   scripts/test-tsan.sh [build|test]    (one half only: CI builds it beside
#                                         another phase's tests)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
BUILD_DIR=${TSAN_BUILD_DIR:-build-tsan}
TARGETS=(kts_tests)
[[ -f klf/CMakeLists.txt ]] && TARGETS+=(klf_tests)
[[ -f kio/CMakeLists.txt ]] && TARGETS+=(kio_tests)
[[ -f http/CMakeLists.txt ]] && TARGETS+=(http_tests)
[[ -f kam/CMakeLists.txt ]] && TARGETS+=(kam_tests)
[[ -f fbxbridge/CMakeLists.txt ]] && TARGETS+=(fbxbridge_tests)
[[ -f fbxsdk/CMakeLists.txt ]] && TARGETS+=(fbxsdk_threads_tests)
step=${1:-all}
if [[ $step != test ]]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCINDROVA_TSAN=ON >/dev/null
  cmake --build "$BUILD_DIR" --parallel "${TSAN_JOBS:-$(nproc)}" --target "${TARGETS[@]}"
fi
[[ $step == build ]] && exit 0
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# The programs run side by side, each into a log of its own, printed in
# order once all have ended.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for target in "${TARGETS[@]}"; do
  binary=$(find "$BUILD_DIR" -type f -name "$target" -perm -u+x | head -n 1)
  package=${target%%_*}
  # The tests expect their package's tests folder as working directory.
  (cd "$package/tests" && CINDROVA_TEST_DATA="$PWD/data" "$OLDPWD/$binary" --gtest_brief=1) >"$logs/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!TARGETS[@]}"; do
  wait "${pids[$i]}" || { status=1; echo "-- ${TARGETS[$i]} FAILED"; }
  cat "$logs/${TARGETS[$i]}.log"
done
exit $status
