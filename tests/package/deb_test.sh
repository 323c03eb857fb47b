#!/usr/bin/env bash
# The Debian package: cpack makes it, its dependencies are installed packages
# of this machine, it carries the licence, changelog, man page and bash
# completion, lintian finds no error, no warning and no hardening tag in it,
# and the binary it carries runs. As root in CI it is installed for real
# with dpkg, run from PATH with its completion loaded, and removed again.
# Usage: deb_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../support/require.sh"
require lintian lintian /usr/share/bash-completion/bash_completion bash-completion
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/trvins7_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ "$depends" == *libc6* ]] || { echo "no libc6 in Depends"; exit 1; }
# terminfo is loaded by a terminal run only (dlopen): named all the same.
[[ "$depends" == *libtinfo6* ]] || { echo "no libtinfo6 in Depends"; exit 1; }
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
for file in man/man1/trvins7.1.gz doc/trvins7/copyright doc/trvins7/changelog.gz \
            bash-completion/completions/trvins7 lintian/overrides/trvins7; do
  grep -q "/usr/share/$file\$" <<< "$contents" || { echo "no $file in the package"; exit 1; }
done
[[ $(dpkg-deb -f "$deb" Description | wc -l) -gt 3 ]] || { echo "no extended description"; exit 1; }
lintian -I --show-overrides --tag-display-limit 0 "$deb" > "$work/lintian" 2>/dev/null || true
cat "$work/lintian"
! grep -E '^[EW]: ' "$work/lintian" || { echo "lintian: errors or warnings"; exit 1; }
! grep -E ': hardening-' "$work/lintian" || { echo "lintian: a hardening tag"; exit 1; }
# Every spelling tag is one the overrides explain.
! grep -E '^[^O].*spelling-error' "$work/lintian" || { echo "lintian: a spelling tag"; exit 1; }
! grep -E 'unused-override|mismatched-override' "$work/lintian" || { echo "lintian: a stale override"; exit 1; }
# cmake --install puts the same files under its prefix.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/trvins7 share/bash-completion/completions/trvins7 share/man/man1/trvins7.1.gz; do
  [[ -f "$work/prefix/$file" ]] || { echo "cmake --install gives no $file"; exit 1; }
done
dpkg-deb -x "$deb" "$work/root"
[[ $("$work/root/usr/bin/trvins7" --version) == "trvins7 "* ]]|| { echo "extracted binary does not run"; exit 1; }
[[ $("$work/root/usr/bin/trvins7" -V) == "trvins7 "* ]]|| { echo "-V is not --version"; exit 1; }
if [[ $(id -u) -eq 0 && "${CI:-}" == true ]] && ! dpkg-query -W trvins7 >/dev/null 2>&1; then
  dpkg -i "$deb" >/dev/null
  trap 'dpkg -r trvins7 >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  /usr/bin/trvins7 -V
  # bash-completion loads the completion when trvins7 is first completed.
  completion=$(bash -c 'source /usr/share/bash-completion/bash_completion
                        _completion_loader trvins7; complete -p trvins7')
  echo "$completion"
  [[ "$completion" == "complete -F _trvins7 trvins7" ]] || { echo "completion not loaded"; exit 1; }
  dpkg -r trvins7 >/dev/null
fi
echo "package ok"
