# Helpers of the benchmark scripts (sourced; `here` and `runs` are the caller's: the tree
# and the count of timed runs).
# shellcheck disable=SC2154

# Build jobs (and threads of the tools that make inputs): the machine's cores, at most
# four, so that the benchmark's own build leaves the machine to the timed runs.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

build_release() { # folder target... -> a Release build of the targets in build/FOLDER,
  # without the tests; build/bench also has the benchmark programs
  local folder=$1
  shift
  local options=(-DCMAKE_BUILD_TYPE=Release -DKESTRO_TESTS=OFF)
  [ "$folder" = bench ] && options+=(-DKESTRO_BENCH=ON)
  cmake -S "$here" -B "$here/build/$folder" "${options[@]}" >/dev/null
  cmake --build "$here/build/$folder" -j "$jobs" --target "$@" -- --no-print-directory >/dev/null
}

seconds() { # command... -> wall seconds of one run
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

time_runs() { # command...
  local i
  for ((i = 0; i < runs; i++)); do seconds "$@"; done | median
}

cpu_seconds_within() { # limit command... -> user + system CPU seconds of one run (its
  # status is ignored), or ">limit" when it was stopped after `limit` seconds (0: never)
  local limit=$1 out
  shift
  out=$(/usr/bin/time -f '%U %S %x' -o /dev/fd/3 timeout "$limit" "$@" 3>&1 >/dev/null 2>/dev/null | tail -n 1) || true
  awk -v t="$out" -v l="$limit" 'BEGIN { split(t, a, " "); if (a[3] == 124) print ">" l; else printf "%.2f\n", a[1] + a[2] }'
}

cpu_seconds() { cpu_seconds_within 0 "$@"; } # command... -> CPU seconds of one run
