#!/usr/bin/env bash
# Analysis of a 1 GiB AVI (MPEG-4 video, MP3 audio) by `kestro -w` against `mediainfo`
# on the same file, one run each with the file in the page cache. Run by hand:
#   bench/avi-walker-bench.sh        (BENCH_DIR=folder for the made file, else a temp folder)
# Prints both wall times and their ratio (kestro / mediainfo; the target is at most 2.0).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 3 ] && jobs=3

cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DKESTRO_TESTS=OFF >/dev/null
cmake --build "$here/build/release" -j "$jobs" --target kestro -- --no-print-directory >/dev/null
kestro="$here/build/release/kestro"

dir=${BENCH_DIR:-$(mktemp -d)}
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$dir"' EXIT
file="$dir/kestro-bench-1GiB.avi"
if [ ! -f "$file" ]; then
  echo "making $file"
  # Ten seconds of busy picture and tone, then copied over and over up to 1 GiB: the
  # muxer writes the OpenDML extension RIFFs a file of that size needs.
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=10" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=10" \
    -c:v mpeg4 -q:v 2 -c:a libmp3lame -b:a 192k "$dir/clip.avi"
  ffmpeg -hide_banner -loglevel error -y -stream_loop -1 -i "$dir/clip.avi" -c copy -fs 1073741824 "$file"
  rm -f "$dir/clip.avi"
fi
cat "$file" >/dev/null  # into the page cache

# shellcheck source=bench/timing.sh
source "$here/bench/timing.sh"

ls -l "$file"
reference=$(seconds mediainfo "$file")
ours=$(seconds "$kestro" -w "$file")
"$kestro" -w "$file" | grep -E "size:|trac:" || true
printf '%-12s %8s\n' program seconds
printf '%-12s %8.3f\n' mediainfo "$reference" "kestro -w" "$ours"
awk -v a="$ours" -v b="$reference" 'BEGIN { printf "ratio kestro/mediainfo: %.2f (target <= 2.0)\n", a / b }'
