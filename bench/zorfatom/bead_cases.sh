#!/usr/bin/env bash
# Whole bead-model cases of 500, 1000 and 2000 beads through the program
# (a fresh process each: reading, calculation, results, summary and VEMTAK
# files), timed with the shell's clock.
#
# Run: bench/zorfatom/bead_cases.sh [path of zorfatom] [N ...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$(realpath "${1:-$here/../../build/zorfatom/zorfatom}")
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(500 1000 2000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in "${sizes[@]}"; do
  dir=$work/n$n
  mkdir -p "$dir"
  # Equal beads of 1 A on a jittered cubic lattice 2 A apart.
  python3 - "$n" "$dir/model.bea" <<'PY'
import math, random, sys
n, path = int(sys.argv[1]), sys.argv[2]
random.seed(4242 + n)
side = math.ceil(n ** (1.0 / 3.0) - 1e-9)
with open(path, "w") as f:
    f.write("1.0E-8\n%6d\n" % n)
    for i in range(n):
        x = 2.0 * (i % side) + random.uniform(-0.3, 0.3)
        y = 2.0 * ((i // side) % side) + random.uniform(-0.3, 0.3)
        z = 2.0 * (i // (side * side)) + random.uniform(-0.3, 0.3)
        f.write("%10.5f %10.5f %10.5f %6.3f\n" % (x, y, z, 1.0))
PY
  printf 'Lattice %d\nlattice\nmodel.bea\n-1.\n-1.\n%d.\n0.73\n1.0\n      0\n      0\n      0\n0\n*\n' \
    "$n" "$((n * 110))" > "$dir/zorfa.dat"
  start=$(date +%s.%N)
  (cd "$dir" && "$exe" --mode beads > screen.txt)
  end=$(date +%s.%N)
  printf '%6d beads: %6.2f s   ' "$n" "$(echo "$end - $start" | bc)"
  grep -E 'Translational diffusion coefficient|Rotational diffusion coefficient|Intrinsic viscosity' \
    "$dir/lattice.res" | sed 's/^ *//' | tr -s ' ' | paste -sd ';' -
done
