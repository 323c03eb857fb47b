#!/usr/bin/env bash
# The floors of the tree: includes point down only. The DOS-era code
# (console/, services/, install/, core/) and platform's interface headers
# (src/platform/*.h) include no host piece of platform/ (its subfolders), no
# terminal, audio or POSIX header, nor <filesystem>, <thread> or <cstdio>;
# services/ includes neither console/ nor install/; nothing below host/
# includes host/; no include climbs out of its folder with "..". Then the
# rules are shown to catch what they are for, on a scratch copy with one
# fault put in for each, and the build's floor roots (BUILD-DIR/floors) are
# shown to refuse a host piece to services/ and to take an interface.
# Usage: layering_test.sh SOURCE-DIR [BUILD-DIR]
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=${2:-}
host_pieces='#include "platform/[a-z_]+/'
posix='#include <(unistd|fcntl|dirent|termios|dlfcn|signal|csignal|curses|ncurses|term|SDL|pthread|poll|spawn|linux/)[^>]*>|#include <sys/'
standard='#include <(filesystem|thread|cstdio|stdio\.h|fstream|iostream|mutex|future|condition_variable)>'

# Checks the tree under $1; prints each breach and returns 1 when there is one.
check() {
  local status=0
  cd "$1"
  refuse() {  # refuse WHAT PATTERN FILE-OR-FOLDER...
    local what=$1 pattern=$2
    shift 2
    if grep -rnE "$pattern" "$@"; then
      echo "FAIL: $what"
      status=1
    fi
  }
  local interfaces=(platform/*.h)
  refuse "the DOS-era code includes a host piece" "$host_pieces" console services install core
  refuse "a platform interface header includes a host piece" "$host_pieces" "${interfaces[@]}"
  refuse "the DOS-era code includes a host header" "$posix" console services install core "${interfaces[@]}"
  refuse "the DOS-era code includes a host-only standard header" "$standard" console services install core "${interfaces[@]}"
  refuse "services/ includes console/ or install/" '#include "(console|install)/' services
  refuse "platform/ or core/ includes a floor above it" '#include "(console|services|install|host)/' platform core
  refuse "a floor below host/ includes host/" '#include "host/' console services install platform core
  refuse "an include climbs out of its folder" '#include "\.\.' .
  cd - >/dev/null
  return $status
}

status=0
check "$source_dir/src" || status=1

# Each rule catches its fault.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
faults=(
  'services/drive_services.cpp:#include <thread>'
  'services/drive_services.cpp:#include "platform/folder/folder_volume.h"'
  'platform/machine.h:#include <unistd.h>'
  'platform/dos_drives.h:#include <filesystem>'
  'install/trvins7.cpp:#include <cstdio>'
  'console/console.cpp:#include "../platform/term/terminal.h"'
  'services/fatal.cpp:#include "install/trvins7.h"'
)
for fault in "${faults[@]}"; do
  file=${fault%%:*}
  line=${fault#*:}
  rm -rf "$scratch/src"
  cp -r "$source_dir/src" "$scratch/src"
  sed -i "1i $line" "$scratch/src/$file"
  if check "$scratch/src" >/dev/null; then
    echo "FAIL: not caught: $line in $file"
    status=1
  fi
done

# The build's floors: services/ cannot reach a host piece, and can an interface.
if [[ -n "$build_dir" && -d "$build_dir/floors/services" ]]; then
  compiler=${CXX:-c++}
  echo '#include "platform/folder/folder_volume.h"' > "$scratch/host_piece.cpp"
  echo '#include "platform/clock.h"' > "$scratch/interface.cpp"
  if "$compiler" -std=c++20 -fsyntax-only -I "$build_dir/floors/services" "$scratch/host_piece.cpp" 2>/dev/null; then
    echo "FAIL: services/ compiles with a host piece included"
    status=1
  fi
  "$compiler" -std=c++20 -fsyntax-only -I "$build_dir/floors/services" "$scratch/interface.cpp" \
    || { echo "FAIL: services/ cannot include an interface"; status=1; }
fi
exit $status
