#!/usr/bin/env bash
# The demo of run-demo.sh, driven by a key script: its text fits 80
# columns under a long temp path (the folders go on lines of their own), what
# it says about drive E is what the installer does, and a whole installation
# on C ends with the demo naming where the files are.
# Usage: demo_test.sh PATH-TO-TRVINS7
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
binary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
long="$work/a-temp-folder-with-a-rather-long-name/and-one-more-level-below-it"
mkdir -p "$long"
fail() { echo "FAIL: $*"; echo "--- output:"; cat "$work/out"; exit 1; }

# E at the drive prompt, Y to "You MUST have a fixed Drive E:": a tone and
# the drive prompt again; then C, and the three disks.
status=0
echo | TMPDIR=$long bash "$here/scripts/demo.sh" "$binary" --headless --fast --sound none \
  --keys 'xxyyeycyc<swap>c<swap>c' --dump-screen "$work/end.json" > "$work/out" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "exit status $status"
demo=$(ls -d "$long"/trvins7-demo.*)
# Every line but the ones that are a folder alone fits 80 columns.
while IFS= read -r line; do
  [[ "$line" == "  $demo"* ]] && continue
  (( ${#line} <= 80 )) || fail "a line of ${#line} columns: $line"
done < "$work/out"
grep -qx "  $demo" "$work/out" || fail "the demo folder is not on a line of its own"
grep -q 'You MUST have a fixed Drive E:' "$work/out" || fail "no word of the fixed-drive question"
grep -q 'refused with a tone' "$work/out" && fail "the old text about E, F and G"
grep -qx "  $demo/C/TRV" "$work/out" || fail "the installed folder is not named"
[[ -f "$demo/C/PARM.OVL" && -f "$demo/C/TRV/TVFP.HLP" ]] || fail "no installation on C"
grep -q 'You are now ready to run TARVEN' "$work/end.json" || fail "not the closing screen"
echo "demo ok"
