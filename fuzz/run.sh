#!/usr/bin/env bash
# Builds and runs the libFuzzer targets of fuzz/ (clang, ASan+UBSan).
#
#   fuzz/run.sh TARGET SECONDS   fuzz one target from its corpus; a crasher is kept
#                                under tests/fuzz/TARGET/ as a regression input
#   fuzz/run.sh replay [TARGET]  run every seed and regression input once
#   fuzz/run.sh smoke SECONDS    SECONDS of fuzzing in all, split over every target by
#                                its share (two at a time, at least 2 s each), then
#                                replay (SECONDS 0: only the replay)
#   fuzz/run.sh list             the targets' names
#
# The targets are those of fuzz/CMakeLists.txt (the build writes their names to
# <build>/fuzz/targets.txt). Environment: FUZZ_BUILD (default build/fuzz),
# FUZZ_JOBS (build jobs, default nproc), FUZZ_PARALLEL (smoke runs at once, default 2).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
parallel=${FUZZ_PARALLEL:-2}

# Sanitizer findings end the input as a crash, so libFuzzer keeps it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

usage() {
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

configure() {
  [ -f "$build/CMakeCache.txt" ] && return 0
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DKESTRO_FUZZ=ON -DKESTRO_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
}

build_targets() { # cmake target names...
  configure
  cmake --build "$build" -j "$jobs" --target "$@" -- --no-print-directory >/dev/null
}

targets() {
  configure
  cat "$build/fuzz/targets.txt"
}

known() { # target
  targets | grep -qx -- "$1" && return 0
  # A line added to fuzz/CMakeLists.txt since the last configuration.
  cmake "$build" >/dev/null
  targets | grep -qx -- "$1" || { echo "no fuzz target '$1' (fuzz/run.sh list)" >&2; exit 2; }
}

# Regular files only, so that an empty folder gives no argument.
inputs_of() { # target
  local dir
  for dir in "$here/corpus/$1" "$root/tests/fuzz/$1"; do
    [ -d "$dir" ] && find "$dir" -type f | sort
  done
  return 0
}

# One fuzzing run. Prints "TARGET: N executions"; fails when an input crashed.
fuzz_one() { # target seconds
  local target=$1 seconds=$2
  local work="$build/corpus/$target" regress="$root/tests/fuzz/$target"
  local log="$build/logs/$target.log"
  mkdir -p "$work" "$regress" "$build/logs"
  local args=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
    -close_fd_mask=1 -artifact_prefix="$regress/")
  [ -f "$here/$target.dict" ] && args+=(-dict="$here/$target.dict")
  local dirs=("$work" "$here/corpus/$target")
  local rc=0
  "$build/fuzz/fuzz_$target" "${args[@]}" "${dirs[@]}" "$regress" >"$log" 2>&1 || rc=$?
  rmdir "$regress" 2>/dev/null || true  # leaves the folder only when it holds a crasher
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "$target: ${runs:-0} executions"
  if [ "$rc" -ne 0 ]; then
    echo "$target: FAILED (exit $rc); the input is kept in tests/fuzz/$target/, the log is $log:" >&2
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*property does not hold|artifact_prefix|Test unit written)' "$log" >&2 || tail -20 "$log" >&2
    return 1
  fi
}

# Every seed and regression input once; fails when one of them crashes.
replay() { # targets...
  local target count=0 failed=0
  for target in "$@"; do
    local files=()
    mapfile -t files < <(inputs_of "$target")
    [ ${#files[@]} -eq 0 ] && continue
    local log="$build/logs/$target.replay.log"
    mkdir -p "$build/logs"
    if "$build/fuzz/fuzz_$target" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 "${files[@]}" >"$log" 2>&1; then
      count=$((count + ${#files[@]}))
    else
      echo "$target: replay FAILED, see $log" >&2
      grep -E '^(Running:|==[0-9]+==ERROR|SUMMARY|.*property does not hold)' "$log" | tail -5 >&2
      failed=1
    fi
  done
  echo "replay: $count inputs of $# targets"
  return $failed
}

cmd=${1:-}
case "$cmd" in
  list)
    targets
    ;;
  replay)
    shift
    if [ $# -gt 0 ]; then
      for t in "$@"; do known "$t"; done
      build_targets "${@/#/fuzz_}"
      replay "$@"
    else
      build_targets kestro_fuzzers
      mapfile -t all < <(targets)
      replay "${all[@]}"
    fi
    ;;
  smoke)
    [ $# -eq 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || usage
    seconds=$2
    build_targets kestro_fuzzers
    mapfile -t all < <(targets)
    out="$build/logs/smoke.txt"
    mkdir -p "$build/logs"
    status=0
    if [ "$seconds" -gt 0 ]; then
      # "target seconds" by share, the longest first so that the two lanes end together.
      printf '%s\n' "${all[@]}" | awk -v total="$seconds" -v shares="$build/fuzz/smoke-shares.txt" '
        BEGIN { while ((getline line < shares) > 0) { split(line, f, " "); share[f[1]] = f[2] } }
        { name[NR] = $1; w[NR] = ($1 in share) ? share[$1] : 1; sum += w[NR] }
        END { for (i = 1; i <= NR; i++) { s = int(total * w[i] / sum + 0.5); print (s < 2 ? 2 : s), name[i] } }
      ' | sort -s -k1,1nr | awk '{ print $2, $1 }' >"$build/logs/smoke-plan.txt"
      FUZZ_SKIP_BUILD=1 xargs -P "$parallel" -n 2 "$0" <"$build/logs/smoke-plan.txt" >"$out" || status=1
      cat "$out"
      total=$(awk '/ executions$/ { n += $2 } END { print n + 0 }' "$out")
      echo "smoke: $total executions in ${#all[@]} targets, $seconds s in all"
    fi
    replay "${all[@]}" || status=1
    exit $status
    ;;
  '' | -h | --help)
    usage
    ;;
  *)
    [ $# -eq 2 ] || usage
    known "$1"
    [[ "$2" =~ ^[0-9]+$ ]] || usage
    [ -n "${FUZZ_SKIP_BUILD:-}" ] || build_targets "fuzz_$1"
    fuzz_one "$1" "$2"
    ;;
esac
