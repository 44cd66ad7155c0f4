#!/usr/bin/env bash
# The mp3 mode against another audio fingerprinter that decodes the same file.
# Run by hand:  bench/run-mp3-bench.sh [RUNS]
# Makes a 4-minute 192 kbit/s mp3 (sox + lame) in a temporary folder, then times
# `kestro -9 -w FILE` (audio hash, frame walk and fingerprint) and `fpcalc FILE`, and
# prints the median wall times, their ratio (kestro / fpcalc; below 1 = kestro is
# faster) and kestro's peak memory.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-5}
for tool in sox lame fpcalc /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: sox lame libchromaprint-tools time)"; exit 1; }
done
"$here/kestro.sh" build
kestro="$here/build/release/kestro"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 44100 -c 2 -b 16 "$work/song.wav" synth 240 pinknoise tremolo 3 60 gain -8
lame --quiet -b 192 "$work/song.wav" "$work/song.mp3"
rm -f "$work/song.wav"
cat "$work/song.mp3" >/dev/null  # into the page cache

# shellcheck source=timing.sh
source "$here/bench/timing.sh"

out=$("$kestro" -9 -w "$work/song.mp3")
case $out in *"fingerprint ok"*) ;; *) echo "kestro made no fingerprint"; exit 1 ;; esac
k=$(time_runs "$kestro" -9 -w "$work/song.mp3" 2>/dev/null)
f=$(time_runs fpcalc "$work/song.mp3" 2>/dev/null)
peak=$(/usr/bin/time -f %M "$kestro" -9 -w "$work/song.mp3" 2>&1 >/dev/null | tail -1)
printf '%-22s %9s\n' contender "median s"
printf '%-22s %9.3f\n' "fpcalc" "$f" "kestro -9 -w" "$k"
awk -v k="$k" -v f="$f" 'BEGIN { printf "ratio kestro / fpcalc: %.2f (target <= 1.0)\n", k / f }'
echo "kestro peak RSS: $peak KiB"
