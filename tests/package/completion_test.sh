#!/usr/bin/env bash
# Bash completion of trvins7: a table of command lines (the part before the
# cursor) and the candidates completion gives for them, then the same script
# in an interactive bash under tmux, where readline inserts what it gives.
# Usage: completion_test.sh
set -euo pipefail
source "$(dirname "$0")/../support/require.sh"
require tmux tmux
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/trvins7.bash-completion
work=$(mktemp -d)
trap 'tmux -L "trvcomp$$" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
mkdir -p disks/one disks/two "with space" c
touch disks/a.img disks/B.IMA disks/notes.txt shot.svg shot.json shot.txt run.cast

source "$script"
[[ $(complete -p trvins7) == "complete -F _trvins7 trvins7" ]] || { echo "FAIL: not registered"; exit 1; }

failures=0
check() {  # LINE EXPECTED (candidates, sorted, one blank between)
  COMP_LINE=$1
  COMP_POINT=${#1}
  _trvins7
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  if [[ "$got" != "$2" ]]; then
    echo "FAIL: [$1] gave [$got], expected [$2]"
    failures=$((failures + 1))
  fi
}
check 'trvins7 --fl' '--floppy'
check 'trvins7 --ver' '--version'
check 'trvins7 -' '--dump-screen --fast --floppy --headless --help --keys --mount --record --sound --start --version -V -h'
# Drive letters: C to Z for --mount, A and B for --floppy, less those given.
check 'trvins7 --mount C=c --mount ' "$(printf '%s= ' {D..Z} | sed 's/ $//')"
check 'trvins7 --floppy ' 'A= B='
check 'trvins7 --floppy A=disks/one --floppy ' 'B='
check 'trvins7 --start ' "$(printf '%s: ' {C..Z} | sed 's/ $//')"
# Folders (and images) after "L=": bash replaces from the "=" on.
check 'trvins7 --mount C=disks/' 'disks/B.IMA disks/a.img disks/one/ disks/two/'
check 'trvins7 --mount=D=dis' 'disks/'
check 'trvins7 --mount C=wi' 'with space/'
# A list of disks completes its last member; a text file is no disk.
check 'trvins7 --floppy A=disks/one,disks/' 'disks/one,disks/B.IMA disks/one,disks/a.img disks/one,disks/one/ disks/one,disks/two/'
check 'trvins7 --floppy=A=disks/a' 'disks/a.img'
# Screen dumps: .json and .svg (and folders); recordings: .cast.
check 'trvins7 --dump-screen sh' 'shot.json shot.svg'
check 'trvins7 --dump-screen=sh' 'shot.json shot.svg'
check 'trvins7 --record ' "c/ disks/ run.cast with space/"
check 'trvins7 --sound ' 'auto none wav:'
check 'trvins7 --sound=n' 'none'
check 'trvins7 --sound wav:sh' ''
check 'trvins7 --sound wav:di' 'disks/'
check 'trvins7 --keys ' ''
check 'trvins7 --headless x' ''
(( failures == 0 )) || exit 1

# Interactive: readline completes the words in place.
tmux_() { tmux -L "trvcomp$$" "$@"; }
printf 'PS1="ready$ "\nsource %q\n' "$script" > "$work/rc"
tmux_ new-session -d -x 120 -y 10 -c "$work" "bash --noprofile --rcfile $work/rc -i"
for _ in $(seq 50); do
  tmux_ capture-pane -p | grep -q 'ready\$' && break
  sleep 0.1
done
# Each Tab waits for its completion before the next keys.
tmux_ send-keys 'trvins7 --so' Tab
sleep 0.3
tmux_ send-keys 'n' Tab
sleep 0.3
tmux_ send-keys -- '--floppy A=disks/o' Tab
sleep 0.3
screen=$(tmux_ capture-pane -p)
grep -q 'trvins7 --sound none --floppy A=disks/one/' <<< "$screen" \
  || { echo "FAIL: interactive completion gave:"; echo "$screen"; exit 1; }
echo "completion ok"
