#!/usr/bin/env bash
# The Debian package: cpack makes it, its dependencies are installed packages
# of this machine, and the binary it carries runs. As root it is installed
# for real with dpkg, run from PATH, and removed again.
# Usage: deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/trvins7_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ "$depends" == *libc6* ]] || { echo "no libc6 in Depends"; exit 1; }
# SDL2 is loaded only for the audio device: recommended, never required.
[[ "$depends" != *libsdl2* ]] || { echo "SDL2 in Depends"; exit 1; }
[[ $(dpkg-deb -f "$deb" Recommends) == *libsdl2-2.0-0* ]] || { echo "no libsdl2-2.0-0 in Recommends"; exit 1; }
IFS=',' read -ra deps <<< "$depends"
for dep in "${deps[@]}"; do
  name=$(echo "$dep" | sed 's/(.*//; s/ //g')
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" \
    || { echo "dependency $name is not an installed package"; exit 1; }
done
contents=$(dpkg-deb -c "$deb")
grep -q './usr/bin/trvins7$' <<< "$contents" || { echo "no binary in the package"; exit 1; }
grep -q 'man1/trvins7.1' <<< "$contents" || { echo "no man page in the package"; exit 1; }
dpkg-deb -x "$deb" "$work/root"
[[ $("$work/root/usr/bin/trvins7" --version) == "trvins7 "* ]]|| { echo "extracted binary does not run"; exit 1; }
if [[ $(id -u) -eq 0 && "${CI:-}" == true ]] && ! dpkg-query -W trvins7 >/dev/null 2>&1; then
  dpkg -i "$deb" >/dev/null
  trap 'dpkg -r trvins7 >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  /usr/bin/trvins7 --version
  dpkg -r trvins7 >/dev/null
fi
echo "package ok"
