#!/usr/bin/env bash
# A headless --fast installation onto disk images against the same one onto a
# folder (hyperfine, each run on a fresh copy), target <= 2x; and the peak
# memory of the installation onto a 2 GiB FAT32 image (a sparse file),
# target < 8 MB.
#   bash bench/image_install.sh [BUILD_DIR]   (needs hyperfine, dosfstools, fdisk)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
if [[ ! -x "$build/trvins7" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRV_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target trvins7 >/dev/null
fi
bin=$(realpath "$build/trvins7")
work=$(mktemp -d /tmp/trv-image-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export TZ=UTC PATH="$PATH:/usr/sbin:/sbin"
cd "$work"

# The disks of bench.sh: placeholder files about the sizes of a DOS program suite.
mkdir -p d1 d2 d3
make_file() { head -c "$2" /dev/zero | tr '\0' 'x' >"$1"; touch -d 1992-02-03T09:41:18 "$1"; }
make_file d1/TRVU.EXE 61234; make_file d1/TRVU.DOC 20480
make_file d2/TARVN.EXE 181000; make_file d2/TARVN.DOC 45000
make_file d2/TARVN.HLP 12000; make_file d2/TVDIR.EXE 38000
make_file d3/TVACD.EXE 52000; make_file d3/TVFP.EXE 97000
make_file d3/TVFP.HLP 9000
run=(--headless --fast --sound none --floppy A=d1,d2,d3 --keys 'xxyycyc<swap>c<swap>c')
cmd=$(printf '%q ' "$bin" "${run[@]}")  # for hyperfine, which runs it through a shell

# A 64 MB hard disk with a FAT16 partition; a 2 GiB FAT32 superfloppy, sparse.
truncate -s 64M fat16.pristine
printf 'start=2048, type=06\n' | sfdisk -q fat16.pristine
mkfs.fat -F 16 --offset 2048 fat16.pristine $((63 * 1024)) >/dev/null
truncate -s 2G fat32.pristine
mkfs.fat -F 32 fat32.pristine >/dev/null

hyperfine --warmup 5 --runs 60 --style basic --export-json times.json \
  --prepare 'rm -rf c && mkdir c' -n folder "$cmd --mount C=c" \
  --prepare 'cp fat16.pristine fat16.img' -n 'FAT16 partition' "$cmd --mount C=fat16.img" \
  --prepare 'cp --sparse=always fat32.pristine fat32.img' -n 'FAT32 2 GiB' "$cmd --mount C=fat32.img" \
  >/dev/null
python3 - <<'EOF'
import json
results = {r["command"]: r for r in json.load(open("times.json"))["results"]}
folder = results["folder"]["median"]
print(f"folder installation: median {folder * 1000:.2f} ms")
for name in ("FAT16 partition", "FAT32 2 GiB"):
    median = results[name]["median"]
    print(f"{name} image: median {median * 1000:.2f} ms, {median / folder:.2f}x the folder (target <= 2x)")
EOF

cp --sparse=always fat32.pristine fat32.img
peak=$( { /usr/bin/time -f '%M' "$bin" "${run[@]}" --mount C=fat32.img >/dev/null; } 2>&1 | tail -1)
echo "peak memory onto the 2 GiB FAT32 image: $peak KB (target < 8192 KB)"
fsck.fat -n fat32.img | tail -1
