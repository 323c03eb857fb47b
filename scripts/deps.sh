#!/usr/bin/env bash
# Installs the Debian packages that building and testing trvins7 need, when
# any is missing. Uses sudo when not run as root. Pass "fuzz" to add clang 16 for the fuzz targets.
set -euo pipefail
packages=(build-essential cmake pkg-config libncurses-dev libsdl2-dev libgtest-dev libgmock-dev
          libbenchmark-dev libvterm-dev dosfstools mtools python3-pcbasic tmux)
# Fuzzing needs a clang whose C++ library support has std::source_location.
if [[ "${1:-}" == "fuzz" ]]; then packages+=(clang-16 libclang-rt-16-dev); fi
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
