#!/usr/bin/env bash
# The Ogg reader against ogginfo, which also walks every page of the file: one run of
# each on the same 1 GiB Ogg Vorbis file in the page cache, the ratio of their wall
# times (below 1 = kestro faster) and the peak memory of both.
# Run by hand:  bench/ogg-bench.sh        (the file is made in a temporary folder)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d /tmp/kestro-ogg-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# shellcheck source=timing.sh
source "$here/bench/timing.sh"
build_release bench kestro ogg_bench_input
kestro="$here/build/bench/kestro"

# A minute of loud noise at the highest quality gives large packets; they are
# repeated to 1 GiB with granules as an encoder writes them.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "anoisesrc=d=60:c=white:r=48000:a=0.5" -ac 2 \
  -c:a libvorbis -q:a 10 "$work/source.ogg"
"$here/build/bench/bench/ogg_bench_input" "$work/source.ogg" "$work/big.ogg" 1073741824
cat "$work/big.ogg" >/dev/null  # into the page cache

peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { print $2 }'; }

"$kestro" -w "$work/big.ogg" | sed -n '2,10p'
ogginfo "$work/big.ogg" | grep -E 'Playback length|Total data length'
k=$(seconds "$kestro" -w "$work/big.ogg" 2>/dev/null)
o=$(seconds ogginfo "$work/big.ogg" 2>/dev/null)
printf '%-18s %9s %14s\n' contender seconds "peak RSS KiB"
printf '%-18s %9.3f %14s\n' "ogginfo" "$o" "$(peak ogginfo "$work/big.ogg")"
printf '%-18s %9.3f %14s\n' "kestro -w" "$k" "$(peak "$kestro" -w "$work/big.ogg")"
awk -v k="$k" -v o="$o" 'BEGIN { printf "ratio kestro/ogginfo: %.3f (target <= 0.5)\n", k / o }'
