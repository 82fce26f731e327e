#!/usr/bin/env bash
# Runs the shipped example: vortan and zorfatom on a real PDB model.
# Called by the README's first command after ./setup.sh has built build/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build}

state() { printf '%-10s %s\n' "$1" "$2"; }
for prog in vortan zorfatom framelink; do
  if [ -x "$build/$prog/$prog" ]; then
    state "$prog" "built: $build/$prog/$prog"
  else
    state "$prog" "not built yet"
  fi
done
