#!/usr/bin/env bash
# Sparse Ogg files as a partly written or preallocated file leaves them: an Ogg Vorbis
# head, then holes with one stray byte every so often up to the file's size. The CPU
# time (user + system) of `kestro -w` against mediainfo's on the same file in the same
# run, with the file out of the page cache before each run (cold) and in it (warm): the
# median of RUNS runs (default 3), the ratio, and whether kestro stays within
# max(2 x mediainfo, mediainfo + 0.5 s). The Vorbis track and its duration must come
# out as from the head alone.
# A case with stray BYTES puts them where each hole begins (they end at each multiple
# of the spacing; "OggS" there begins a page that the hole's zeros would complete), and
# kestro is timed on its twin too, the same file with one plain byte in that place: it
# must stay within 1.5 x the twin + 0.1 s. Strays that dense cost kestro some 20 to 40 us
# each, since it walks every page where mediainfo reads only the ends, so the twin is
# the bound there, not mediainfo.
# Run by hand:  bench/ogg-stray-bench.sh [SIZE:SPACING[:BYTES]...]
#   (default: 8 GB with a byte every 1,020 KiB, 2 GB with a byte every 512 KiB, 2 GB
#   with "OggS" every 64 KiB, 8 GB with "OggS" every 256 KiB)
# KESTRO=path times another kestro binary (an older build, say).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${RUNS:-3}
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(8000000000:1044480 2000000000:524288 2000000000:65536:OggS 8000000000:262144:OggS)
work=$(mktemp -d /tmp/kestro-ogg-stray-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# shellcheck source=timing.sh
source "$here/bench/timing.sh"
[ -n "${KESTRO:-}" ] || build_release release kestro
kestro=${KESTRO:-$here/build/release/kestro}
vorbis="$here/tests/fixtures/ogg-vorbis.ogg" # one Vorbis stream, 1.000 s

make_file() { # out size spacing [bytes] -> the head, then a stray byte at every multiple
  # of spacing, or the bytes given ending at each
  python3 - "$vorbis" "$@" <<'EOF'
import os, sys
head, out, size, spacing = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
stray = sys.argv[5].encode() if len(sys.argv) > 5 else b""
with open(head, "rb") as f:
    data = f.read()
with open(out, "wb") as f:
    f.write(data)
    f.truncate(size)
    for at in range(spacing, size, spacing):
        start = at - len(stray) if stray else at
        if start >= len(data):
            f.seek(start)
            f.write(stray or b"x")
    f.flush()
    os.fsync(f.fileno())
EOF
}

evict() { dd if="$1" iflag=nocache count=0 status=none; }
cached_kib() { fincore -n -b -o RES "$1" 2>/dev/null | awk '{ printf "%d", $1 / 1024 }'; }

cpu_runs() { # cold|warm file command... -> median CPU seconds of `runs` runs
  local mode=$1 file=$2 i
  shift 2
  # Warm: every page in the cache, holes too, as after any whole read of the file.
  [ "$mode" = cold ] || cat "$file" >/dev/null
  for ((i = 0; i < runs; i++)); do
    [ "$mode" = warm ] || evict "$file"
    cpu_seconds "$@"
  done | median
}

# What kestro reports of the Vorbis stream: the track kinds and the file's duration.
outcome() { "$kestro" -w "$1" | awk '/^ Duration:|^ Track #/ { printf "%s;", $0 } END { print "" }'; }

expected=$(outcome "$vorbis")
echo "head alone: $expected"
printf '%-12s %-9s %-5s %-5s %8s %9s %6s %8s %s\n' size spacing bytes cache kestro mediainfo ratio limit within
status=0
for c in "${cases[@]}"; do
  IFS=: read -r size spacing stray <<<"$c"
  file="$work/stray-$size-$spacing.ogg"
  twin="$work/twin-$size-$spacing.ogg"
  files=("$file")
  make_file "$file" "$size" "$spacing" ${stray:+"$stray"}
  # The twin: a plain byte where the stray bytes end.
  if [ -n "$stray" ]; then
    make_file "$twin" "$size" "$spacing" x
    files+=("$twin")
  fi
  for f in "${files[@]}"; do
    got=$(outcome "$f")
    if [ "$got" != "$expected" ]; then
      echo "$f: kestro reports '$got'" >&2
      status=1
    fi
    # The cold runs must start with the file out of the page cache.
    evict "$f"
    [ "$(cached_kib "$f")" -lt 1024 ] || echo "note: $f stays in the page cache after eviction" >&2
  done
  for mode in cold warm; do
    k=$(cpu_runs "$mode" "$file" "$kestro" -w "$file")
    t=-
    [ -z "$stray" ] || t=$(cpu_runs "$mode" "$twin" "$kestro" -w "$twin")
    m=$(cpu_runs "$mode" "$file" mediainfo "$file")
    awk -v size="$size" -v spacing="$spacing" -v stray="${stray:-x}" -v mode="$mode" -v k="$k" -v t="$t" -v m="$m" 'BEGIN {
      limit = (2 * m > m + 0.5) ? 2 * m : m + 0.5
      printf "%-12s %-9s %-5s %-5s %8.2f %9.2f %6.2f %8.2f %s\n", size, spacing, stray, mode, k, m,
        k / (m < 0.01 ? 0.01 : m), limit, k <= limit ? "yes" : "NO"
      if (t != "-") {
        bound = 1.5 * t + 0.1
        printf "  twin, a plain byte there: kestro %.2f; %.2f <= 1.5 x %.2f + 0.1 = %.2f: %s\n", t, k, t, bound,
          k <= bound ? "yes" : "NO"
      }
    }'
  done
  echo "  $(du -k "$file" | cut -f1) KiB on disk"
  rm -f "${files[@]}"
done
exit $status
