#!/usr/bin/env bash
# Full Matroska analysis against mkvinfo -s, which walks the same blocks: a 1 GiB file
# of about 70,000 blocks (a 60 s x264 + Vorbis clip repeated 17 times), in the page cache.
# Run by hand:  bench/mkv-bench.sh [RUNS]   (BENCH_DIR=folder to keep the file between runs)
# Prints the median wall time of each, the ratio kestro / mkvinfo (target: 0.5 or less)
# and the peak resident memory of each.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-3}

dir=${BENCH_DIR:-}
if [ -z "$dir" ]; then
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
fi
file="$dir/kestro-bench.mkv"

# shellcheck source=timing.sh
source "$here/bench/timing.sh"
build_release release kestro
kestro="$here/build/release/kestro"

if [ ! -f "$file" ]; then
  echo "making $file"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=60" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=60" -threads "$jobs" \
    -c:v libx264 -preset ultrafast -b:v 8400k -maxrate 8400k -bufsize 8400k -c:a libvorbis -q:a 2 \
    "$dir/clip.mkv"
  ffmpeg -hide_banner -loglevel error -y -stream_loop 16 -i "$dir/clip.mkv" -c copy "$file"
  rm -f "$dir/clip.mkv"
fi
cat "$file" >/dev/null  # into the page cache

peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'; }

blocks=$(mkvinfo -s "$file" | grep -c ', track [0-9]*, timestamp ' || true)
echo "file: $(stat -c %s "$file") bytes, $blocks frames (mkvinfo -s lines)"

mkvinfo_time=$(time_runs mkvinfo -s "$file")
kestro_time=$(time_runs "$kestro" -w "$file")
printf '%-16s %9s %12s\n' contender median "peak RSS KiB"
printf '%-16s %9.3f %12s\n' "mkvinfo -s" "$mkvinfo_time" "$(peak mkvinfo -s "$file")"
printf '%-16s %9.3f %12s\n' "kestro -w" "$kestro_time" "$(peak "$kestro" -w "$file")"
awk -v k="$kestro_time" -v m="$mkvinfo_time" 'BEGIN { printf "ratio kestro / mkvinfo: %.3f (target 0.5 or less)\n", k / m }'
