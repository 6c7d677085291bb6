#!/usr/bin/env bash
# The dashboard at rest under Xvfb, with the monitor running: the time from
# start to the first frame shown (five starts), then the CPU it uses over
# 30 s of doing nothing, from /proc/PID/stat (user + system time).
#
#   bash bench/dashboard_idle.sh [build/app/cairnkeep]
#   bash bench/dashboard_idle.sh build-windows/app/cairnkeep.exe
#
# A .exe runs under Wine in a fresh prefix of its own (made first, so the
# starts are those of a warm prefix); the time to the first frame then counts
# from the `wine` command, and the CPU is that of the Windows process alone,
# without Wine's own processes. The first frame is the program's own
# CAIRNKEEP_TRACE_STARTUP line.
set -euo pipefail
cd "$(dirname "$0")/.."
cairnkeep=$(realpath "${1:-build/app/cairnkeep}")
work=$(mktemp -d)
pids=()
wine_program=no
[[ "$cairnkeep" == *.exe ]] && wine_program=yes
cleanup() {
  [[ $wine_program == yes ]] && { wineserver -k >/dev/null 2>&1 || true; }
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
display=":$(head -1 "$work/display")"

if [[ $wine_program == yes ]]; then
  export HOME="$work/home" WINEPREFIX="$work/wineprefix" WINEDEBUG=-all LC_ALL=C.UTF-8 DISPLAY="$display"
  export WINEDLLOVERRIDES="mscoree,mshtml,winealsa.drv,winepulse.drv,winedbg.exe=d"
  mkdir -p "$HOME"
  wineboot -i >/dev/null 2>&1 </dev/null
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null
  wineserver -w
  wineserver -p >/dev/null 2>&1 </dev/null
  wineboot >/dev/null 2>&1 </dev/null
  appdata=$(find "$WINEPREFIX/drive_c/users" -mindepth 3 -maxdepth 3 -path '*/AppData/Roaming' ! -path '*/Public/*' | head -1)
  settings="$appdata/Quillmoor"
  saves="$appdata/.minecraft/saves"
  launch=(env)
  program=(wine "$cairnkeep")
  # The Windows process itself: `wine` hands the program to a process of its own.
  program_pid() { pgrep -f -n "^$cairnkeep" || true; }
  stop_program() { kill "$(program_pid)" 2>/dev/null || true; wait "$last_pid" 2>/dev/null || true; }
else
  settings="$work/home/.config/Quillmoor"
  saves="$work/home/.minecraft/saves"
  launch=(env -i PATH="$PATH" HOME="$work/home" DISPLAY="$display" SDL_AUDIODRIVER=dummy)
  program=("$cairnkeep")
  program_pid() { echo "$last_pid"; }
  stop_program() { kill "$last_pid" 2>/dev/null || true; wait "$last_pid" 2>/dev/null || true; }
fi

# Settings that already hold a backup style, and one world.
mkdir -p "$saves" "$settings"
cp -r tests/fixtures/worlds/small "$saves/Idle World"
printf '{\n  "game_dirs": [],\n  "backup_dir": null,\n  "backup_mode": "separate",\n  "sound_enabled": true\n}' \
  >"$settings/config.json"

for _ in 1 2 3 4 5; do
  started=$(date +%s.%N)
  "${launch[@]}" CAIRNKEEP_TRACE_STARTUP=1 "${program[@]}" >"$work/start.log" 2>&1 &
  last_pid=$!
  for _ in $(seq 100); do grep -q "first frame" "$work/start.log" && break; sleep 0.05; done
  sed -n 's/.*first frame after \([0-9.]*\) ms, at \([0-9.]*\) s.*/\1 \2/p' "$work/start.log" |
    awk -v started="$started" '{ printf "first frame after %.0f ms from the start command (%.0f ms in the process)\n", ($2 - started) * 1000, $1 }'
  stop_program
done

"${launch[@]}" "${program[@]}" >/dev/null 2>&1 &
last_pid=$!
sleep 3
pid=$(program_pid)
[[ -n "$pid" ]] || { echo "the dashboard is not running"; exit 1; }
ticks_per_second=$(getconf CLK_TCK)
read -r user0 system0 < <(awk '{print $14, $15}' "/proc/$pid/stat")
sleep 30
kill -0 "$pid" || { echo "the dashboard is not running"; exit 1; }
read -r user1 system1 < <(awk '{print $14, $15}' "/proc/$pid/stat")
ticks=$(((user1 + system1) - (user0 + system0)))
awk -v t="$ticks" -v hz="$ticks_per_second" \
  'BEGIN { printf "idle for 30 s with the monitor running: %.2f s of CPU, %.2f%% of one core\n", t / hz, 100 * t / hz / 30 }'
grep -q "Monitor started from the dashboard." "$settings/monitor.log" || echo "warning: the monitor did not start"
stop_program
