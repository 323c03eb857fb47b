#!/usr/bin/env bash
# Makes the README's pictures of the main screens with the program itself
# (--dump-screen FILE.svg), and a PNG of the overview menu through librsvg
# or headless Chromium, whichever is installed. Usage: scripts/screens.sh [PATH-TO-TRVINS7]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-"$here/build/trvins7"}
docs="$here/docs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{C,E,disk1,disk2,disk3}
for f in TRVINS.EXE TRVU.EXE TRVU.DOC STARTUP.BAT; do echo "placeholder $f" > "$work/disk1/$f"; done
for f in TARVN.EXE TVDIR.EXE TARVN.HLP TARVN.DOC; do echo "placeholder $f" > "$work/disk2/$f"; done
for f in TVACD.EXE TVFP.EXE TVFP.HLP LANDINGS.ARC ADVKIT1.ARC; do echo "placeholder $f" > "$work/disk3/$f"; done

shot() {  # NAME KEYS: run until the keys run out (or the program ends) and dump the screen
  rm -rf "$work/E"/*
  "$binary" --headless --fast --sound none --mount "C=$work/C" --mount "E=$work/E" \
    --floppy "A=$work/disk1,$work/disk2,$work/disk3" --keys "$2" \
    --dump-screen "$docs/$1.svg" 2>/dev/null || true
}
shot introduction 'x'
shot overview 'xxy'
shot help-page-1 'xxh'
shot disk-prompt 'xxyyeyc<swap>c'
shot closing 'xxyyeyc<swap>c<swap>c'

# The README's PNG of the overview: librsvg (Debian librsvg2-bin), else
# headless Chromium.
if command -v rsvg-convert >/dev/null; then
  rsvg-convert "$docs/overview.svg" -o "$docs/overview.png"
else
  browser=$(command -v chromium || command -v chromium-browser || true)
  if [[ -n "$browser" ]]; then
    flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
           --disable-component-update --disable-sync --hide-scrollbars --window-size=800,500
           --user-data-dir="$work/profile")
    [[ $(id -u) -eq 0 ]] && flags+=(--no-sandbox)
    "$browser" "${flags[@]}" --screenshot="$docs/overview.png" "file://$docs/overview.svg" 2>/dev/null
  fi
fi
ls -1 "$docs"/*.svg "$docs"/*.png 2>/dev/null
