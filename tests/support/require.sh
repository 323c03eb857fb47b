# Sourced by the shell tests: require PROGRAM PACKAGE [PROGRAM PACKAGE ...]
# ends the test when a program is missing, naming the Debian package to
# install: skipped (status 77) on a developer's machine, failed in CI
# (CI=true), where a skipped test would hide that it never ran.
require() {
  local missing="" packages=""
  while (($# >= 2)); do
    if ! PATH="$PATH:/usr/sbin:/sbin" command -v "$1" >/dev/null 2>&1 && [[ ! -e "$1" ]]; then
      missing+="${missing:+, }$1"
      [[ " $packages " == *" $2 "* ]] || packages+="${packages:+ }$2"
    fi
    shift 2
  done
  [[ -z "$missing" ]] && return 0
  echo "$missing not installed (apt-get install $packages)"
  [[ "${CI:-}" == true ]] && { echo "FAIL: CI runs every test"; exit 1; }
  exit 77
}
