#!/usr/bin/env bash
# Builds the hashing tests under ThreadSanitizer in build/tsan and runs them.
# Not part of ./kestro.sh test: ThreadSanitizer cannot share a build with ASan.
#   tests/hash/run-tsan.sh [ctest args]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S "$here" -B "$here/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRO_SANITIZE=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$here/build/tsan" -j "$jobs" --target hash_tests -- --no-print-directory >/dev/null
cd "$here/build/tsan"
# Some kernels place mappings where this TSan cannot shadow them; without address
# randomisation it always can.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "${run[@]}" ctest --output-on-failure -j "$jobs" -R 'FileHashTest|OracleTest' "$@"
