#!/usr/bin/env bash
# Throughput of the hashing engine against rhash on one 1 GiB file in the page cache.
# Run by hand:  bench/run-bench.sh [RUNS]   (BENCH_FILE=path to use another file)
# Prints the median time of each contender and its ratio to rhash (above 1 = faster).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=timing.sh
source "$here/bench/timing.sh"
runs=${1:-5}
file=${BENCH_FILE:-/tmp/kestro-bench-1GiB.bin}

build_release bench hash_bench
bench="$here/build/bench/bench/hash_bench"

if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -ne 1073741824 ]; then
  echo "making $file"
  head -c 1073741824 /dev/urandom >"$file"
fi
cat "$file" >/dev/null  # into the page cache


expected=$(rhash --printf='%c %e %m %h %t %a\n' "$file")
for setting in "8 1024" "2 1024"; do
  # shellcheck disable=SC2086
  got=$("$bench" "$file" $setting | tr "\r" "\n" | tail -1)  # after the closing line
  [ "$got" = "$expected" ] || { echo "texts differ from rhash with ring $setting: $got"; exit 1; }
done

declare -A medians
medians[rhash]=$(time_runs rhash --crc32 --ed2k --md5 --sha1 --tth --aich "$file")
medians[threaded]=$(time_runs "$bench" "$file" 8 1024)
medians[single]=$(time_runs "$bench" "$file" 2 1024)
kestro="$here/build/release/kestro"
if [ -x "$kestro" ]; then
  medians[kestro-ah]=$(time_runs "$kestro" -ah "$file")
  medians[kestro-ah-2]=$(time_runs "$kestro" -ah -bsize:1024:2 "$file")
fi

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

printf '%-28s %9s %8s %12s\n' contender median ratio "peak RSS KiB"
printf '%-28s %9.3f %8s %12s\n' "rhash (all six)" "${medians[rhash]}" 1.00 \
  "$(peak rhash --crc32 --ed2k --md5 --sha1 --tth --aich "$file")"
row() { # label key command...
  local label=$1 key=$2; shift 2
  printf '%-28s %9.3f %8.2f %12s\n' "$label" "${medians[$key]}" "$(awk -v a="${medians[rhash]}" -v b="${medians[$key]}" 'BEGIN { print a / b }')" \
    "$(peak "$@")"
}
row "HashFileThreaded 8 x 1 MiB" threaded "$bench" "$file" 8 1024
row "HashFile 1 MiB" single "$bench" "$file" 2 1024
if [ -x "$kestro" ]; then
  row "kestro -ah" kestro-ah "$kestro" -ah "$file"
  row "kestro -ah -bsize:1024:2" kestro-ah-2 "$kestro" -ah -bsize:1024:2 "$file"
fi
echo "($runs runs each, median wall time in seconds)"
