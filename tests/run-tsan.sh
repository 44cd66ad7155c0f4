#!/usr/bin/env bash
# Builds the tests that start threads under ThreadSanitizer in build/tsan and runs
# those cases: the hashing ring's own tests, the oracle cases with three or more
# buffers, and the mp3 player, which decodes ahead on a thread of its own.
# ThreadSanitizer cannot share a build with ASan, so this is a build of its own;
# ./kestro.sh test runs it after the main suite.
#   tests/run-tsan.sh [ctest args]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
# Only the two test programs below and the libraries they link are built: neither runs
# the kestro binary, so it is left out (KESTRO_TESTS_BUILD_BINARY=OFF). Line tables (-g1)
# are all that the race reports need for file:line.
cmake -S "$here" -B "$here/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRO_SANITIZE=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DKESTRO_TESTS_BUILD_BINARY=OFF >/dev/null
cmake --build "$here/build/tsan" -j "$jobs" --target hash_tests audio_tests -- --no-print-directory >/dev/null
cd "$here/build/tsan"
# HashFileThreaded starts its threads with more than two buffers; with fewer it hashes
# on the caller's thread, and those cases are left to the main suite.
threaded='FileHashTest\.(Threaded|NewlineAndSilentFlags|TextsAreLowerCase|ShortReadStoresNoText|FailedThreadStart)'
threaded+='|OracleTest\.TextsEqualRhash/size[0-9]+_x(3|8|64)_'
threaded+='|Mpg123Player\.|DecoderGlue\.'
# Some kernels place mappings where this TSan cannot shadow them; without address
# randomisation it always can.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "${run[@]}" ctest --output-on-failure -j "$jobs" -R "$threaded" "$@"
