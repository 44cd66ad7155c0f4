#!/usr/bin/env bash
# Damaged media files through the real kestro, run by hand:
#   fuzz/mutate.sh [FILES_PER_FIXTURE]
# Every file directly in tests/fixtures is cut at FILES_PER_FIXTURE/2 points spread
# over its length and at the lengths 1, 4, 12, 64 and 200 (those shorter than the
# file), and bit-flipped into FILES_PER_FIXTURE - FILES_PER_FIXTURE/2 files: at most
# FILES_PER_FIXTURE + 5 files per fixture (default 24, so at most 29; cuts that fall
# on the same length are made once), the same files on every run. The damaged files
# go through the ASan+UBSan build of kestro, several files per run, in each report
# form (detailed, kaldoc -x, short -s, list -l, creq -y), in hash mode (-ha) and in
# the mp3 mode (-9: frame walk, audio hash, decode and fingerprint). Each run must
# end with its result line, without a signal or a sanitizer report, within a time
# bound, and every file of the run must reach the done file, whatever its neighbours
# did.
#
# A run that passes the bound is looked at once more: when MediaInfoLib itself (the
# mediainfo program on the same library) also hangs on the file being analysed, it
# counts as a known library hang, and the run's other files are run again without it.
#
# Environment: KESTRO (binary, default build/asan/kestro, built when missing),
# FORMS (the forms to run, space-separated, default all of them),
# BATCH (files per run, 8), BOUND (seconds per run, 60), JOBS (runs at once, 3),
# KEEP=1 keeps the work folder.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
per_fixture=${1:-24}
batch=${BATCH:-8}
bound=${BOUND:-60}
jobs=${JOBS:-3}
kestro=${KESTRO:-$root/build/asan/kestro}

if [ ! -x "$kestro" ]; then
  cmake -S "$root" -B "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DKESTRO_SANITIZE=ON >/dev/null
  cmake --build "$root/build/asan" -j "$jobs" --target kestro -- --no-print-directory >/dev/null
fi

work=$(mktemp -d /tmp/kestro-mutate.XXXXXX)
if [ -z "${KEEP:-}" ]; then trap 'rm -rf "$work"' EXIT; else echo "work folder: $work"; fi
mkdir -p "$work/files" "$work/runs" "$work/home"

# The damaged files: cuts spread over the file, with the first bytes densely, and
# bit flips of 1 to 64 bits, from a fixed seed.
python3 - "$root/tests/fixtures" "$work/files" "$per_fixture" <<'EOF'
import os, random, sys
fixtures, out, per = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(11)
for name in sorted(os.listdir(fixtures)):
    path = os.path.join(fixtures, name)
    if name.endswith('.sh') or not os.path.isfile(path):
        continue
    data = open(path, 'rb').read()
    stem, ext = os.path.splitext(name)
    spread = {max(1, len(data) * i // (per // 2 + 1)) for i in range(1, per // 2 + 1)}
    small = {n for n in (1, 4, 12, 64, 200) if n < len(data)}
    for n in sorted(spread | small):
        open(os.path.join(out, f'{stem}.cut{n}{ext}'), 'wb').write(data[:n])
    for k in range(per - per // 2):
        flipped = bytearray(data)
        for _ in range(rng.choice((1, 4, 16, 64))):
            bit = rng.randrange(len(flipped) * 8)
            flipped[bit // 8] ^= 1 << (bit % 8)
        open(os.path.join(out, f'{stem}.flip{k}{ext}'), 'wb').write(bytes(flipped))
EOF

# One run: form letters (or "-" for none), then its files. Writes the verdict of
# each file to the run's folder: ok, FAIL <why>, or HANG-LIBRARY.
cat >"$work/run-one.sh" <<'EOF'
#!/usr/bin/env bash
set -u
kestro=$1 bound=$2 form=$3 dir=$4; shift 4
mkdir -p "$dir"
args=()
[ "$form" != - ] && args+=("$form")
: >"$dir/done.txt"
rc=0
XDG_CONFIG_HOME="$dir" HOME="$dir" \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  timeout -k 5 "$bound" "$kestro" "${args[@]}" -w "-done:$dir/done.txt" "$@" \
  </dev/null >"$dir/out.txt" 2>"$dir/err.txt" || rc=$?
if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
  # The file being analysed when the bound passed: the last one announced.
  current=$(grep -a '^File number ' "$dir/out.txt" | tail -1 | sed 's/^File number [0-9]* of [0-9]*: //')
  [ -z "$current" ] && current=$1
  if ! timeout 30 mediainfo --Full "$current" >/dev/null 2>&1; then
    echo "HANG-LIBRARY $current" >"$dir/verdict"
  else
    echo "FAIL hang in kestro on $current" >"$dir/verdict"
  fi
  rest=()
  for f in "$@"; do [ "$f" != "$current" ] && rest+=("$f"); done
  echo "${rest[*]}" >"$dir/rest"
  exit 0
fi
why=""
[ "$rc" -ne 0 ] && why=" exit $rc"
# libmpg123 1.31 writes this line for a damaged Layer II header whatever its quiet
# flag says; it is the library's, not ours, and it changes nothing that is decoded.
grep -avxF 'Truncating stereo boundary to sideband limit.' "$dir/err.txt" >"$dir/ours.txt" || true
if [ -s "$dir/ours.txt" ]; then
  first=$(grep -a -m1 -E 'ERROR|runtime error' "$dir/ours.txt" || head -1 "$dir/ours.txt")
  why="$why stderr: ${first:0:160}"
fi
tail -1 "$dir/out.txt" | grep -aq '^OK 0\.34\.00 - 080318 OK (.* CVS)$' || why="$why no OK result line"
for f in "$@"; do
  grep -aqxF "$f" <(tr -d '\r' <"$dir/done.txt") || why="$why not reported: $f"
done
if [ -n "$why" ]; then echo "FAIL$why" >"$dir/verdict"; else echo ok >"$dir/verdict"; fi
EOF
chmod +x "$work/run-one.sh"

mapfile -t files < <(find "$work/files" -type f -size +0 | sort)
read -r -a forms <<<"${FORMS:-- -x -s -l -y -ha -9}"
echo "mutate: ${#files[@]} damaged files from $(find "$root/tests/fixtures" -maxdepth 1 -type f ! -name '*.sh' | wc -l) fixtures, ${#forms[@]} forms, $batch files per run, bound ${bound} s"

# The run list: each form over every file, in batches.
n=0
for form in "${forms[@]}"; do
  for ((i = 0; i < ${#files[@]}; i += batch)); do
    printf '%s\0' "$kestro" "$bound" "$form" "$work/runs/$n" "${files[@]:i:batch}" >"$work/runs/$n.args"
    n=$((n + 1))
  done
done
start=$(date +%s)
for ((r = 0; r < n; r++)); do echo "$r"; done |
  xargs -P "$jobs" -I{} sh -c 'xargs -0 -a "$1/runs/$2.args" "$1/run-one.sh"' _ "$work" {} 2>>"$work/shell.txt"

# Runs that lost a file to a library hang: the rest once more, on their own.
for ((r = 0; r < n; r++)); do
  if [ -s "$work/runs/$r/rest" ]; then
    read -r -a rest <"$work/runs/$r/rest"
    form=$(tr '\0' '\n' <"$work/runs/$r.args" | sed -n 3p)
    [ ${#rest[@]} -gt 0 ] && "$work/run-one.sh" "$kestro" "$bound" "$form" "$work/runs/$r.again" "${rest[@]}" 2>>"$work/shell.txt"
  fi
done
elapsed=$(($(date +%s) - start))

analyses=$((${#files[@]} * ${#forms[@]}))
fails=$(cat "$work"/runs/*/verdict | grep -c '^FAIL' || true)
hangs=$(cat "$work"/runs/*/verdict | grep -c '^HANG-LIBRARY' || true)
oks=$(cat "$work"/runs/*/verdict | grep -c '^ok' || true)
echo "mutate: $n runs ($analyses file analyses) in ${elapsed} s: $oks runs ok, $fails failed, $hangs known library hangs"
for v in "$work"/runs/*/verdict; do
  case $(cat "$v") in
    ok) ;;
    *) echo "  $(basename "$(dirname "$v")"): $(cat "$v")" ;;
  esac
done
[ "$fails" -eq 0 ]
