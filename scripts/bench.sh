#!/usr/bin/env bash
# Runs the benchmarks and prints their figures beside their references:
#   CPU while the program waits at a prompt in a terminal (tmux), target < 0.1% of a core;
#   a headless --fast installation against bench/baseline_install (medians of alternating
#   hyperfine rounds), target <= 0.35x, and the system calls of each (strace -f -c), target
#   <= 2,000 on folders (bench/install_speed.sh);
#   peak memory of a headless installation, target < 6 MB;
#   bytes sent to the terminal for a scripted installation against the cells
#   that changed over its presented frames (a --record under tmux), target <= 1.5x;
#   the start: a headless run that ends at its first key read against /bin/true
#   (hyperfine), and its system calls;
#   bytes our writer sends against ncurses for the frames of a scripted
#   installation, xterm-256color and tmux-256color (terminal_bytes_bench), target <= 1x;
#   timing fidelity: DelaySeconds and tones (timing_fidelity_bench), the
#   splash's length and the windows' explode (screen_timing_bench).
#   bash scripts/bench.sh            (needs tmux, hyperfine, strace, libvterm-dev)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRV_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target trvins7 baseline_install screen_timing_bench \
  timing_fidelity_bench cast_cells_bench terminal_bytes_bench >/dev/null
bin=$root/$build/trvins7
work=$(mktemp -d /tmp/trv-bench-XXXXXX)
trap 'tmux kill-session -t trvbench 2>/dev/null || true; rm -rf "$work"' EXIT
export TZ=UTC

# Three disks of placeholder files, sizes about those of a DOS program suite.
mkdir -p "$work"/{c,e,d1,d2,d3}
make_file() { head -c "$2" /dev/zero | tr '\0' 'x' >"$1"; touch -d 1992-02-03T09:41:18 "$1"; }
make_file "$work/d1/TRVU.EXE" 61234; make_file "$work/d1/TRVU.DOC" 20480
make_file "$work/d2/TARVN.EXE" 181000; make_file "$work/d2/TARVN.DOC" 45000
make_file "$work/d2/TARVN.HLP" 12000; make_file "$work/d2/TVDIR.EXE" 38000
make_file "$work/d3/TVACD.EXE" 52000; make_file "$work/d3/TVFP.EXE" 97000
make_file "$work/d3/TVFP.HLP" 9000
drives=(--mount "C=$work/c" --mount "E=$work/e" --floppy "A=$work/d1,$work/d2,$work/d3")
keys='xxyyeyc<swap>c<swap>c'

# CPU of a process over a span: utime + stime (clock ticks) and the
# scheduler's run time (ns, /proc/PID/schedstat).
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
idle_cpu() {  # NAME KEYS TEXT: once TEXT is on the screen, waits at that prompt for 10 s
  tmux kill-session -t trvbench 2>/dev/null || true
  rm -rf "$work/e"/*
  tmux new-session -d -s trvbench -x 80 -y 26 \
    "exec $bin ${drives[*]} --sound none ${2:+--keys '$2'}"
  # The splash and the windows before the prompt take several seconds at
  # their real pace; measure only once the prompt is shown.
  local waited=0
  until tmux capture-pane -t trvbench -p | grep -q "$3"; do
    sleep 0.2
    waited=$((waited + 1))
    [[ $waited -lt 150 ]] || { echo "prompt '$3' never appeared" >&2; return 1; }
  done
  sleep 0.5
  local pid
  pid=$(tmux list-panes -t trvbench -F '#{pane_pid}')
  local n0 t0 s0 n1 t1
  n0=$(cpu_ns "$pid"); t0=$(cpu_ticks "$pid"); s0=$(date +%s%N)
  sleep 10
  n1=$(cpu_ns "$pid"); t1=$(cpu_ticks "$pid")
  local span=$(( $(date +%s%N) - s0 ))
  tmux kill-session -t trvbench
  awk -v n=$((n1 - n0)) -v t=$((t1 - t0)) -v s="$span" -v name="$1" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "| CPU waiting at %s (terminal, 10 s) | %.4f%% of a core (%d ticks utime+stime, %.2f ms run time) | < 0.1%% |\n", name, 100 * n / s, t, n / 1e6 }'
}

echo "| Figure | Measured | Reference |"
echo "| --- | --- | --- |"
idle_cpu "the splash's Press Any Key" "" "Press Any Key"
idle_cpu "the drive prompt" "xxyy" "Enter Drive C/D/E/F/G"

# A headless --fast installation against the minimal C program: time and system calls.
bash "$root/bench/install_speed.sh" "$bin" "$root/$build/bench/baseline_install" "$work" "$keys"

# Peak memory of a headless installation.
rm -rf "$work/e"/*
/usr/bin/time -v "$bin" --headless --fast --sound none "${drives[@]}" --keys "$keys" 2>"$work/time.txt" >/dev/null
rss=$(awk -F: '/Maximum resident set size/ {print $2 + 0}' "$work/time.txt")
awk -v k="$rss" 'BEGIN { printf "| peak memory of a headless installation (ru_maxrss) | %.2f MB (%d KiB) | < 6 MB |\n", k / 1024, k }'

# The start: exec to the first key read. With an empty key script a headless
# run ends at its first key read (the splash's), so its whole run is that
# span and its ending.
start_cmd="$bin --headless --fast --sound none --mount C=$work/c --keys ''"
hyperfine -N -i -w 20 -r 500 --export-json "$work/start.json" /bin/true "$start_cmd" \
  >"$work/start.txt" 2>&1
strace -f -c -o "$work/start.strace" "$bin" --headless --fast --sound none --mount "C=$work/c" \
  --keys '' 2>/dev/null || true
calls=$(awk '$NF == "total" {print $4}' "$work/start.strace")
python3 - "$work/start.json" "$calls" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
t, p = r[0]["median"] * 1e3, r[1]["median"] * 1e3
print(f"| start: exec to the first key read of a headless run, against /bin/true (hyperfine, "
      f"medians of 500 runs) | {p:.2f} ms vs {t:.2f} ms ({p - t:.2f} ms more), "
      f"{sys.argv[2]} system calls | |")
PY

# Bytes our writer sends against ncurses for the same frames.
"$root/$build/bench/terminal_bytes_bench" xterm-256color tmux-256color | awk '{
  sub("TERM=", "", $1)
  printf "| bytes to the terminal against ncurses (one doupdate a frame), %s: the %s frames of a scripted installation, %s changed cells | %s bytes vs %s = %.2fx (more than ncurses on %s frames) | <= 1x |\n", $1, $3, $7, $9, $11, $13, $15 }'

# Bytes to the terminal for a whole scripted installation in real time.
rm -rf "$work/e"/*
tmux kill-session -t trvbench 2>/dev/null || true
tmux new-session -d -s trvbench -x 80 -y 26 \
  "exec $bin ${drives[*]} --sound none --keys '$keys' --record $work/install.cast"
for _ in $(seq 1 120); do tmux has-session -t trvbench 2>/dev/null || break; sleep 0.5; done
tmux kill-session -t trvbench 2>/dev/null || true
"$root/$build/bench/cast_cells_bench" "$work/install.cast" | awk '{
  printf "| bytes to the terminal per changed cell, whole installation (%s frames) | %s bytes / %s cells = %.2fx (%.2fx the UTF-8 bytes of the changed characters alone, %s) | <= 1.5x |\n", $2, $4, $6, $8, $12, $10 }'

echo
echo "Timing fidelity (real clock against the program's own timeline):"
"$root/$build/bench/timing_fidelity_bench" 3
"$root/$build/bench/screen_timing_bench" 3
