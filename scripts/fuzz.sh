#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) into build-fuzz/ and runs
# each for SECONDS (default 60) on a copy of its seeds in fuzz/corpus/NAME/.
# A crash, a hang (a run over 10 s) or a sanitizer report stops the script
# with status 1; the input that caused it is left in build-fuzz/findings/.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
# Needs a clang whose C++ library support has std::source_location (clang 15
# or newer with Debian's libstdc++ 12): clang-16 and libclang-rt-16-dev,
# installed here when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(key_decoder dos_path text_record tune fat_image fat_writer)

cxx=""
for candidate in clang++-19 clang++-18 clang++-17 clang++-16 clang++-15; do
  if command -v "$candidate" >/dev/null; then cxx=$candidate; break; fi
done
if [[ -z "$cxx" ]]; then
  echo "Installing: clang-16 libclang-rt-16-dev"
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends clang-16 libclang-rt-16-dev >/dev/null
  cxx=clang++-16
fi
cc=${cxx/clang++/clang}

build=build-fuzz
CC=$cc CXX=$cxx cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRV_FUZZ=ON \
  -DTRV_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

mkdir -p "$build/findings"
status=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
if command -v llvm-symbolizer >/dev/null; then export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer); fi
for name in "${targets[@]}"; do
  work="$build/corpus/$name"
  mkdir -p "$work"
  cp -n fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  log="$build/fuzz_$name.log"
  echo "== $name: ${seconds}s"
  if "$build/fuzz/fuzz_$name" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/findings/$name-" >"$log" 2>&1; then
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)" "$log" | tr '\n' ' '
    echo "corpus $(ls "$work" | wc -l) inputs"
  else
    status=1
    echo "FAILED: $name (see $log)"
    grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$log" | head -5
  fi
done
exit $status
