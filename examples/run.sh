#!/usr/bin/env bash
# Runs the shipped examples in a fresh folder examples/out/ (needs ./setup.sh
# first) and ends with status 1 when a program fails:
#   zorfatom, bead-model mode, on tetramer.bea (zorfa.dat);
#   zorfatom, atomic-structure mode, on 1ubq.pdb (zorfatom.dat);
#   framelink on framelink/protein.prt and one step file;
#   vortan on 1ubq.pdb.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
out=$here/out
failed=()

rm -rf "$out"
mkdir -p "$out"

# run NAME FOLDER PROGRAM [ARGUMENTS...]: runs a program in FOLDER and notes
# a failure.
run() {
  local name=$1 dir=$2 prog=$3
  shift 3
  if [ ! -x "$prog" ]; then
    echo "== $name: $(basename "$prog") is not built (run ./setup.sh)"
    failed+=("$name (not built)")
    return
  fi
  echo "== $name in $dir"
  (cd "$dir" && "$prog" "$@")
  local status=$?
  echo "== $name: exit status $status"
  [ "$status" -eq 0 ] || failed+=("$name (exit status $status)")
}

show() {
  for f in "$@"; do [ -s "$f" ] && { echo "== $(basename "$f")"; cat "$f"; }; done
}

mkdir -p "$out/beads" "$out/atoms" "$out/framelink" "$out/vortan"
cp "$here/zorfa.dat" "$here/tetramer.bea" "$out/beads/"
run "zorfatom --mode beads" "$out/beads" "$build/zorfatom/zorfatom" --mode beads
show "$out/beads/tetramer.res" "$out/beads/summary.txt"

echo
cp "$here/1ubq.pdb" "$here/zorfatom.dat" "$out/atoms/"
run "zorfatom" "$out/atoms" "$build/zorfatom/zorfatom" > "$out/atoms/zorfatom_screen.txt"
tail -n 1 "$out/atoms/zorfatom_screen.txt"
echo "== zorfatom screen output in $out/atoms/zorfatom_screen.txt"
show "$out/atoms/ubq.res" "$out/atoms/ubq_ca.res" "$out/atoms/summary.txt"

echo
cp "$here/framelink/protein.prt" "$here/framelink/protein_1.prt" "$out/framelink/"
run "framelink -n 1" "$out/framelink" "$build/framelink/framelink" -n 1
show "$out/framelink/protein_movie.prt"

echo
cp "$here/1ubq.pdb" "$out/vortan/"
run "vortan" "$out/vortan" "$build/vortan/vortan" 1ubq.pdb > "$out/vortan/vortan_screen.txt"
tail -n 1 "$out/vortan/vortan_screen.txt"
echo "== vortan screen output in $out/vortan/vortan_screen.txt"
echo "== the scattering curve: $out/vortan/1ubq00.int (s, I(s), in vacuo, excluded volume, shell)"
show "$out/vortan/1ubq00.int" "$out/vortan/vortan_summary.txt"

echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "== failed: ${failed[*]}"
  exit 1
fi
echo "== all examples ran"
