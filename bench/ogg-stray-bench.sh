#!/usr/bin/env bash
# Sparse Ogg files as a partly written or preallocated file leaves them: an Ogg Vorbis
# head, then holes with an island of bytes every so often up to the file's size. The
# CPU time (user + system) of `kestro -w` on the sparse file against its twin, the same
# bytes with the zeros written out (no hole), and against mediainfo's on the sparse
# file, with the file out of the page cache before each run (cold) and in it (warm):
# the median of RUNS runs (default 3). The sparse file must stay within 1.5 x the twin
# + 0.1 s; against mediainfo the ratio is shown. Both files must give the same report,
# byte for byte, with the Vorbis track and the duration of the head alone.
# The islands (KIND):
#   byte    one stray byte at each multiple of the spacing (the default);
#   OggS    a capture pattern ending at each multiple, where a hole begins: a page
#           that the hole's zeros would complete;
#   head255 a page header of 255 segments with its table (255 each) ending at each
#           multiple: a page whose body runs on over the hole into the next islands.
# Run by hand:  bench/ogg-stray-bench.sh [SIZE:SPACING[:KIND]...]
#   (default: 1 GB for each kind at 4, 8, 16, 52, 64, 256, 512 and 1,020 KiB; at 52 KiB
#   the holes are the shortest that kestro passes unread)
# KESTRO=path times another kestro binary; KESTRO_BEFORE=path also times an older
# build on the same files (columns "before" and "b-twin").
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${RUNS:-3}
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  for kind in byte OggS head255; do
    for spacing in 4096 8192 16384 53248 65536 262144 524288 1044480; do cases+=("1000000000:$spacing:$kind"); done
  done
fi
work=$(mktemp -d "${BENCH_DIR:-/tmp}/kestro-ogg-stray-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# shellcheck source=timing.sh
source "$here/bench/timing.sh"
[ -n "${KESTRO:-}" ] || build_release release kestro
kestro=${KESTRO:-$here/build/release/kestro}
before=${KESTRO_BEFORE:-}
vorbis="$here/tests/fixtures/ogg-vorbis.ogg" # one Vorbis stream, 1.000 s

make_file() { # out size spacing kind -> the head, then the islands up to the size
  python3 - "$vorbis" "$@" <<'EOF'
import os, sys
head, out, size, spacing, kind = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
if kind == "byte":
    island, shift = b"x", 0
elif kind == "OggS":
    island = b"OggS"
    shift = -len(island)
elif kind == "head255":
    # Version 0, no flags, granule 0, serial number 2, page 1, a checksum no page has,
    # then 255 segments of 255 bytes: a body of 65,025 bytes.
    island = b"OggS\0\0" + bytes(8) + (2).to_bytes(4, "little") + (1).to_bytes(4, "little") + b"\1\2\3\4"
    island += bytes([255]) + bytes([255] * 255)
    shift = -len(island)
else:
    sys.exit("unknown kind " + kind)
with open(head, "rb") as f:
    data = f.read()
with open(out, "wb") as f:
    f.write(data)
    f.truncate(size)
    for at in range(spacing, size, spacing):
        start = at + shift
        if start >= len(data) and start + len(island) <= size:
            f.seek(start)
            f.write(island)
    f.flush()
    os.fsync(f.fileno())
EOF
}

cached_kib() { fincore -n -b -o RES "$1" 2>/dev/null | awk '{ printf "%d", $1 / 1024 }'; }
evict() { # the file out of the page cache, holes too; all caches where that does not do
  dd if="$1" iflag=nocache count=0 status=none
  if [ "$(cached_kib "$1")" -ge 1024 ] && [ -w /proc/sys/vm/drop_caches ]; then
    sync
    echo 3 >/proc/sys/vm/drop_caches
  fi
}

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

# What kestro reports of the file, but for its path (the first line).
report() { "$1" -w "$2" | tail -n +2; }
outcome() { report "$kestro" "$1" | awk '/^ Duration:|^ Track #/ { printf "%s;", $0 } END { print "" }'; }

expected=$(outcome "$vorbis")
echo "head alone: $expected"
printf '%-10s %-8s %-7s %-5s %7s %7s %6s %7s %-6s %9s %7s' size spacing kind cache sparse twin ratio bound within \
  mediainfo m-ratio
[ -z "$before" ] || printf ' %7s %7s %6s' before b-twin ratio
echo
status=0
mkdir -p "$work/sparse" "$work/twin"
for c in "${cases[@]}"; do
  IFS=: read -r size spacing kind <<<"$c"
  kind=${kind:-byte}
  file="$work/sparse/stray-$size-$spacing-$kind.ogg"
  twin="$work/twin/stray-$size-$spacing-$kind.ogg"
  make_file "$file" "$size" "$spacing" "$kind"
  cp --sparse=never "$file" "$twin"
  sync "$twin"
  got=$(outcome "$file")
  if [ "$got" != "$expected" ]; then
    echo "$file: kestro reports '$got'" >&2
    status=1
  fi
  if ! cmp -s <(report "$kestro" "$file") <(report "$kestro" "$twin"); then
    echo "$file: the report differs from the twin's" >&2
    status=1
  fi
  for mode in cold warm; do
    k=$(cpu_runs "$mode" "$file" "$kestro" -w "$file")
    t=$(cpu_runs "$mode" "$twin" "$kestro" -w "$twin")
    m=$(cpu_runs "$mode" "$file" mediainfo "$file")
    b=- bt=-
    if [ -n "$before" ]; then
      b=$(cpu_runs "$mode" "$file" "$before" -w "$file")
      bt=$(cpu_runs "$mode" "$twin" "$before" -w "$twin")
    fi
    line=$(awk -v size="$size" -v spacing="$spacing" -v kind="$kind" -v mode="$mode" -v k="$k" -v t="$t" -v m="$m" \
      -v b="$b" -v bt="$bt" 'BEGIN {
      bound = 1.5 * t + 0.1
      printf "%-10s %-8s %-7s %-5s %7.2f %7.2f %6.2f %7.2f %-6s %9.2f %7.2f", size, spacing, kind, mode, k, t,
        k / (t < 0.01 ? 0.01 : t), bound, k <= bound ? "yes" : "NO", m, k / (m < 0.01 ? 0.01 : m)
      if (b != "-") printf " %7.2f %7.2f %6.2f", b, bt, b / (bt < 0.01 ? 0.01 : bt)
      print ""
    }')
    echo "$line"
    [[ "$line" != *" NO "* ]] || status=1
  done
  echo "  $(du -k "$file" | cut -f1) KiB on disk"
  rm -f "$file" "$twin"
done
exit $status
