#!/usr/bin/env bash
# Throughput of the hashing engine against rhash, with the CPU's SHA extensions and as on
# a CPU without them. Run by hand:  bench/run-bench.sh [RUNS]   (default 3)
#   BENCH_FILE=path   the cached 1 GiB file of the six digests (made when missing)
#   BENCH_MKV=path    the 1 GiB Matroska file of the kestro -aw pass (made when missing)
#   BENCH_CPUS="A B"  two cores: A runs the one-core figures, A and B the -aw pass
#                     (default: the last two cores)
#   BENCH_BEFORE=dir  also the whole runs of an older build folder made the same way
#                     (its kestro and bench/hash_bench), e.g. of main: what got worse
# Every figure is the median of RUNS runs, its contenders taken in turns. It prints:
#  1. per digest, in memory on one core: our MiB/s beside rhash -B's (and openssl speed's
#     for MD5 and SHA-1); SHA-1 and AICH with each path this CPU runs, beside rhash with
#     its SHA extensions, without them, and in its own plain C; on each path also the
#     two-state pass (the SHA-1 of two hashes fed the same bytes, each block compressed
#     once into both: MiB/s of input) beside one chain; then the two hashing threads'
#     sets of all six (the progress set on each path): which one sets the pace;
#  2. the six digests of the cached 1 GiB file (texts checked against rhash's): the
#     engine and kestro -ah with the SHA extensions, without them (--sha1-portable, the
#     bench copy kestro_no_sha_ni) and with the plain code, against rhash with and
#     without its SHA extensions: seconds, speed ratio, peak memory;
#  3. one kestro -aw pass over 1 GiB of Matroska on two cores against rhash's six
#     hashes of it on the same cores: seconds and time ratio.
# "Without the extensions" for rhash: OPENSSL_ia32cap hides them from the OpenSSL that
# Debian's rhash loads for SHA-1; rhash's own plain C is rhash --openssl= .
# shellcheck disable=SC2034  # the cmd_ arrays are read through the nameref of timed
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=timing.sh
source "$here/bench/timing.sh"
runs=${1:-3}
file=${BENCH_FILE:-/tmp/kestro-bench-1GiB.bin}
mkv=${BENCH_MKV:-/tmp/kestro-bench-1GiB.mkv}
cores=$(nproc)
read -r cpu cpu2 <<<"${BENCH_CPUS:-$((cores - 1)) $((cores > 1 ? cores - 2 : 0))}"

build_release bench hash_bench kestro kestro_no_sha_ni kestro_plain_sha1
bench="$here/build/bench/bench/hash_bench"
kestro="$here/build/bench/kestro"
kestro_no_sha="$here/build/bench/bench/kestro_no_sha_ni"
kestro_plain="$here/build/bench/bench/kestro_plain_sha1"
before=${BENCH_BEFORE:-}
no_sha_ext=":~0x20000000"  # OPENSSL_ia32cap: CPUID leaf 7 EBX bit 29, the SHA extensions

echo "CPU: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)," \
  "$(grep -qw sha_ni /proc/cpuinfo && echo "with" || echo "without") the SHA extensions;" \
  "SHA-1 paths it runs: $("$bench" --sha1-paths | tr '\n' ' ')"
best_no_sha=$("$bench" --sha1-paths | grep -vx sha-ni | head -1)
echo "--sha1-portable and kestro_no_sha_ni use: $best_no_sha (the plain code is 'portable')"

if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -ne 1073741824 ]; then
  echo "making $file"
  head -c 1073741824 /dev/urandom >"$file"
fi
if [ ! -f "$mkv" ]; then
  echo "making $mkv"
  clip=$(mktemp --suffix=.mkv)
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=60" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=60" -threads "${jobs:-4}" \
    -c:v libx264 -preset ultrafast -b:v 8400k -maxrate 8400k -bufsize 8400k -c:a libvorbis -q:a 2 "$clip"
  ffmpeg -hide_banner -loglevel error -y -stream_loop 16 -i "$clip" -c copy "$mkv"
  rm -f "$clip"
fi
cat "$file" "$mkv" >/dev/null  # into the page cache

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# In turns: `runs` rounds, each running every contender once; a contender is a function
# c_NAME that prints one number. Leaves the medians in `got`.
declare -A got
in_turns() { # names...
  local r name
  declare -A all=()
  for ((r = 0; r < runs; r++)); do
    for name in "$@"; do all[$name]+="$("c_$name") "; done
  done
  for name in "$@"; do got[$name]=$(tr ' ' '\n' <<<"${all[$name]}" | grep . | median); done
}

# 1. Per digest, in memory, on one core.
rhash_speed() { taskset -c "$cpu" rhash -B "$@" 2>&1 | tail -1 | awk '{ print $(NF - 2) }'; }
openssl_speed() { # MiB/s of openssl speed -evp ALG over 16 KiB blocks
  taskset -c "$cpu" openssl speed -seconds 2 -bytes 16384 -evp "$1" 2>/dev/null | tail -1 |
    awk '{ v = $2; sub(/k$/, "", v); printf "%.1f\n", v * 1000 / 1048576 }'
}
ours_speed() { taskset -c "$cpu" "$bench" "$@"; }
times2_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", 2 * a / b; else print "-" }'; }
echo
echo "1. One digest in memory on core $cpu (MiB/s; ratio: ours / the row marked *)"
printf '%-6s %-44s %9s %7s\n' digest contender MiB/s ratio
speed_rows() { # digest reference-name name:label...
  local digest=$1 reference=$2 entry
  shift 2
  for entry in "$@"; do
    printf '%-6s %-44s %9.1f %7s\n' "$digest" "${entry#*:}" "${got[${entry%%:*}]}" \
      "$(ratio "${got[${entry%%:*}]}" "${got[$reference]}")"
  done
}
for digest in crc32 ed2k md5 tth; do
  eval "c_ours() { ours_speed --speed $digest; }"
  eval "c_rhash() { rhash_speed --$digest; }"
  names=(ours rhash)
  [ "$digest" = md5 ] && { c_openssl() { openssl_speed md5; }; names+=(openssl); }
  in_turns "${names[@]}"
  rows=("ours:kestro" "rhash:rhash -B --$digest *")
  [ "$digest" = md5 ] && rows+=("openssl:openssl speed -evp md5")
  speed_rows "$digest" rhash "${rows[@]}"
  [ "$digest" = md5 ] && echo "  MD5 / openssl speed -evp md5: $(ratio "${got[ours]}" "${got[openssl]}") (goal: 1.0 or more)"
done
mapfile -t paths < <("$bench" --sha1-paths)
for digest in sha1 aich; do
  names=() rows=()
  for path in "${paths[@]}"; do
    eval "c_path_${path//-/_}() { ours_speed --sha1-path $path --speed $digest; }"
    names+=("path_${path//-/_}") rows+=("path_${path//-/_}:kestro, path $path")
    if [ "$digest" = sha1 ]; then
      eval "c_two_${path//-/_}() { ours_speed --sha1-path $path --two-states; }"
      names+=("two_${path//-/_}") rows+=("two_${path//-/_}:kestro, path $path, two states")
    fi
  done
  eval "c_rhash() { rhash_speed --$digest; }"
  eval "c_rhash_no_sha() { OPENSSL_ia32cap=$no_sha_ext rhash_speed --$digest; }"
  eval "c_rhash_plain() { rhash_speed --openssl= --$digest; }"
  names+=(rhash rhash_no_sha rhash_plain)
  if [ "$digest" = sha1 ]; then
    c_openssl() { openssl_speed sha1; }
    c_openssl_no_sha() { OPENSSL_ia32cap=$no_sha_ext openssl_speed sha1; }
    names+=(openssl openssl_no_sha)
  fi
  in_turns "${names[@]}"
  speed_rows "$digest" rhash "${rows[@]}" "rhash:rhash -B --$digest *" \
    "rhash_no_sha:rhash -B --$digest, no SHA extensions" "rhash_plain:rhash -B --$digest, its plain C"
  [ "$digest" = sha1 ] && speed_rows sha1 rhash "openssl:openssl speed -evp sha1" \
    "openssl_no_sha:openssl speed -evp sha1, no SHA extensions"
  if [ "$digest" = sha1 ]; then
    echo "  plain SHA-1 / rhash's plain C: $(ratio "${got[path_portable]}" "${got[rhash_plain]}")," \
      "/ rhash without SHA extensions: $(ratio "${got[path_portable]}" "${got[rhash_no_sha]}")" \
      "(goal: 1.0 or more)"
    echo "  $best_no_sha / rhash without SHA extensions: $(ratio "${got[path_${best_no_sha//-/_}]}" "${got[rhash_no_sha]}")"
    for path in "${paths[@]}"; do
      one=${got[path_${path//-/_}]} two=${got[two_${path//-/_}]}
      echo "  $path: two states $two MiB/s of input, one chain $one; two states / one chain $(ratio "$two" "$one")," \
        "the bytes of both chains / one chain's $(times2_ratio "$two" "$one") (goal: 1.5 or more);" \
        "/ rhash $(ratio "$two" "${got[rhash]}"), / rhash without SHA extensions $(ratio "$two" "${got[rhash_no_sha]}")"
    done
  fi
done
# The sets of the two hashing threads when all six are selected: the slower one sets
# the pace of threaded hashing. Only the progress set holds SHA-1.
c_hash_set() { ours_speed --speed tth+ed2k+crc32; }
names=(hash_set) rows=("hash_set:TTH+ED2K+CRC, the hashing thread *")
for path in "${paths[@]}"; do
  eval "c_progress_${path//-/_}() { ours_speed --sha1-path $path --speed md5+sha1+aich; }"
  names+=("progress_${path//-/_}") rows+=("progress_${path//-/_}:MD5+SHA1+AICH, the progress thread, $path")
done
in_turns "${names[@]}"
echo "The two hashing threads' sets of all six, each fed alone on core $cpu (MiB/s of input; ratio: / the row marked *)"
speed_rows sets hash_set "${rows[@]}"
for path in "${paths[@]}"; do
  progress=${got[progress_${path//-/_}]}
  echo "  path $path: the $(awk -v a="$progress" -v b="${got[hash_set]}" 'BEGIN { print (a < b) ? "progress" : "hashing" }')" \
    "thread sets the pace (progress set / hash set: $(ratio "$progress" "${got[hash_set]}"))"
done

# 2 and 3: whole runs, timed with their peak memory.
# A contender here is an array cmd_NAME: the command line of one run.
timed() { # name -> "seconds peak-KiB" of one run of cmd_NAME
  local -n command="cmd_$1"
  /usr/bin/time -f '%e %M' -o /dev/fd/3 "${command[@]}" 3>&1 >/dev/null 2>/dev/null | tail -n 1
}
declare -A peak
in_turns_timed() { # names... -> medians of seconds in got, peak memory in peak
  local r name out
  declare -A all=()
  for ((r = 0; r < runs; r++)); do
    for name in "$@"; do
      out=$(timed "$name")
      all[$name]+="${out% *} "
      peak[$name]=${out#* }
    done
  done
  for name in "$@"; do got[$name]=$(tr ' ' '\n' <<<"${all[$name]}" | grep . | median); done
}
# Hash texts as rhash --printf='%c %e %m %h %t %a' writes them, from kestro's hash lines.
kestro_texts() {
  "$@" | tr '\r' '\n' | awk -F': ' '/^  (ed2k|crc |md5 |sha1|tth |aich):/ { sub(/^  /, "", $1); sub(/ +$/, "", $1); h[$1] = $2 }
    END { print h["crc"], h["ed2k"], h["md5"], h["sha1"], h["tth"], h["aich"] }'
}

expected=$(rhash --printf='%c %e %m %h %t %a\n' "$file")
check() { # label texts
  [ "$2" = "$expected" ] || { echo "texts differ from rhash's with $1: $2"; exit 1; }
}
engine_texts() { "$bench" "$@" | tr '\r' '\n' | tail -n 1; }  # after the closing line
for setting in "8 1024" "2 1024"; do
  # shellcheck disable=SC2086
  check "ring $setting" "$(engine_texts "$file" $setting)"
  # shellcheck disable=SC2086
  check "ring $setting, --sha1-portable" "$(engine_texts --sha1-portable "$file" $setting)"
done
check "--sha1-path portable" "$(engine_texts --sha1-path portable "$file" 8 1024)"
check "kestro -ah" "$(kestro_texts "$kestro" -ah "$file")"
check "kestro_no_sha_ni -ah" "$(kestro_texts "$kestro_no_sha" -ah "$file")"
check "kestro_plain_sha1 -ah" "$(kestro_texts "$kestro_plain" -ah "$file")"

six=(--crc32 --ed2k --md5 --sha1 --tth --aich)
cmd_rhash=(rhash "${six[@]}" "$file")
cmd_rhash_no_sha=(env OPENSSL_ia32cap="$no_sha_ext" rhash "${six[@]}" "$file")
cmd_threaded=("$bench" "$file" 8 1024)
cmd_threaded_no_sha=("$bench" --sha1-portable "$file" 8 1024)
cmd_threaded_plain=("$bench" --sha1-path portable "$file" 8 1024)
cmd_single=("$bench" "$file" 2 1024)
cmd_single_no_sha=("$bench" --sha1-portable "$file" 2 1024)
cmd_kestro=("$kestro" -ah "$file")
cmd_kestro_no_sha=("$kestro_no_sha" -ah "$file")
cmd_kestro_plain=("$kestro_plain" -ah "$file")
names=(rhash rhash_no_sha threaded threaded_no_sha single single_no_sha kestro kestro_no_sha)
[ "$best_no_sha" != portable ] && names+=(threaded_plain kestro_plain)
if [ -n "$before" ]; then
  cmd_threaded_before=("$before/bench/hash_bench" "$file" 8 1024)
  cmd_kestro_before=("$before/kestro" -ah "$file")
  names+=(threaded_before kestro_before)
fi
in_turns_timed "${names[@]}"
echo
echo "2. Six digests of a cached 1 GiB file, texts equal to rhash's (speed ratio: rhash's time / ours)"
printf '%-44s %8s %9s %11s %10s\n' contender seconds "/ rhash" "/ rhash no" "peak KiB"
six_row() { # name label
  printf '%-44s %8.2f %9s %11s %10s\n' "$2" "${got[$1]}" "$(ratio "${got[rhash]}" "${got[$1]}")" \
    "$(ratio "${got[rhash_no_sha]}" "${got[$1]}")" "${peak[$1]}"
}
six_row rhash "rhash, all six"
six_row rhash_no_sha "rhash, all six, no SHA extensions"
six_row threaded "hash_bench 8 x 1 MiB"
six_row threaded_no_sha "hash_bench --sha1-portable 8 x 1 MiB ($best_no_sha)"
[ "$best_no_sha" != portable ] && six_row threaded_plain "hash_bench --sha1-path portable 8 x 1 MiB"
six_row single "hash_bench 2 x 1 MiB (one thread)"
six_row single_no_sha "hash_bench --sha1-portable 2 x 1 MiB"
[ -n "$before" ] && six_row threaded_before "hash_bench 8 x 1 MiB, the build before"
six_row kestro "kestro -ah"
[ -n "$before" ] && six_row kestro_before "kestro -ah, the build before"
six_row kestro_no_sha "kestro_no_sha_ni -ah ($best_no_sha)"
[ "$best_no_sha" != portable ] && six_row kestro_plain "kestro_plain_sha1 -ah"
echo "  goals: hash_bench --sha1-portable 2.0 or more, kestro_no_sha_ni -ah 1.7 or more (\"/ rhash no\");" \
  "kestro -ah no slower than the build before"

# 3. The -aw pass, on two cores.
pin=(taskset -c "$cpu,$cpu2")
cmd_rhash=("${pin[@]}" rhash "${six[@]}" "$mkv")
cmd_rhash_no_sha=(env OPENSSL_ia32cap="$no_sha_ext" "${pin[@]}" rhash "${six[@]}" "$mkv")
cmd_kestro=("${pin[@]}" "$kestro" -aw "$mkv")
cmd_kestro_no_sha=("${pin[@]}" "$kestro_no_sha" -aw "$mkv")
cmd_kestro_plain=("${pin[@]}" "$kestro_plain" -aw "$mkv")
names=(rhash rhash_no_sha kestro kestro_no_sha)
[ "$best_no_sha" != portable ] && names+=(kestro_plain)
if [ -n "$before" ]; then
  cmd_kestro_before=("${pin[@]}" "$before/kestro" -aw "$mkv")
  names+=(kestro_before)
fi
in_turns_timed "${names[@]}"
echo
echo "3. One kestro -aw pass over $(($(stat -c %s "$mkv") / 1048576)) MiB of Matroska on cores $cpu,$cpu2 (time ratio: ours / rhash's)"
printf '%-44s %8s %9s %11s %10s\n' contender seconds "/ rhash" "/ rhash no" "peak KiB"
aw_row() { # name label
  printf '%-44s %8.2f %9s %11s %10s\n' "$2" "${got[$1]}" "$(ratio "${got[$1]}" "${got[rhash]}")" \
    "$(ratio "${got[$1]}" "${got[rhash_no_sha]}")" "${peak[$1]}"
}
aw_row rhash "rhash, all six"
aw_row rhash_no_sha "rhash, all six, no SHA extensions"
aw_row kestro "kestro -aw"
[ -n "$before" ] && aw_row kestro_before "kestro -aw, the build before"
aw_row kestro_no_sha "kestro_no_sha_ni -aw ($best_no_sha)"
[ "$best_no_sha" != portable ] && aw_row kestro_plain "kestro_plain_sha1 -aw"
echo "  goals: kestro -aw 0.45 or less (\"/ rhash\"); kestro_no_sha_ni -aw 0.45 or less and" \
  "kestro_plain_sha1 -aw 0.55 or less (\"/ rhash no\")"
echo "($runs runs of each, in turns; medians)"
