#!/usr/bin/env bash
# The AVI analysis of `kestro -w` against `mediainfo` on the same files, measured in one
# run. Run by hand:
#   bench/avi-walker-bench.sh            every part
#   bench/avi-walker-bench.sh big        one part: big, folder, cold, hostile, damaged
# BENCH_DIR=folder keeps the made files there (else a temp folder, removed at the end);
# KESTRO_BEFORE=path also times an older kestro on the hostile and damaged files (each
# run cut at 120 s). Parts and targets (kestro / mediainfo):
#   big      a 1.2 GB AVI (MPEG-4 10 Mbit/s + MP3, two RIFFs), page cache warm: <= 1.2
#   folder   600 small AVI/MP4/MKV files in one folder, warm: <= 1.0
#   cold     the 1.2 GB AVI out of the page cache, against one `cat` of it: <= 1.0
#   hostile  zeros after the header list (64 MB; a sparse 10 GB file whose RIFF size is
#            0xFFFFFFFF) and 10 million zero-size 00dc chunks: CPU seconds <= 2.0
#   damaged  40,000 and 100,000 extension RIFFs whose links overlap, an OpenDML file whose
#            last RIFF has an empty movi, 2 GB of zeros (sparse) with a stray head every
#            512 KiB: CPU seconds within max(2 x mediainfo's, mediainfo's + 0.5 s)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
parts=${1:-big folder cold hostile damaged}
runs=${RUNS:-9}

# shellcheck source=bench/timing.sh
source "$here/bench/timing.sh"
build_release release kestro
kestro="$here/build/release/kestro"
before=${KESTRO_BEFORE:-}

dir=${BENCH_DIR:-$(mktemp -d)}
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$dir"' EXIT

# Wall seconds of both commands, run in turns so that a busy machine slows both alike;
# prints the two medians and their ratio.
compare() { # label target -- command A... -- command B...
  local label=$1 target=$2 i a b
  shift 3
  local -a first=() second=()
  while [ "$1" != "--" ]; do first+=("$1"); shift; done
  shift
  second=("$@")
  : >"$dir/a.times"
  : >"$dir/b.times"
  for ((i = 0; i < runs; i++)); do
    seconds "${first[@]}" >>"$dir/a.times"
    seconds "${second[@]}" >>"$dir/b.times"
  done
  a=$(median <"$dir/a.times")
  b=$(median <"$dir/b.times")
  awk -v l="$label" -v a="$a" -v b="$b" -v t="$target" \
    'BEGIN { printf "%-34s kestro %7.3f s  reference %7.3f s  ratio %.2f (target <= %s)\n", l, a, b, a / b, t }'
}

big="$dir/kestro-bench-1.2GB.avi"
make_big() {
  [ -f "$big" ] && return
  echo "making $big"
  # Twenty seconds of busy picture at 10 Mbit/s and a tone, copied over and over to
  # 1.2 GB: the muxer writes the extension RIFF that a file over 1 GiB needs.
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=20" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=20" \
    -c:v mpeg4 -b:v 10M -maxrate 10M -bufsize 2M -c:a libmp3lame -b:a 192k "$dir/clip.avi"
  ffmpeg -hide_banner -loglevel error -y -stream_loop -1 -i "$dir/clip.avi" -c copy -fs 1200000000 "$big"
  rm -f "$dir/clip.avi"
}

# Drops the file from the page cache (the kernel keeps what another process maps).
evict() { dd if="$1" iflag=nocache count=0 status=none; }

for part in $parts; do
  case $part in
    big)
      make_big
      cat "$big" >/dev/null
      ls -l "$big"
      "$kestro" -w "$big" | grep -E "size:|trac:" || true
      for which in v:0 a:0; do
        printf 'ffprobe %s bytes: ' "$which"
        ffprobe -v error -select_streams "$which" -show_entries packet=size -of csv=p=0 "$big" |
          awk '{ s += $1 } END { print s }'
      done
      compare "1.2 GB AVI, warm" 1.2 -- "$kestro" -w "$big" -- mediainfo "$big"
      ;;
    folder)
      folder="$dir/small"
      if [ ! -d "$folder" ]; then
        echo "making 600 small files in $folder"
        mkdir -p "$folder"
        ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" \
          -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" -c:v mpeg4 -c:a libmp3lame "$dir/s.avi"
        ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" \
          -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" -c:v libx264 -c:a aac "$dir/s.mp4"
        ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" \
          -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" -c:v libx264 -c:a libvorbis "$dir/s.mkv"
        for i in $(seq -w 1 200); do
          cp "$dir/s.avi" "$folder/a$i.avi"
          cp "$dir/s.mp4" "$folder/m$i.mp4"
          cp "$dir/s.mkv" "$folder/k$i.mkv"
        done
      fi
      cat "$folder"/* >/dev/null
      runs_saved=$runs
      runs=3
      compare "600 small AVI/MP4/MKV, warm" 1.0 -- "$kestro" -w "$folder" -- mediainfo "$folder"
      runs=$runs_saved
      ;;
    cold)
      make_big
      : >"$dir/a.times"
      : >"$dir/b.times"
      for ((i = 0; i < 3; i++)); do
        evict "$big"
        seconds "$kestro" -w "$big" >>"$dir/a.times"
        evict "$big"
        seconds cat "$big" >>"$dir/b.times"
      done
      awk -v a="$(median <"$dir/a.times")" -v b="$(median <"$dir/b.times")" \
        'BEGIN { printf "%-34s kestro %7.3f s  one cat  %7.3f s  ratio %.2f (target <= 1.0)\n", "1.2 GB AVI, cold", a, b, a / b }'
      ;;
    hostile)
      # RIFF AVI files built byte by byte: a header list, then what the case needs.
      python3 - "$dir" <<'EOF'
import os, struct, sys
d = sys.argv[1]
def chunk(fourcc, payload):
    return fourcc + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) % 2 else b"")
def lst(kind, content):
    return b"LIST" + struct.pack("<I", len(content) + 4) + kind + content
avih = struct.pack("<10I4x4x4x4x", 40000, 0, 0, 0x10, 25, 0, 1, 0, 320, 240)
strh = b"vids" + b"FMP4" + struct.pack("<IHHIIIIIIIIhhhh", 0, 0, 0, 0, 1, 25, 0, 25, 0, 10000, 0, 0, 0, 320, 240)
strf = struct.pack("<IiiHHIIiiII", 40, 320, 240, 1, 24, 0x34504D46, 320 * 240 * 3, 0, 0, 0, 0)
hdrl = lst(b"hdrl", chunk(b"avih", avih) + lst(b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
def riff(size, content):
    return b"RIFF" + struct.pack("<I", size) + b"AVI " + content
with open(os.path.join(d, "zeros-64MB.avi"), "wb") as f:
    zeros = 64 << 20
    f.write(riff(4 + len(hdrl) + zeros, hdrl))
    f.truncate(12 + len(hdrl) + zeros)
with open(os.path.join(d, "prealloc-10GB.avi"), "wb") as f:
    f.write(riff(0xFFFFFFFF, hdrl))
    f.truncate(10 << 30)  # sparse: what a download program leaves before the data comes
movi = chunk(b"00dc", b"") * 10_000_000
with open(os.path.join(d, "zero-chunks-80MB.avi"), "wb") as f:
    body = hdrl + lst(b"movi", movi)
    f.write(riff(4 + len(body), body))
EOF
      printf '%-22s %10s %10s %10s %8s\n' file "mediainfo" "kestro" "before" "ratio"
      for name in zeros-64MB.avi prealloc-10GB.avi zero-chunks-80MB.avi; do
        file="$dir/$name"
        reference=$(cpu_seconds_within 600 mediainfo "$file")
        ours=$(cpu_seconds_within 600 "$kestro" -w "$file")
        old="-"
        [ -n "$before" ] && old=$(cpu_seconds_within 120 "$before" -w "$file")
        ratio=$(awk -v a="$ours" -v b="$reference" 'BEGIN { if (a !~ /^>/ && b !~ /^>/ && b > 0.01) printf "%.2f", a / b; else print "n/a" }')
        printf '%-22s %10s %10s %10s %8s\n' "$name" "$reference" "$ours" "$old" "$ratio"
      done
      echo "(CPU seconds, user + system; ratio kestro / mediainfo, target <= 2.0)"
      rm -f "$dir/zeros-64MB.avi" "$dir/prealloc-10GB.avi" "$dir/zero-chunks-80MB.avi"
      ;;
    damaged)
      ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=320x240:rate=25:duration=4" \
        -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=4" -c:v mpeg4 -c:a libmp3lame "$dir/clip.avi"
      python3 - "$dir" <<'EOF'
import os, struct, sys
d = sys.argv[1]
le = lambda v: struct.pack("<I", v)
def chunk(fourcc, payload):
    return fourcc + le(len(payload)) + payload + (b"\0" if len(payload) % 2 else b"")
def lst(kind, content):
    return b"LIST" + le(len(content) + 4) + kind + content
avih = struct.pack("<10I4x4x4x4x", 40000, 0, 0, 0x10, 25, 0, 1, 0, 320, 240)
strh = b"vids" + b"FMP4" + struct.pack("<IHHIIIIIIIIhhhh", 0, 0, 0, 0, 1, 25, 0, 25, 0, 10000, 0, 0, 0, 320, 240)
strf = struct.pack("<IiiHHIIiiII", 40, 320, 240, 1, 24, 0x34504D46, 320 * 240 * 3, 0, 0, 0, 0)
hdrl = lst(b"hdrl", chunk(b"avih", avih) + lst(b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
# Links that overlap: each movi claims 0xFFFFFFF0 bytes and ends with a JUNK chunk of 24
# bytes holding the next RIFF's head and its movi head, so that each RIFF ends inside
# that chunk: 32 bytes a link. The last RIFF is whole, with an empty movi.
def heads(k, links):
    last = k == links - 1
    extra = hdrl if k == 0 else b""
    return (b"RIFF" + le(16 if last else 24 + len(extra)) + (b"AVI " if k == 0 else b"AVIX") + extra +
            b"LIST" + le(4 if last else 0xFFFFFFF0) + b"movi")
for links in (40_000, 100_000):
    parts = [heads(0, links)]
    for k in range(1, links):
        parts.append(b"JUNK" + le(24) + heads(k, links))
    with open(os.path.join(d, f"links-{links}.avi"), "wb") as f:
        f.write(b"".join(parts))
# ffmpeg's clip with its movi again in an extension RIFF (OpenDML), and the same with
# the 24 bytes of a last RIFF whose movi is empty.
clip = open(os.path.join(d, "clip.avi"), "rb").read()
at = clip.find(b"movi")
size = struct.unpack("<I", clip[at - 4:at])[0]
movi = clip[at + 4:at + size]
opendml = clip + b"RIFF" + le(len(movi) + 16) + b"AVIX" + b"LIST" + le(len(movi) + 4) + b"movi" + movi
with open(os.path.join(d, "opendml.avi"), "wb") as f:
    f.write(opendml)
with open(os.path.join(d, "opendml-empty-last.avi"), "wb") as f:
    f.write(opendml + b"RIFF" + le(16) + b"AVIX" + b"LIST" + le(4) + b"movi")
# 2 GB, sparse: the header list, then zeros with a head "x" of size 0 every 512 KiB.
with open(os.path.join(d, "stray-2GB.avi"), "wb") as f:
    head = b"RIFF" + le(0xFFFFFFFF) + b"AVI " + hdrl
    f.write(head)
    f.truncate(2 << 30)
    for at in range(len(head) + (512 << 10), (2 << 30) - 16, 512 << 10):
        f.seek(at)
        f.write(b"x\0\0\0" + le(0))
EOF
      # The sizes with and without the empty last RIFF (and what mediainfo says of them).
      for name in opendml.avi opendml-empty-last.avi; do
        printf '%-24s kestro: %s\n' "$name" "$("$kestro" -w "$dir/$name" | grep -E "size:" | tr -s ' \n' ' ')"
        printf '%-24s mediainfo StreamSize: video %s audio %s\n' "$name" \
          "$(mediainfo --Inform='Video;%StreamSize%' "$dir/$name")" "$(mediainfo --Inform='Audio;%StreamSize%' "$dir/$name")"
      done
      printf '%-24s %6s %10s %10s %10s %8s %8s %s\n' file size mediainfo kestro before ratio bound within
      for name in links-40000.avi links-100000.avi opendml-empty-last.avi stray-2GB.avi; do
        file="$dir/$name"
        cat "$file" >/dev/null
        reference=$(cpu_seconds_within 600 mediainfo "$file")
        ours=$(cpu_seconds_within 600 "$kestro" -w "$file")
        old="-"
        [ -n "$before" ] && old=$(cpu_seconds_within 120 "$before" -w "$file")
        awk -v n="$name" -v s="$(du -h --apparent-size "$file" | cut -f1)" -v a="$ours" -v b="$reference" -v o="$old" 'BEGIN {
          if (a ~ /^>/ || b ~ /^>/) { printf "%-24s %6s %10s %10s %10s %8s %8s %s\n", n, s, b, a, o, "n/a", "n/a", "no"; exit }
          bound = (2 * b > b + 0.5) ? 2 * b : b + 0.5
          ratio = b > 0.005 ? sprintf("%.2f", a / b) : "n/a"
          printf "%-24s %6s %10.2f %10.2f %10s %8s %8.2f %s\n", n, s, b, a, o, ratio, bound, (a <= bound ? "yes" : "NO")
        }'
      done
      echo "(CPU seconds, user + system, one run each, file cached; bound max(2 x mediainfo, mediainfo + 0.5 s))"
      rm -f "$dir"/links-*.avi "$dir"/opendml*.avi "$dir/stray-2GB.avi" "$dir/clip.avi"
      ;;
    *)
      echo "unknown part: $part" >&2
      exit 2
      ;;
  esac
done
