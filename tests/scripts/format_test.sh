#!/usr/bin/env bash
# The style the tree is written in: every C and C++ file is as .clang-format
# lays it out. Skipped (status 77) where no clang-format is installed, failed
# then in CI.
# Usage: format_test.sh SOURCE-DIR
set -euo pipefail
source "$(dirname "$0")/../support/require.sh"
cd "$1"
require clang-format clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' 2>/dev/null || find src tests bench fuzz -name '*.cpp' -o -name '*.h' -o -name '*.c')
status=0
for f in "${files[@]}"; do
  if ! clang-format --dry-run -Werror "$f" 2>/dev/null; then
    echo "not formatted: $f (clang-format -i $f)"
    status=1
  fi
done
exit $status
