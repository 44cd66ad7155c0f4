#!/usr/bin/env bash
# A Matroska file of 2 GB (SIZE=bytes for another size) whose Segment reaches its end:
# a sound head and one Cluster, then zeros with one 0x80 byte every 512 KiB, as a
# sparse file. The CPU time (user + system) of `kestro -w` against mkvinfo on the same
# file in the same run, the ratio, and whether kestro stays within
# max(2 x mkvinfo, mkvinfo + 0.5 s). Run by hand: bench/mkv-stray-bench.sh
# (KESTRO=path times another kestro binary, e.g. an older build; BENCH_DIR=folder keeps
# the file there and uses it again.)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
size=${SIZE:-2147483648}
spacing=524288
work=${BENCH_DIR:-$(mktemp -d /tmp/kestro-mkv-stray.XXXXXX)}
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$work"' EXIT

# shellcheck source=timing.sh
source "$here/bench/timing.sh"
build_release release kestro
kestro=${KESTRO:-$here/build/release/kestro}
file="$work/stray.mkv"

make_file() {
  # Written to a pipe, the muxer gives the Segment an unknown size (8 bytes after its ID).
  ffmpeg -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" \
    -c:a libvorbis -f matroska - >"$file"
  head_size=$(stat -c %s "$file")
  [ "$head_size" -lt "$spacing" ] || { echo "head too large: $head_size" >&2; exit 1; }
  at=$(LC_ALL=C grep -obUaP '\x18\x53\x80\x67' "$file" | head -n 1 | cut -d: -f1)
  # The Segment's size: from its data start to the end of the file, as an 8-byte VINT.
  data_size=$((size - at - 12))
  printf "$(printf '\\x01\\x%02x\\x%02x\\x%02x\\x%02x\\x%02x\\x%02x\\x%02x' \
    $(((data_size >> 48) & 255)) $(((data_size >> 40) & 255)) $(((data_size >> 32) & 255)) \
    $(((data_size >> 24) & 255)) $(((data_size >> 16) & 255)) $(((data_size >> 8) & 255)) $((data_size & 255)))" |
    dd of="$file" bs=1 seek=$((at + 4)) conv=notrunc status=none
  truncate -s "$size" "$file"
  for ((offset = spacing; offset < size; offset += spacing)); do
    printf '\x80' | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
  done
  # Written out, as a download program's file is by the time it is read.
  sync "$file"
}
[ -f "$file" ] && [ "$(stat -c %s "$file")" = "$size" ] || make_file
echo "$(stat -c %s "$file") bytes, $(du -k "$file" | cut -f1) KiB on disk"

# Warm, as the other benchmarks run: a hole read for the first time costs the kernel
# a zeroed page of cache, for both programs alike.
cat "$file" >/dev/null
ours=$(cpu_seconds_within 600 "$kestro" -w "$file")
peer=$(cpu_seconds_within 600 mkvinfo "$file")
awk -v k="$ours" -v m="$peer" 'BEGIN {
  if (k ~ /^>/ || m ~ /^>/) { printf "kestro %s s  mkvinfo %s s  (stopped)\n", k, m; exit 1 }
  b = m < 0.01 ? 0.01 : m
  limit = (2 * m > m + 0.5) ? 2 * m : m + 0.5
  printf "kestro %.2f s  mkvinfo %.2f s  ratio %.2f  limit %.2f s: %s\n", k, m, k / b, limit, (k <= limit) ? "within" : "OVER"
}'
