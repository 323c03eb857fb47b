#!/usr/bin/env bash
# Builds trvins7 and runs it in this terminal on a demo it makes itself:
# drives C and D in a temp folder and three distribution disks in drive A.
# Installs only what building and running need (the tests' packages come
# with ./run-tests.sh).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh run
echo "Building trvins7 in build/ (a minute or so the first time)..."
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
# A new build folder leaves the tests out: their packages may be missing.
# One that ./run-tests.sh configured keeps them.
[[ -f build/CMakeCache.txt ]] || flags+=(-DTRV_TESTS=OFF)
cmake -S . -B build "${flags[@]}" >/dev/null
cmake --build build -j "$(nproc)" --target trvins7 >/dev/null
exec bash scripts/demo.sh build/trvins7 "$@"
