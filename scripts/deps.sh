#!/usr/bin/env bash
# Installs the Debian packages trvins7 needs, when any is missing. Uses sudo
# when not run as root.
#
#   scripts/deps.sh run    what building and running the program need (the demo)
#   scripts/deps.sh        that, and what building and running the tests need
#   scripts/deps.sh fuzz   that, and clang 16 for the fuzz targets
set -euo pipefail
# Building and running: the compiler, CMake, ncurses (terminfo) and SDL2's
# headers (the audio device is loaded at run time).
run_packages=(build-essential cmake pkg-config libncurses-dev libsdl2-dev)
# The tests: GoogleTest, libvterm for the real-terminal tests, tmux, the
# FAT tools that make and check images (with sfdisk for partition tables,
# qemu-img for VHD and other containers, mkfs.ext2 for a refused image), GW-BASIC for the data files, the
# benchmarks' library, lintian and bash-completion for the Debian package, the
# locale sources from which a test makes a Latin-1 locale, strace for the
# signal and fault injections, procps for ps in the job-control test,
# librsvg2-bin to draw a screen dump, and
# clang-format for the style check. Every test needs what this list names
# and nothing more: CI proves it on a minimal Debian root.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev dosfstools mtools
               python3-pcbasic tmux lintian bash-completion locales fdisk qemu-utils e2fsprogs
               strace procps librsvg2-bin clang-format)
# Fuzzing needs a clang whose C++ library support has std::source_location.
fuzz_packages=(clang-16 libclang-rt-16-dev)
case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  fuzz) packages=("${run_packages[@]}" "${test_packages[@]}" "${fuzz_packages[@]}") ;;
  *) echo "usage: scripts/deps.sh [run|test|fuzz]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
