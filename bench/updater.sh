#!/usr/bin/env bash
# Updater benchmark under Wine on a virtual display: bench/updater.sh [runs] [background handles]
# Prints the time from the updater's start to its window on screen, the time of one scan pass with
# 20 held entries spread over 5 holder processes, and the longest time the update window's thread
# does not handle messages during such a pass next to one single lock scan ("ratio stall/single"),
# ending with "longest stall ms (pass): N" (any pass after the first) and "longest stall ms (first
# tick): N" (job read and first pass), measured until each pass's scan result has been applied;
# then "longest stall ms (2 GB copy): N" (one file of [copy MB], default 2048, copied by a pass) and
# "longest stall ms (Alle beenden, 6 holders each 2 s to close): N".
#   bench/updater.sh [runs] [background handles] [copy MB]
# The big copy needs twice its size free on the disk of the Wine prefix's temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
export BUILD_DIR=$build
"$root/scripts/build" >/dev/null
. "$root/scripts/wine-env"
copyMb=${3:-2048}
free=$(df -Pm "${WINEPREFIX:-$build/wineprefix}" 2>/dev/null | awk 'NR==2 {print $4}')
if [ -n "$free" ] && [ "$free" -lt $((copyMb * 2 + 512)) ]; then
  echo "only $free MB free: the big copy is made with $((free / 4)) MB" >&2
  copyMb=$((free / 4))
fi
xvfb-run -a -s "-screen 0 1280x1024x24" wine64 "$build/bin/updater_bench.exe" -r "${1:-5}" -l "${2:-4000}" -c "$copyMb"
