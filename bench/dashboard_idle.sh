#!/usr/bin/env bash
# The dashboard at rest under Xvfb, with the monitor running: the time from
# start to the first frame shown (the program's own CAIRNKEEP_TRACE_STARTUP
# line, five starts), then the CPU it uses over 30 s of doing nothing, from
# /proc/PID/stat (user + system time).
#
#   bash bench/dashboard_idle.sh [build/app/cairnkeep]
set -euo pipefail
cd "$(dirname "$0")/.."
cairnkeep=$(realpath "${1:-build/app/cairnkeep}")
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A home whose settings already hold a backup style, with one world.
mkdir -p "$work/home/.minecraft/saves" "$work/home/.config/Quillmoor"
cp -r tests/fixtures/worlds/small "$work/home/.minecraft/saves/Idle World"
printf '{\n  "game_dirs": [],\n  "backup_dir": null,\n  "backup_mode": "separate",\n  "sound_enabled": true\n}' \
  >"$work/home/.config/Quillmoor/config.json"

Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
display=":$(head -1 "$work/display")"
run() { env -i PATH="$PATH" HOME="$work/home" DISPLAY="$display" SDL_AUDIODRIVER=dummy "$@"; }

for _ in 1 2 3 4 5; do
  run CAIRNKEEP_TRACE_STARTUP=1 timeout 4 "$cairnkeep" 2>&1 | grep "first frame" || true
done

env -i PATH="$PATH" HOME="$work/home" DISPLAY="$display" SDL_AUDIODRIVER=dummy "$cairnkeep" >/dev/null 2>&1 &
pid=$!
pids+=($pid)
sleep 3
ticks_per_second=$(getconf CLK_TCK)
read -r user0 system0 < <(awk '{print $14, $15}' "/proc/$pid/stat")
sleep 30
kill -0 "$pid" || { echo "the dashboard is not running"; exit 1; }
read -r user1 system1 < <(awk '{print $14, $15}' "/proc/$pid/stat")
ticks=$(((user1 + system1) - (user0 + system0)))
awk -v t="$ticks" -v hz="$ticks_per_second" \
  'BEGIN { printf "idle for 30 s with the monitor running: %.2f s of CPU, %.2f%% of one core\n", t / hz, 100 * t / hz / 30 }'
grep -q "Monitor started from the dashboard." "$work/home/.config/Quillmoor/monitor.log" || echo "warning: the monitor did not start"
