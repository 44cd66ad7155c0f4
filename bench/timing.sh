# Helpers of the benchmark scripts (sourced; `here`, `runs` and `jobs` are the caller's:
# the tree, the count of timed runs and the count of build jobs).
# shellcheck disable=SC2154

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

cpu_seconds() { # command... -> user + system CPU seconds of one run (its status is ignored)
  local out
  out=$(/usr/bin/time -f '%U %S' -o /dev/fd/3 "$@" 3>&1 >/dev/null 2>/dev/null | tail -n 1) || true
  awk -v t="$out" 'BEGIN { split(t, a, " "); printf "%.2f\n", a[1] + a[2] }'
}
