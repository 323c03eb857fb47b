#!/usr/bin/env bash
# A headless --fast installation against bench/baseline_install (the same
# directories and file calls, each record one seek and one write): medians of
# alternating rounds of hyperfine runs, and the system calls each makes
# (strace -f -c), on folders and onto a FAT image. Prints table rows.
#   bench/install_speed.sh TRVINS7 BASELINE WORK KEYS
# WORK holds the empty folders c and e and the disks d1, d2, d3.
set -euo pipefail
bin=$1 baseline=$2 work=$3 keys=$4
drives=(--mount "C=$work/c" --mount "E=$work/e" --floppy "A=$work/d1,$work/d2,$work/d3")
run=("$bin" --headless --fast --sound none "${drives[@]}" --keys "$keys")
base=("$baseline" "$work/e" "$work/d1" "$work/d2" "$work/d3")
clean="rm -rf $work/e/TRV $work/e/PARM.OVL"

# Rounds of 10 runs each, the two programs one after the other in every
# round, so that a change in the machine's load falls on both alike.
rounds=10
for round in $(seq 1 "$rounds"); do
  hyperfine -N -w 2 -r 10 --export-json "$work/round-$round.json" --prepare "$clean" \
    "${run[*]}" "${base[*]}" >>"$work/hyperfine.log" 2>&1
done
python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
times = [[], []]
for n in range(1, rounds + 1):
    for i, result in enumerate(json.load(open(f"{work}/round-{n}.json"))["results"]):
        times[i] += result["times"]
p, b = (statistics.median(t) * 1e3 for t in times)
print(f"| headless --fast installation vs bench/baseline_install (medians of {len(times[0])} runs "
      f"each, {rounds} alternating hyperfine rounds) | {p:.2f} ms vs {b:.2f} ms = {p / b:.2f}x | <= 0.35x |")
PY

# System calls of one run: strace's total line.
calls() { strace -f -c -o "$work/strace.txt" "$@" >/dev/null 2>&1; awk '/ total$/ {print $(NF-2)}' "$work/strace.txt"; }
eval "$clean"
folder=$(calls "${run[@]}")
eval "$clean"
baseline_calls=$(calls "${base[@]}")
image_calls="(no mkfs.fat)"
if command -v mkfs.fat >/dev/null; then
  rm -f "$work/e.img"
  mkfs.fat -C "$work/e.img" 32768 >/dev/null
  image_run=("${run[@]}")
  for i in "${!image_run[@]}"; do [[ ${image_run[$i]} == "E=$work/e" ]] && image_run[$i]="E=$work/e.img"; done
  image_calls=$(calls "${image_run[@]}")
fi
echo "| system calls of a headless --fast installation (strace -f -c) | $folder on folders ($baseline_calls for bench/baseline_install); $image_calls onto a 16 MB FAT16 image | <= 2,000 on folders; an image at most twice that |"
