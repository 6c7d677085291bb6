#!/usr/bin/env bash
# The Windows dashboard as a new user meets it, end to end: the real
# cairnkeep.exe under Wine on a display of its own, in a fresh Wine prefix
# whose %APPDATA%\.minecraft\saves holds one world. It picks "Keep every
# backup" in the first-run dialog and starts; a second Windows process holds
# the world's session.lock with LockFileEx as the game does, then lets it go;
# the restore point appears; STOP stops the monitor; dragging the frame's
# corner inward stops at the minimum size; the close button ends the
# program. Before that, a display that offers only OpenGL 2.1 must get a
# message box and exit status 1 instead of a crash. Screenshots of every
# step land in OUTPUT/screenshots.
#
# Where to click and where the texts are comes from the layout probe (the
# real dashboard run headless over the same views), not from numbers here.
#
# Usage: dashboard_wine_e2e.sh CAIRNKEEP_EXE LAYOUT_PROBE_EXE LOCK_HOLDER_EXE WORLD_FIXTURE OUTPUT
# Exit 77 (skipped) when a tool it needs is missing.
set -euo pipefail

cairnkeep=$1 probe=$2 lock_holder=$3 fixture=$4 out=$5

source "$(dirname "$0")/e2e_lib.sh"
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in wine wineboot wineserver winepath Xvfb xdotool xwininfo import convert compare; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done

rm -rf "$out"
mkdir -p "$out/screenshots" "$out/home"
shots="$out/screenshots"

# Wine of our own: a fresh prefix in the output folder, whose user folders
# are plain folders inside it (Wine would otherwise link Documents and the
# like to $HOME), and a home of our own.
export HOME="$out/home"
export WINEPREFIX="$out/wineprefix"
export WINEDEBUG=-all,err+module
export WINEDLLOVERRIDES="mscoree,mshtml,winealsa.drv,winepulse.drv,winedbg.exe=d"
export LC_ALL=C.UTF-8
unset DISPLAY
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  cleanup_pids
}
trap stop_wine EXIT

start_xvfb
# Created before anything is measured, its background processes kept away
# from our output; then one persistent server, so that each program starts
# in milliseconds.
wineboot -i >/dev/null 2>&1 </dev/null
# The X11 driver leaves the frame to Wine: closing takes milliseconds and
# the frame honours the window's minimum size.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null
wineserver -w
wineserver -p >/dev/null 2>&1 </dev/null
wineboot >/dev/null 2>&1 </dev/null

user_folder=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
[[ -d "$user_folder/AppData/Roaming" ]] || fail "the new prefix has no AppData folder"
find "$user_folder" -maxdepth 1 -type l -exec sh -c 'rm "$1" && mkdir "$1"' _ {} \;
appdata="$user_folder/AppData/Roaming"
settings="$appdata/Quillmoor"
backups="$user_folder/Documents/Minecraft World Backups"
world_name="E2E World"
world="$appdata/.minecraft/saves/$world_name"
mkdir -p "$(dirname "$world")"
cp -r "$fixture" "$world"
windows_world=$(winepath -w "$world" 2>/dev/null)

# 0. Without OpenGL 3 (Mesa told to offer 2.1): a message box, then status 1.
MESA_GL_VERSION_OVERRIDE=2.1 wine "$cairnkeep" >"$out/gl-too-old.log" 2>&1 &
old_gl_pid=$!
pids+=($old_gl_pid)
box=$(timeout 20 xdotool search --sync --name '^Cairnkeep$' | head -1) || fail "no message box without OpenGL 3"
sleep 0.5
shot 00-opengl-too-old
grep -q "needs OpenGL 3.0 or later" "$out/gl-too-old.log" || fail "no OpenGL message: $(cat "$out/gl-too-old.log")"
xdotool windowactivate "$box" 2>/dev/null || true
xdotool key Return
status=0
wait "$old_gl_pid" || status=$?
((status == 1)) || fail "without OpenGL 3 the program ended with status $status, not 1"
[[ ! -e "$settings/config.json" ]] || fail "settings were written by a program that could not start"

# Where the probe's client coordinates are, for this world.
eval "$(wine "$probe" "$windows_world" ".minecraft" 2>"$out/probe.log" | tr -d '\r')"
[[ -n "${SAVE_AND_START:-}" && -n "${MONITOR_BUTTON:-}" ]] || fail "the layout probe failed: $(cat "$out/probe.log")"

wine "$cairnkeep" >"$out/cairnkeep.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
window=$(timeout 20 xdotool search --sync --name '^Cairnkeep$' | head -1) || fail "no window titled Cairnkeep"
sleep 1

# The client area is the window's one child (the OpenGL surface), inside Wine's frame.
client_geometry() {  # prints "width height x y" of the client area on the screen
  local child
  child=$(xwininfo -children -id "$window" | awk '/^ +0x[0-9a-f]+ /{print $1; exit}')
  [[ -n "$child" ]] || return 1
  xwininfo -id "$child" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /^ +Width:/{w=$NF} /^ +Height:/{h=$NF} END {print w, h, x, y}'
}
read -r client_width client_height origin_x origin_y < <(client_geometry) || fail "no client area"
((client_width == 1120 && client_height == 760)) || fail "the client area is ${client_width}x${client_height}, not 1120x760"
[[ "$(xdotool getwindowname "$window")" == "Cairnkeep" ]] || fail "window title is not Cairnkeep"

# 1 and 2. First start: the dialog and no monitor; "Keep every backup" picked, then start.
first_run_keep_every_backup
wait_for_line "Monitor started from the dashboard." "$settings/monitor.log" 50 || fail "the monitor did not start"
sleep 0.5
shot 04-monitoring
grep -q '"backup_mode": "separate"' "$settings/config.json" || fail "the choice was not saved: $(cat "$settings/config.json")"
share=$(accent_share "$shots/04-monitoring.png" "$CHIP_WORD")
at_least "$share" 0.05 || fail "the chip does not read MONITORING in the accent colour (share $share)"
crop "$shots/04-monitoring.png" "$SAVED_COUNT" "$out/count-before.png"
# The new world has no restore point: the monitor catches up on it at once.
wait_for_line "Backup complete: " "$settings/monitor.log" 300 || fail "no catch-up backup of the new world"
wait_for_restore_points 1 "$backups" || fail "expected one restore point after the catch-up"
wait_for_count_change 10 || fail "the card does not count the catch-up's restore point"
shot 04-caught-up

# 3. A play session: a second Windows process holds session.lock with
# LockFileEx as the game does, then lets it go.
mkfifo "$out/holder-in"
wine "$lock_holder" hold "$windows_world\\session.lock" <"$out/holder-in" >"$out/holder.out" 2>&1 &
pids+=($!)
exec 7>"$out/holder-in"
wait_for_line locked "$out/holder.out" 150 || fail "the second process could not lock the world: $(cat "$out/holder.out")"
wait_for_line "Detected active world" "$settings/monitor.log" 100 || fail "the monitor did not see the game"
shot 05-in-game
exec 7>&-
released=$(date +%s)

# 4. Within 15 s the card counts the session's restore point.
wait_for_new_restore_point "$released" "$backups" 2

# 5. STOP stops the monitor.
click $MONITOR_BUTTON
wait_for_line "Monitor stopped from the dashboard." "$settings/monitor.log" 100 || fail "STOP did not stop the monitor"
sleep 1.5
shot 07-stopped
share=$(accent_share "$shots/07-stopped.png" "$CHIP_WORD_PAUSED")
at_least "$share" 0.02 && fail "the chip is still accented after STOP (share $share)"

# 6. Dragging the frame's corner far inward stops at the minimum size, and
# the window redraws at that size.
read -r frame_x frame_y < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
read -r frame_width frame_height < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
xdotool mousemove "$((frame_x + frame_width - 2))" "$((frame_y + frame_height - 2))"
sleep 0.2
xdotool mousedown 1
sleep 0.2
xdotool mousemove "$((frame_x + 300))" "$((frame_y + 200))"
sleep 0.3
xdotool mousemove "$((frame_x + 200))" "$((frame_y + 100))"
sleep 0.3
xdotool mouseup 1
sleep 1
shot 08-minimum-size
read -r client_width client_height origin_x origin_y < <(client_geometry) || fail "no client area after resizing"
((client_width == 900 && client_height == 620)) || fail "the smallest client area is ${client_width}x${client_height}, not 900x620"

# 7. The close button of the frame ends the program at once.
read -r frame_width frame_height < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
xdotool mousemove "$((frame_x + frame_width - 13))" "$((frame_y + 12))"
sleep 0.1
xdotool click 1
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && { shot 09-not-closed; fail "the program did not end within 5 s of the close"; }
wait "$app_pid" || fail "the program ended with status $?: $(cat "$out/cairnkeep.log")"
echo "passed; screenshots in $shots"
