#!/usr/bin/env bash
# Copy benchmark under Wine: bench/copies.sh [-n files] [-k KB per file] [-g MB of the big file] [-r runs]
# A job of many small files (default 2 000 of 20 KB) and one of one big file (default 1 024 MB, -g 0
# leaves it out) through the real update run, each next to a plain loop of the same durable steps
# (copy to a temporary name, flush, replacing rename with write-through, delete the source), runs
# alternating. The big file needs about three times its size free on the disk of the Wine prefix.
# Ends with "ratio job/floor (2000 files): X" and "ratio job/floor (1 GB file): X".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
export BUILD_DIR=$build
"$root/scripts/build" copies_bench >/dev/null
. "$root/scripts/wine-env"
wine64 "$build/bin/copies_bench.exe" "$@"
