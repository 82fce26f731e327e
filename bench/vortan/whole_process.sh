#!/usr/bin/env bash
# Whole-process timing of vortan: lysozyme (tests/vortan/1hel.pdb, 1001
# atoms) at the defaults, and a 5,005-atom protein (five copies of
# lysozyme, 60 angstrom apart) at /lm 50 /ns 101.  Each case runs REPEAT
# times (default 11) in a scratch folder; the median wall time and the
# median CPU time (user + system) are printed.
# With perf on the machine, the share of each routine of one run follows.
#
#   bench/vortan/whole_process.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
build=$(cd "${1:-$root/build}" && pwd)
vortan=$build/vortan/vortan
repeat=${REPEAT:-11}
[ -x "$vortan" ] || { echo "no $vortan (build first)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/tests/vortan/1hel.pdb" "$work/1hel.pdb"
# Five copies of the ATOM records, shifted along x by 0, 60, ..., 240.
awk '/^ATOM/ { for (k = 0; k < 5; k++) lines[k] = lines[k] sprintf("%s%8.3f%s\n", substr($0, 1, 30), substr($0, 31, 8) + 60 * k, substr($0, 39)) }
     END { for (k = 0; k < 5; k++) printf "%s", lines[k]; print "END" }' \
  "$root/tests/vortan/1hel.pdb" > "$work/big5.pdb"
echo "atoms of big5.pdb: $(grep -c '^ATOM' "$work/big5.pdb")"

# CPU time (user + system, ms) of the finished children of this shell
# (times must run in the shell itself, not in a command substitution).
children_cpu_ms() {
  tail -1 "$1" | tr 'ms' '  ' |
    awk '{ printf "%.3f", ($1 * 60 + $2 + $3 * 60 + $4) * 1000 }'
}

median_ms() {   # median_ms ARGS... : median wall and CPU time of REPEAT runs, ms
  local t=() c=()
  for ((i = 0; i < repeat; i++)); do
    rm -f "$work"/*[0-9][0-9].* "$work/vortan_summary.txt"
    local a b ca cb
    a=$(date +%s%N)
    times > "$work/times0.txt"
    (cd "$work" && "$vortan" "$@" > /dev/null)
    times > "$work/times1.txt"
    b=$(date +%s%N)
    ca=$(children_cpu_ms "$work/times0.txt")
    cb=$(children_cpu_ms "$work/times1.txt")
    t+=($(( (b - a) / 1000 )))
    c+=($(awk -v x="$ca" -v y="$cb" 'BEGIN { printf "%d", (y - x) * 1000 }'))
  done
  local wall cpu
  wall=$(printf '%s\n' "${t[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] / 1000 }')
  cpu=$(printf '%s\n' "${c[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] / 1000 }')
  echo "$wall ms wall, $cpu ms CPU"
}

echo "lysozyme, defaults (/lm 15 /fb 17 /ns 51 /sm 0.5): $(median_ms 1hel.pdb)"
echo "5,005 atoms, /lm 50 /ns 101:                         $(median_ms big5.pdb /lm 50 /ns 101)"

if command -v perf > /dev/null 2>&1; then
  for c in "1hel.pdb" "big5.pdb /lm 50 /ns 101"; do
    echo "== shares of one run: vortan $c"
    rm -f "$work"/*[0-9][0-9].*
    # shellcheck disable=SC2086
    (cd "$work" && perf record -q -F 10000 -o perf.data "$vortan" $c > /dev/null 2>&1 &&
      perf report -i perf.data --stdio --no-children --sort symbol 2>/dev/null |
      grep -E '^ +[0-9]+\.[0-9]+%' | sed -E 's/[ -]+$//' | cut -c1-110 | head -12)
  done
fi
