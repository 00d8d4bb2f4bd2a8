#!/usr/bin/env bash
# Gives a build directory that has never run its tests the costs of the
# longest tests (testing/test_costs.txt), so that ctest starts them first
# instead of leaving a two-minute test for the end of a parallel run.
#   scripts/seed-test-costs.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
file="$1/Testing/Temporary/CTestCostData.txt"
[[ -f "$file" ]] && exit 0
mkdir -p "$(dirname "$file")"
{ grep -v '^#' testing/test_costs.txt | awk '{c = $1; sub(/^[^ ]+ /, ""); print $0, 1, c}'; echo '---'; } > "$file"
