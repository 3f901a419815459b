#!/bin/sh
# Checks the layering of the project: the modules of VX_MODULES in the top-level CMakeLists.txt are its
# layers from the bottom up, and a module may use only the modules listed before it.
#   1. No source file of a module includes a header of a module listed after it.
#   2. No target of a module links a target of a module listed after it, and the target graph has no cycle
#      (the graph from cmake --graphviz, configured in a scratch folder).
# Usage: tools/check_layers.sh [SOURCE_DIR [SCRATCH_DIR]]. Prints every violation; exits 1 when there is one.
set -eu
source_dir=$(cd "${1:-$(dirname "$0")/..}" && pwd)
scratch=${2:-}
if [ -z "$scratch" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
fi
mkdir -p "$scratch"

# The modules in layer order, one a line.
sed -n '/^set(VX_MODULES/,/)/p' "$source_dir/CMakeLists.txt" | tr -d '()' |
  tr -s ' \t' '\n' | grep -v -e '^$' -e VX_MODULES >"$scratch/modules"

status=0

# 1. Includes: "MODULE/..." paths of every source file, against the including module's place in the list.
while read -r module; do
  find "$source_dir/$module" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) |
    while read -r file; do
      grep -o '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' "$file" | sed 's/.*"\(.*\)"/\1/' |
        sed "s|^|${file#"$source_dir"/} |"
    done
done <"$scratch/modules" >"$scratch/includes"
awk -v what=include '
  NR == FNR { rank[$1] = NR; next }
  function owner(path,   m, best) {
    best = ""
    for (m in rank) if (index(path, m "/") == 1 && length(m) > length(best)) best = m
    return best
  }
  {
    from = owner($1); to = owner($2)
    if (from != "" && to != "" && rank[to] > rank[from]) {
      printf "%s: includes %s, from %s above %s\n", $1, $2, to, from
      bad = 1
    }
  }
  END { exit bad }' "$scratch/modules" "$scratch/includes" || status=1

# 2. Targets: each target's module from the file that makes it, the links from cmake's graph.
while read -r module; do
  sed -n 's/^[[:space:]]*\(add_library\|add_executable\|vx_add_test\|vx_add_bench\|vx_add_fuzzer\)(\([A-Za-z0-9_]*\).*/\2/p' \
    "$source_dir/$module/CMakeLists.txt" | sed "s|\$| $module|"
done <"$scratch/modules" >"$scratch/targets"
cmake -S "$source_dir" -B "$scratch/build" -G Ninja -DVX_BENCH=ON --graphviz="$scratch/graph/targets.dot" \
  >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; exit 1; }
sed -n 's|.*-> .*// \([^ ]*\) -> \([^ ]*\)$|\1 \2|p' "$scratch/graph/targets.dot" | sort -u >"$scratch/links"
awk '
  FILENAME == ARGV[1] { rank[$1] = FNR; next }
  FILENAME == ARGV[2] { home[$1] = $2; next }
  ($1 in home) && ($2 in home) && rank[home[$2]] > rank[home[$1]] {
    printf "%s (%s) links %s (%s), a module above it\n", $1, home[$1], $2, home[$2]
    bad = 1
  }
  END { exit bad }' "$scratch/modules" "$scratch/targets" "$scratch/links" || status=1
if ! tsort "$scratch/links" >/dev/null 2>"$scratch/cycles"; then
  echo "the target graph has a cycle:"
  cat "$scratch/cycles"
  status=1
fi

[ "$status" -eq 0 ] && echo "layers hold: $(wc -l <"$scratch/modules") modules, $(wc -l <"$scratch/links") links"
exit "$status"
