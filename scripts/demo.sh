#!/bin/sh
# A demonstration of the installer on drives it makes for itself: drives C
# and D as temp folders and three disk folders in drive A holding
# placeholder files under the names the installer copies and lists. It
# builds nothing; give it the program's path (default build/trvins7).
#
#   scripts/demo.sh [PATH-TO-TRVINS7] [EXTRA OPTIONS...]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-"$here/build/trvins7"}
[ $# -gt 0 ] && shift
if [ ! -x "$binary" ]; then
  echo "demo.sh: no program at $binary (build it first, or pass its path)" >&2
  exit 2
fi

demo=$(mktemp -d "${TMPDIR:-/tmp}/trvins7-demo.XXXXXX")
mkdir -p "$demo/C" "$demo/D" "$demo/disk1" "$demo/disk2" "$demo/disk3"

# Placeholder contents of our own: a few lines naming the file and its disk.
placeholder() {  # DISK NAME
  {
    printf 'Demonstration placeholder for %s (disk %s).\r\n' "$2" "$1"
    printf 'It stands in for the real file so that the installer has\r\n'
    printf 'something to copy. It is not a program.\r\n'
  } > "$demo/disk$1/$2"
}
for name in TRVINS.EXE TRVU.EXE TRVU.DOC STARTUP.BAT; do placeholder 1 "$name"; done
for name in TARVN.EXE TVDIR.EXE TARVN.HLP TARVN.DOC; do placeholder 2 "$name"; done
for name in TVACD.EXE TVFP.EXE TVFP.HLP LANDINGS.ARC ADVKIT1.ARC; do placeholder 3 "$name"; done

# The folders go on lines of their own: a long temp path must not break
# the lines of the text.
cat <<TEXT
TRVINS7 demonstration. Drives C: and D: are the folders C and D in
  $demo
Choose C or D at the drive prompt. E, F and G are not there: the installer
first asks "You MUST have a fixed Drive E:", and Y to that gives a tone and
the drive prompt again (N ends the installer). Drive A holds disk 1; when the
installer asks for the next disk, press Ctrl-F4 to put it in, then C.
Ctrl-C quits at once. Press Enter to start.
TEXT
read -r _ || true

status=0
"$binary" --mount "C=$demo/C" --mount "D=$demo/D" \
  --floppy "A=$demo/disk1,$demo/disk2,$demo/disk3" --start 'C:\' "$@" || status=$?

echo
echo "The installer ended with exit status $status."
for drive in C D; do
  if [ -d "$demo/$drive/TRV" ]; then
    echo "Installed on drive $drive (PARM.OVL in its root):"
    echo "  $demo/$drive/TRV"
  fi
done
echo "Everything the demonstration made is under this folder (remove it when done):"
echo "  $demo"
exit "$status"
