#!/usr/bin/env bash
# Inputs that once made our own readers slow without bound, against the peers that read
# the same files: the CPU time (user + system) of `kestro -w` and of each peer on each
# file, and the ratio to the best peer (target: 2 or less). The inputs are made in a
# temporary folder and removed at the end; the 10 GB ones are sparse files.
#   bench/stall-bench.sh               (KESTRO=path times another kestro binary, e.g. an
#                                       older build, on the same inputs)
# Cases: Seek entries that all name one Chapters element; 100,000 TrackEntries with
# 100,000 blocks; 100,000 chapters in one element; a valid Matroska head and one
# Cluster, then zeros to 10 GB (sparse) and to 1 GiB (preallocated with fallocate); a
# few Ogg pages, then zeros to 10 GB (sparse).
# A peer that needs more than PEER_LIMIT seconds (default 60) is stopped and shown as
# ">limit"; it then does not count as the best peer.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
limit=${PEER_LIMIT:-60}
work=$(mktemp -d /tmp/kestro-stall-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# shellcheck source=timing.sh
source "$here/bench/timing.sh"
build_release bench kestro cost_bench_input
kestro=${KESTRO:-$here/build/bench/kestro}
make_input="$here/build/bench/bench/cost_bench_input"

printf '%-22s %12s %9s %9s %9s %9s %7s\n' case size kestro mkvinfo mediainfo ogginfo ratio
run_case() { # name file peers...
  local name=$1 file=$2
  shift 2
  cat "$file" >/dev/null 2>&1 || true
  local ours best="" col mk="-" mi="-" oi="-"
  ours=$(cpu_seconds "$kestro" -w "$file")
  for peer in "$@"; do
    col=$(cpu_seconds_within "$limit" "$peer" "$file")
    case $peer in
      mkvinfo) mk=$col ;;
      mediainfo) mi=$col ;;
      ogginfo) oi=$col ;;
    esac
    if [[ $col != ">"* ]] && { [ -z "$best" ] || awk -v a="$col" -v b="$best" 'BEGIN { exit !(a < b) }'; }; then
      best=$col
    fi
  done
  # CPU times below 0.01 s are counted as 0.01, so that a ratio stays defined.
  local ratio
  ratio=$(awk -v k="$ours" -v b="${best:-0}" 'BEGIN { if (b < 0.01) b = 0.01; if (k < 0.01) k = 0.01; printf "%.2f", k / b }')
  printf '%-22s %12s %9s %9s %9s %9s %7s\n' "$name" "$(stat -c %s "$file")" "$ours" "$mk" "$mi" "$oi" "$ratio"
}

"$make_input" seeks "$work/seeks.mkv" 10000 1000
run_case "seeks x chapters" "$work/seeks.mkv" mkvinfo mediainfo
"$make_input" tracks "$work/tracks.mkv" 100000 100000
run_case "100,000 tracks" "$work/tracks.mkv" mkvinfo mediainfo
"$make_input" chapters "$work/chapters.mkv" 100000
run_case "100,000 chapters" "$work/chapters.mkv" mkvinfo mediainfo
rm -f "$work"/*.mkv

"$make_input" mkvzeros "$work/zeros.mkv" 10000000000
run_case "mkv + zeros, sparse" "$work/zeros.mkv" mkvinfo mediainfo
rm -f "$work/zeros.mkv"
"$make_input" mkvzeros "$work/prealloc.mkv" 1073741824
if fallocate -l 1073741824 "$work/prealloc.mkv" 2>/dev/null; then
  run_case "mkv + zeros, fallocate" "$work/prealloc.mkv" mkvinfo mediainfo
fi
rm -f "$work/prealloc.mkv"

"$make_input" oggzeros "$work/zeros.ogg" 10000000000
run_case "ogg + zeros, sparse" "$work/zeros.ogg" ogginfo mediainfo
rm -f "$work/zeros.ogg"
