#!/usr/bin/env bash
# The floors of the tree: includes point down only. The DOS-era code
# (console/, services/, install/) includes no host piece of platform/ (its
# subfolders) and no terminal, audio or POSIX header; services/ includes
# neither console/ nor install/; nothing below host/ includes host/.
# Usage: layering_test.sh SOURCE-DIR
set -euo pipefail
cd "$1/src"
status=0
refuse() {  # refuse WHAT PATTERN FOLDER...
  local what=$1 pattern=$2
  shift 2
  if grep -rnE "$pattern" "$@"; then
    echo "FAIL: $what"
    status=1
  fi
}
host_pieces='#include "platform/[a-z_]+/'
posix='#include <(unistd|fcntl|dirent|termios|dlfcn|signal|csignal|curses|ncurses|term|SDL)[^>]*>|#include <sys/'
refuse "the DOS-era code includes a host piece" "$host_pieces" console services install core
refuse "the DOS-era code includes a host header" "$posix" console services install core
refuse "services/ includes console/ or install/" '#include "(console|install)/' services
refuse "platform/ or core/ includes a floor above it" '#include "(console|services|install|host)/' platform core
refuse "a floor below host/ includes host/" '#include "host/' console services install platform core
exit $status
