#!/usr/bin/env bash
# Set-up, build and run or test kestro on Debian 12.
#   ./kestro.sh run -- ARGS...   install what is missing, build (optimised), run kestro ARGS
#   ./kestro.sh test             install what is missing, build with ASan+UBSan, run every test,
#                                then a short run of every fuzz target (FUZZ_SECONDS in all, 150)
#   ./kestro.sh build            install what is missing, only the optimised build
# Each prints one line per stage as it starts ("kestro.sh run: build (12:00:00)"):
# run and build on standard error, so that kestro's own output on standard output
# stays clean for a pipe; test on standard output, with the test tools' own output.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

run_deps=(cmake g++ make pkg-config
  libmediainfo-dev libzen-dev libebml-dev libmatroska-dev libogg-dev libvorbis-dev
  libmpg123-dev libresample1-dev libcrypto++-dev libtinyxml-dev zlib1g-dev)
test_deps=(googletest libgtest-dev rhash mediainfo ffmpeg mkvtoolnix vorbis-tools ogmtools
  lame twolame id3v2 eyed3 python3-mutagen sox libxml2-utils libchromaprint-tools locales)
# The fuzz targets: clang, libFuzzer and the sanitizer runtimes (libclang-rt-14-dev
# is only recommended by clang, and recommendations are not installed), and the
# symbolizer for readable reports; lld links the test and fuzz programs.
fuzz_deps=(clang libclang-rt-14-dev llvm lld)

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The report-number test needs a locale whose decimal point is a comma.
ensure_test_locale() {
  locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8' && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo localedef -c -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
}

build() { # build dir, build type, extra cmake args...
  local dir=$1 type=$2; shift 2
  cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" -- --no-print-directory >/dev/null
}

# The test build: one clang build with ASan+UBSan whose libraries carry the fuzzers'
# coverage as well, so the tests and the fuzz targets link the same objects (-O1, as
# the sanitizers advise, with assertions on). Line tables are all the debug information
# the sanitizers' reports need for file:line, and they cost far less to build than full
# -g; lld links the many instrumented programs in a fraction of ld's time. The media
# library's bounds are small here, so that the files on which it never finishes are
# stopped within seconds; the tests read them from the generated header.
test_build=(-DKESTRO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1"
  -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld"
  -DKESTRO_MEDIA_LIBRARY_CPU_SECONDS=2 -DKESTRO_MEDIA_LIBRARY_WALL_SECONDS=20
  -DKESTRO_MEDIA_LIBRARY_MEMORY_MIB=512 -DKESTRO_MEDIA_LIBRARY_RESULT_MIB=4)

cmd=${1:-}
[ $# -gt 0 ] && shift
stage() { echo "kestro.sh $cmd: $1 ($(date -u +%T))"; }
case "$cmd" in
  run)
    [ "${1:-}" = "--" ] && shift
    stage install >&2
    install_missing "${run_deps[@]}"
    stage build >&2
    build "$here/build/release" Release -DKESTRO_TESTS=OFF
    stage run >&2
    exec "$here/build/release/kestro" "$@"
    ;;
  build)
    stage install >&2
    install_missing "${run_deps[@]}"
    stage build >&2
    build "$here/build/release" Release -DKESTRO_TESTS=OFF
    stage done >&2
    ;;
  test)
    stage install
    install_missing "${run_deps[@]}" "${test_deps[@]}" "${fuzz_deps[@]}"
    ensure_test_locale
    stage build
    build "$here/build/test" Debug "${test_build[@]}"
    cd "$here/build/test"
    stage ctest
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --output-on-failure -j "$jobs" "$@"
    # The threaded cases once more, under ThreadSanitizer (its own build).
    stage tsan
    "$here/tests/run-tsan.sh"
    # Every fuzz target for a short time, two at a time, then every seed and kept
    # crasher once more (fuzz/run.sh; the targets are those of fuzz/CMakeLists.txt),
    # from the test build.
    stage fuzz
    FUZZ_BUILD="$here/build/test" FUZZ_JOBS=$jobs "$here/fuzz/run.sh" smoke "${FUZZ_SECONDS:-150}"
    stage done
    ;;
  *)
    echo "usage: $0 run -- ARGS... | test [ctest args] | build" >&2
    exit 2
    ;;
esac
