#!/usr/bin/env bash
# What the media library's worker process costs, against the library in-process, on
# one 1 GiB AVI and on 1,000 small files. Both are made with ffmpeg in a temporary
# folder that is removed at the end. Run by hand:  bench/library-bench.sh [RUNS]
# Prints the median time of each way and the worker's ratio to each in-process way
# (above 1 = the worker is slower), and the time of a whole kestro run over the small
# files for scale.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=timing.sh
source "$here/bench/timing.sh"
runs=${1:-5}

build_release bench library_bench kestro
bench="$here/build/bench/bench/library_bench"
kestro="$here/build/bench/kestro"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# 1 GiB: ten seconds of busy picture and tone, stream-looped without re-encoding.
ff -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=10" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" \
  -c:v mpeg4 -vtag XVID -q:v 2 -c:a libmp3lame -b:a 192k "$work/piece.avi"
piece=$(stat -c %s "$work/piece.avi")
loops=$(( (1073741824 + piece - 1) / piece - 1 ))
ff -stream_loop "$loops" -i "$work/piece.avi" -c copy -fs 1073741824 "$work/big.avi"
echo "1 GiB file: $(stat -c %s "$work/big.avi") bytes"

# 1,000 small files: 250 copies each of an AVI, an MP4, an MP3 and a WAV.
mkdir "$work/small"
ff -f lavfi -i "testsrc=size=160x120:rate=10:duration=1" -f lavfi -i "sine=frequency=440:duration=1" \
  -c:v libxvid -q:v 10 -c:a libmp3lame -b:a 64k -ac 1 "$work/s.avi"
ff -f lavfi -i "testsrc=size=160x120:rate=10:duration=1" -f lavfi -i "sine=frequency=440:duration=1" \
  -c:v libx264 -preset ultrafast -c:a aac -b:a 48k "$work/s.mp4"
ff -f lavfi -i "sine=frequency=440:duration=1" -c:a libmp3lame -b:a 64k "$work/s.mp3"
ff -f lavfi -i "sine=frequency=440:duration=1" -c:a pcm_s16le "$work/s.wav"
for i in $(seq -w 1 250); do
  for ext in avi mp4 mp3 wav; do
    cp "$work/s.$ext" "$work/small/$i.$ext"
  done
done
small=("$work/small"/*)
cat "$work/big.avi" "${small[@]}" >/dev/null  # into the page cache

time_bench() { # mode passes files... -> median seconds
  local mode=$1 passes=$2 i; shift 2
  for ((i = 0; i < runs; i++)); do "$bench" "$mode" "$passes" "$@" | cut -d' ' -f1; done | median
}

# The worker is started once per run (and again every few hundred files); a run of
# one file pays that start once.
start_inprocess=$(time_bench inprocess 1 "${small[0]}")
start_worker=$(time_bench worker 1 "${small[0]}")

for set in big small; do
  if [ "$set" = big ]; then
    files=("$work/big.avi"); passes=10; label="1 GiB AVI, analysed 10 times per run"
  else
    files=("${small[@]}"); passes=1; label="1,000 small files"
  fi
  open=$(time_bench open "$passes" "${files[@]}")
  inprocess=$(time_bench inprocess "$passes" "${files[@]}")
  worker=$(time_bench worker "$passes" "${files[@]}")
  echo
  echo "$label (median of $runs runs, seconds)"
  printf '  %-40s %9.4f\n' "library Open alone, in-process" "$open"
  printf '  %-40s %9.4f\n' "Open and the fill's fields, in-process" "$inprocess"
  printf '  %-40s %9.4f\n' "the same in the worker" "$worker"
  awk -v o="$open" -v i="$inprocess" -v w="$worker" -v n="$(( ${#files[@]} * passes ))" 'BEGIN {
    printf "  worker / in-process           %6.3f\n", w / i
    printf "  worker / Open alone           %6.3f\n", w / o
    printf "  worker cost per file          %6.3f ms\n", (w - i) * 1000 / n }'
done
awk -v i="$start_inprocess" -v w="$start_worker" 'BEGIN {
  printf "\nstart of a worker (paid by the first file of a run): %.1f ms\n", (w - i) * 1000 }'

run=$(for ((i = 0; i < runs; i++)); do seconds "$kestro" -w -ext:avi,mp4,mp3,wav "$work/small"; done | median)
printf '\nwhole kestro run over the 1,000 small files (hashes and reports): %.3f s\n' "$run"
run=$(for ((i = 0; i < runs; i++)); do seconds "$kestro" -w "$work/big.avi"; done | median)
printf 'whole kestro run on the 1 GiB AVI (hashes and report): %.3f s\n' "$run"
peak=$(/usr/bin/time -f %M "$bench" inprocess 1 "$work/big.avi" 2>&1 >/dev/null | tail -1)
printf 'peak resident memory of the analysis of the 1 GiB AVI: %d MiB\n' $((peak / 1024))
