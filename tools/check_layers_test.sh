#!/bin/sh
# Runs tools/check_layers.sh on small two-module projects made here, one case a line of the table below:
# what the lower module `a` does wrong, and whether the check must pass (0) or fail (1) with the given words.
set -eu
check=$(cd "$(dirname "$0")" && pwd)/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# make_project DIR A_INCLUDE A_LINKS: modules a (lower) and b; a.cpp includes A_INCLUDE, a_lib links A_LINKS.
make_project() {
  mkdir -p "$1/a" "$1/b"
  cat >"$1/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(layers_case LANGUAGES CXX)
set(VX_MODULES
  a
  b)
foreach(module IN LISTS VX_MODULES)
  add_subdirectory(${module})
endforeach()
CMAKE
  printf '#include "%s"\n' "$2" >"$1/a/a.cpp"
  printf 'int a_two() { return 2; }\n' >"$1/a/two.cpp"
  printf '// b\n' >"$1/b/b.h"
  printf '#include "a/a.h"\n#include "b/b.h"\nint b() { return 0; }\n' >"$1/b/b.cpp"
  printf '// a\n' >"$1/a/a.h"
  cat >"$1/a/CMakeLists.txt" <<CMAKE
add_library(a_lib STATIC a.cpp)
add_library(a_two STATIC two.cpp)
target_include_directories(a_lib PUBLIC \${PROJECT_SOURCE_DIR})
target_link_libraries(a_lib PUBLIC $3)
CMAKE
  printf 'add_library(b_lib STATIC b.cpp)\ntarget_link_libraries(b_lib PUBLIC a_lib)\n' >"$1/b/CMakeLists.txt"
}

# name | a includes | a_lib links | a_two links | expected status | words the report must hold
while IFS='|' read -r name include links twoLinks expected words; do
  dir=$work/$name
  make_project "$dir" "$include" "$links"
  [ -n "$twoLinks" ] && printf 'target_link_libraries(a_two PUBLIC %s)\n' "$twoLinks" >>"$dir/a/CMakeLists.txt"
  status=0
  sh "$check" "$dir" "$dir/scratch" >"$dir/report" 2>&1 || status=$?
  if [ "$status" -ne "$expected" ] || ! grep -q -- "$words" "$dir/report"; then
    echo "case $name: status $status (wanted $expected), report:"
    cat "$dir/report"
    failures=$((failures + 1))
  fi
done <<'CASES'
clean|a/a.h|||0|layers hold: 2 modules
include_from_above|b/b.h|||1|a/a.cpp: includes b/b.h, from b above a
link_to_above|a/a.h|b_lib||1|a_lib (a) links b_lib (b), a module above it
cycle_in_one_module|a/a.h|a_two|a_lib|1|the target graph has a cycle
CASES

[ "$failures" -eq 0 ] && echo "all cases hold"
[ "$failures" -eq 0 ]
