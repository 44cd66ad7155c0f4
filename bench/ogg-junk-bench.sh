#!/usr/bin/env bash
# First pages of junk streams before an Ogg Vorbis file: the CPU time (user + system)
# of `kestro -w` against ogginfo's and mediainfo's on the same files, in one run. Each
# junk page (30 bytes) begins a stream of its own whose one packet no reader knows.
# Per case: the median CPU seconds of RUNS runs (default 3) of each program, the ratio
# to the best peer, and whether kestro stays within max(2 x the best peer, the best
# peer + 0.5 s). The Vorbis track and its duration must come out as without the junk.
# Run by hand:  bench/ogg-junk-bench.sh [COUNT...]     (default: 1024 100000)
# A peer run that needs more than PEER_LIMIT seconds (default 20; ogginfo takes over a
# minute on 100,000 streams) is stopped and shown as ">limit"; it then does not count
# as the best peer. The last column is kestro's peak resident memory.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${RUNS:-3}
limit=${PEER_LIMIT:-20}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1024 100000)
work=$(mktemp -d /tmp/kestro-ogg-junk-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# shellcheck source=timing.sh
source "$here/bench/timing.sh"
build_release release kestro
kestro="$here/build/release/kestro"
vorbis="$here/tests/fixtures/ogg-vorbis.ogg" # one Vorbis stream, serial number 0, 1.000 s

junk_pages() { # count out -> that many junk first pages, serial numbers 1 to count
  python3 - "$1" "$2" <<'EOF'
import struct, sys
table = []
for i in range(256):
    r = i << 24
    for _ in range(8):
        r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else r << 1
        r &= 0xFFFFFFFF
    table.append(r)
def crc(data):
    c = 0
    for b in data:
        c = ((c << 8) & 0xFFFFFFFF) ^ table[(c >> 24) ^ b]
    return c
count, out = int(sys.argv[1]), sys.argv[2]
pages = []
for serial in range(1, count + 1):
    body = b"jk"
    # version 0, first page of its stream, granule 0, page 0, checksum 0 until known
    page = b"OggS\x00\x02" + struct.pack("<qIIIB", 0, serial, 0, 0, 1) + bytes([len(body)]) + body
    pages.append(page[:22] + struct.pack("<I", crc(page)) + page[26:])
with open(out, "wb") as f:
    f.write(b"".join(pages))
EOF
}

median_cpu() { # limit command... -> median CPU seconds of `runs` runs, or ">limit"
  local i times
  times=$(for ((i = 0; i < runs; i++)); do cpu_seconds_within "$@"; done)
  if grep -q '>' <<<"$times"; then echo ">$1"; else median <<<"$times"; fi
}

peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { print $2 }'; }

# What kestro reports of the Vorbis stream: the track kinds and the file's duration.
outcome() { "$kestro" -w "$1" | awk '/^ Duration:|^ Track #/ { printf "%s;", $0 } END { print "" }'; }

expected=$(outcome "$vorbis")
echo "without junk: $expected"
ogginfo "$vorbis" | grep 'Playback length'
printf '%-8s %10s %8s %8s %9s %6s %-7s %s\n' junk bytes kestro ogginfo mediainfo ratio within "peak KiB"
status=0
for count in "${counts[@]}"; do
  file="$work/junk-$count.ogg"
  junk_pages "$count" "$work/junk"
  cat "$work/junk" "$vorbis" >"$file"
  rm -f "$work/junk"
  got=$(outcome "$file")
  if [ "$got" != "$expected" ]; then
    echo "$count junk pages: kestro reports '$got'" >&2
    status=1
  fi
  k=$(median_cpu 0 "$kestro" -w "$file")
  o=$(median_cpu "$limit" ogginfo "$file")
  m=$(median_cpu "$limit" mediainfo "$file")
  awk -v n="$count" -v size="$(stat -c %s "$file")" -v k="$k" -v o="$o" -v m="$m" \
    -v rss="$(peak "$kestro" -w "$file")" 'BEGIN {
    best = -1
    if (o !~ />/) best = o
    if (m !~ />/ && (best < 0 || m < best)) best = m
    if (best < 0) { printf "%-8s %10s %8.2f %8s %9s %6s %-7s %s\n", n, size, k, o, m, "-", "-", rss; exit }
    bound = 2 * best > best + 0.5 ? 2 * best : best + 0.5
    printf "%-8s %10s %8.2f %8s %9s %6.2f %-7s %s\n", n, size, k, o, m, k / (best < 0.01 ? 0.01 : best),
      k <= bound ? "yes" : "NO", rss
  }'
done
exit $status
