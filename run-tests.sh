#!/usr/bin/env bash
# Builds trvins7 and its tests and runs them. Installs missing Debian packages first.
# TRV_SANITIZE=1 builds and runs the tests with AddressSanitizer and UBSan (in build-asan/).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRV_TESTS=ON -DTRV_SANITIZE=OFF)
if [[ "${TRV_SANITIZE:-0}" == 1 ]]; then
  build=build-asan
  flags=(-DCMAKE_BUILD_TYPE=Debug -DTRV_TESTS=ON -DTRV_SANITIZE=ON)
fi
# TRV_WERROR=1 (as CI sets it) turns every compiler warning into an error.
if [[ "${TRV_WERROR:-0}" == 1 ]]; then
  flags+=(-DTRV_WERROR=ON)
else
  flags+=(-DTRV_WERROR=OFF)
fi
jobs=$(nproc)
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
