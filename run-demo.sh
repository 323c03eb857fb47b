#!/usr/bin/env bash
# Builds trvins7 and runs it in this terminal on a demo it makes itself:
# drives C and D in a temp folder and three distribution disks in drive A.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
echo "Building trvins7 in build/ (a minute or so the first time)..."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target trvins7 >/dev/null
exec bash scripts/demo.sh build/trvins7 "$@"
