#!/usr/bin/env bash
# scripts/check_format.sh in a repository of its own: an old badly laid-out
# line is left alone, a changed one fails the check (committed or not, in a
# tracked or a new file), and the same change laid out passes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir scripts
cp "$root/.clang-format" .
cp "$root/scripts/check_format.sh" scripts/
git init -q -b main .
git -c user.name=t -c user.email=t@t commit -q --allow-empty -m start
printf 'int  old_layout( int a ){ return a; }\n\nint kept(int a) { return a; }\n' > a.cpp
git add -A && git -c user.name=t -c user.email=t@t commit -q -m base
git checkout -q -b work

expect() {
  local want=$1 what=$2 status=0
  bash scripts/check_format.sh >out.txt 2>&1 || status=$?
  if [[ $status != "$want" ]]; then
    echo "FAILED: $what: exit $status, wanted $want"; cat out.txt; exit 1
  fi
  echo "ok: $what"
}
expect 0 "no change"
printf 'int  old_layout( int a ){ return a; }\n\nint kept(int a) { return a; }\nint added(int a) { return a + 1; }\n' > a.cpp
expect 0 "a laid-out line added beside an old badly laid-out one"
git -c user.name=t -c user.email=t@t commit -q -am laid-out
printf 'int  old_layout( int a ){ return a; }\n\nint kept(int  a) { return a; }\nint added(int a) { return a + 1; }\n' > a.cpp
expect 1 "an uncommitted badly laid-out change"
git -c user.name=t -c user.email=t@t commit -q -am bad
expect 1 "a committed badly laid-out change"
grep -q "int kept(int a)" out.txt || { echo "FAILED: the report does not show the laid-out line"; cat out.txt; exit 1; }
git -c user.name=t -c user.email=t@t revert --no-edit HEAD >/dev/null
printf 'int b( ){ return 2; }\n' > b.h
expect 1 "a new untracked file"
printf 'int b() { return 2; }\n' > b.h
expect 0 "the new file laid out"
