#!/usr/bin/env bash
# Runs the shipped example: zorfatom and vortan on a real PDB model
# (1ubq.pdb), in a fresh folder examples/out/.  Needs ./setup.sh first.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}
out=$here/out

rm -rf "$out"
mkdir -p "$out"
cp "$here/1ubq.pdb" "$here/zorfatom.dat" "$out/"
cd "$out"

echo "== zorfatom on 1ubq.pdb (zorfatom.dat) in $out"
if [ -x "$build/zorfatom/zorfatom" ]; then
  # The screen trace goes to a file; the results files are shown.
  "$build/zorfatom/zorfatom" > zorfatom_screen.txt
  echo "== zorfatom exit status: $? (screen output in $out/zorfatom_screen.txt)"
  for f in ubq.res ubq_ca.res summary.txt; do
    [ -s "$f" ] && { echo "== $f"; cat "$f"; }
  done
else
  echo "zorfatom is not built (run ./setup.sh)"
fi

echo
echo "== vortan on 1ubq.pdb"
if [ -x "$build/vortan/vortan" ]; then
  "$build/vortan/vortan" 1ubq.pdb
  echo "== vortan exit status: $?"
else
  echo "vortan is not built yet: its scattering computation is still to come"
fi
