#!/usr/bin/env bash
# Fails when a C++ line this branch changed is not laid out as .clang-format
# says, and prints what clang-format would make of it. Only changed lines are
# held to the layout: the lines since the merge base with main (or $FORMAT_BASE),
# committed or not, and new files that git does not ignore. Files are never
# rewritten here.
#   scripts/check_format.sh            check
#   FORMAT_BASE=<rev> scripts/check_format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
format_diff=$(command -v clang-format-diff-14 || command -v clang-format-diff || true)
if [[ -z "$format_diff" ]] || ! command -v clang-format-14 >/dev/null; then
  echo "check_format: clang-format-14 is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "check_format: not a git checkout, nothing to compare"
  exit 0
fi
base=${FORMAT_BASE:-}
if [[ -z "$base" ]]; then
  for ref in main origin/main; do
    if git rev-parse --verify -q "$ref^{commit}" >/dev/null; then
      base=$(git merge-base HEAD "$ref")
      break
    fi
  done
fi
base=${base:-HEAD}
sources=('*.cpp' '*.h' '*.inc')
# Changed lines against the base (the working tree, so uncommitted work
# counts), and new untracked files as wholly added.
changes=$(
  git diff -U0 -M --no-color --no-ext-diff "$base" -- "${sources[@]}"
  git ls-files --others --exclude-standard -- "${sources[@]}" | while read -r f; do
    git diff -U0 --no-color --no-ext-diff --no-index /dev/null "$f" || true
  done
)
report=$(printf '%s\n' "$changes" | "$format_diff" -p1 -binary clang-format-14 -style=file)
if [[ -n "$report" ]]; then
  printf '%s\n' "$report"
  echo "check_format: changed lines above are not laid out as .clang-format says (against $(git rev-parse --short "$base"))" >&2
  exit 1
fi
echo "check_format: changed lines follow .clang-format (against $(git rev-parse --short "$base"))"
