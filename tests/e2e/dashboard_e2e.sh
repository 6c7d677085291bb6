#!/usr/bin/env bash
# The dashboard as a new user meets it, end to end: the real cairnkeep under
# Xvfb with a fresh home holding one game folder with one world. It picks a
# backup style in the first-run dialog, sees the world caught up on at once,
# plays a session (a stand-in for the game holds the world's session.lock as
# the game does; STOP asks first meanwhile), waits for the restore point,
# restores it from the dashboard and sees the monitor watch again, then
# closes the window in the middle of a large world's backup.
# Screenshots of every step land in OUTPUT/screenshots.
#
# Where to click and where the texts are comes from the layout probe (the
# real dashboard run headless over the same views), not from numbers here.
#
# Usage: dashboard_e2e.sh CAIRNKEEP LAYOUT_PROBE HOLDER_CLASSPATH WORLD_FIXTURE OUTPUT
# Exit 77 (skipped) when a tool it needs is missing.
set -euo pipefail

cairnkeep=$1 probe=$2 holder_classpath=$3 fixture=$4 out=$5
cli="$(dirname "$cairnkeep")/../cli/cairnkeep-cli"

source "$(dirname "$0")/e2e_lib.sh"
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in Xvfb xdotool import convert compare xprop java; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done
[[ -n "$holder_classpath" && -f "$holder_classpath/SessionLockHolder.class" ]] || skip "the session lock holder was not built (no javac)"
[[ -x "$cli" ]] || skip "cairnkeep-cli is not built"

rm -rf "$out"
mkdir -p "$out/screenshots"
shots="$out/screenshots"
home="$out/home"
world_name="E2E World"
world="$home/.minecraft/saves/$world_name"
settings="$home/.config/Quillmoor"
backups="$home/Documents/Minecraft World Backups"
mkdir -p "$home/.minecraft/saves"
cp -r "$fixture" "$world"

trap cleanup_pids EXIT
start_xvfb

eval "$("$probe" "$world" ".minecraft")"

env -i PATH="$PATH" HOME="$home" DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy LC_ALL=C.UTF-8 \
  "$cairnkeep" >"$out/cairnkeep.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

window=$(timeout 20 xdotool search --sync --name '^Cairnkeep$' | head -1) || fail "no window titled Cairnkeep"
sleep 0.5

read -r origin_x origin_y < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[[ "$size" == "1120x760" ]] || fail "window is $size, not 1120x760"
[[ "$(xdotool getwindowname "$window")" == "Cairnkeep" ]] || fail "window title is not Cairnkeep"
xprop -id "$window" WM_NORMAL_HINTS | grep -q "minimum size: 900 by 620" || fail "no 900 x 620 minimum size"

# 1 and 2. First start: the dialog and no monitor; "Keep every backup" picked, then start.
first_run_keep_every_backup
sleep 1
shot 04-monitoring
grep -q '"backup_mode": "separate"' "$settings/config.json" || fail "the choice was not saved: $(cat "$settings/config.json")"
grep -q "Monitor started from the dashboard." "$settings/monitor.log" || fail "the monitor did not start"
share=$(accent_share "$shots/04-monitoring.png" "$CHIP_WORD")
at_least "$share" 0.05 || fail "the chip does not read MONITORING in the accent colour (share $share)"
crop "$shots/04-monitoring.png" "$SAVED_COUNT" "$out/count-before.png"

# 3. A new user's world is protected from the first minute: the monitor
# catches up on it at once, since it has no restore point.
wait_for_line "Catch-up backup of .*$world_name: it has no restore point yet" "$settings/monitor.log" 100 ||
  fail "no catch-up backup of the new world: $(tail -3 "$settings/monitor.log")"
wait_for_line "Backup complete: " "$settings/monitor.log" 300 || fail "the catch-up backup did not complete"
wait_for_restore_points 1 "$backups" || fail "expected one restore point after the catch-up"
wait_for_count_change 10 || fail "the card does not count the catch-up's restore point"
shot 05-caught-up

# 4. A play session: the stand-in holds session.lock as the game does. STOP
# while the world is played asks first; "Keep watching" keeps watching.
mkfifo "$out/holder-in"
java -cp "$holder_classpath" SessionLockHolder "$world/session.lock" <"$out/holder-in" >"$out/holder.out" 2>&1 &
pids+=($!)
exec 7>"$out/holder-in"
wait_for_line locked "$out/holder.out" 100 || fail "the stand-in could not lock the world: $(cat "$out/holder.out")"
wait_for_line "Detected active world" "$settings/monitor.log" 100 || fail "the monitor did not see the game"
shot 06-in-game
click $MONITOR_BUTTON
shot 07-stop-asks
click $KEEP_WATCHING
park_mouse
shot 08-kept-watching
grep -q "Monitor stopped" "$settings/monitor.log" && fail "STOP while the world is played stopped the monitor"
share=$(accent_share "$shots/08-kept-watching.png" "$CHIP_WORD")
at_least "$share" 0.05 || fail "the chip does not read MONITORING after Keep watching (share $share)"
# The card as it is drawn now (the clicks may have lifted it), still counting one.
crop "$shots/08-kept-watching.png" "$SAVED_COUNT" "$out/count-before.png"
echo >&7
exec 7>&-
released=$(date +%s)

# 5. Within 15 s the card counts the session's restore point.
wait_for_new_restore_point "$released" "$backups" 2

# The player plays on: the world changes after the restore point.
rm "$world/level.dat_old"
echo "later" >"$world/later.txt"

# 6. Select the world, ask for the restore of its newest restore point,
# confirm. The monitor that ran watches again afterwards.
click $WORLD_CARD
shot 10-selected
click $RESTORE_BUTTON
shot 11-confirm
click $RESTORE_CONFIRM
wait_for_line "Restored " "$settings/monitor.log" 300 || fail "the restore did not finish: $(tail -3 "$settings/monitor.log")"
for _ in $(seq 100); do
  (($(grep -c "Monitor started from the dashboard." "$settings/monitor.log") == 2)) && break
  sleep 0.1
done
(($(grep -c "Monitor started from the dashboard." "$settings/monitor.log") == 2)) ||
  fail "the monitor did not watch again after the restore: $(tail -3 "$settings/monitor.log")"
grep -q "Monitor paused for a restore" "$settings/monitor.log" || fail "the log does not say why the monitor paused"
park_mouse
sleep 1.5
shot 12-restored
share=$(accent_share "$shots/12-restored.png" "$STATUS")
at_least "$share" 0.05 || fail "no success status where \"Backup restored to the original world.\" belongs (share $share)"
share=$(accent_share "$shots/12-restored.png" "$CHIP_WORD")
at_least "$share" 0.05 || fail "the chip does not read MONITORING after the restore (share $share)"

"$cli" extract "$restore_point" "$out/expected-world" || fail "the restore point does not extract"
diff -r --exclude=session.lock "$out/expected-world" "$world" >"$out/world.diff" ||
  fail "the world's files are not those of the restore point: $(head -5 "$out/world.diff")"

# 7. Closing the window while a backup runs finishes it first; a second
# close asks, and "Stop and close" ends it at once. A large world (a sparse
# file, read and hashed like any other) takes the monitor a while; STOP and
# PLAY start a run that catches up on it.
big="$home/.minecraft/saves/Big World"
mkdir -p "$big/region"
echo level >"$big/level.dat"
truncate -s 16G "$big/region/r.0.0.mca"
click $MONITOR_BUTTON
wait_for_line "Monitor stopped from the dashboard." "$settings/monitor.log" 100 || fail "STOP did not stop the monitor"
sleep 0.5
click $MONITOR_BUTTON
wait_for_line "Catch-up backup of $big" "$settings/monitor.log" 100 || fail "no catch-up backup of the large world"
park_mouse
kill -TERM "$app_pid"  # SDL turns it into a close
sleep 1.5
shot 13-finishing
kill -0 "$app_pid" 2>/dev/null || fail "the window closed in the middle of a backup"
share=$(accent_share "$shots/13-finishing.png" "$STATUS_LINE")
at_least "$share" 0.05 || fail "no \"Finishing the backup of Big World…\" status (share $share)"
kill -TERM "$app_pid"
sleep 1
shot 14-stop-backup-asks
kill -0 "$app_pid" 2>/dev/null || fail "the second close did not ask"
click $STOP_AND_CLOSE
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end within 5 s of Stop and close"
wait "$app_pid" || fail "the program ended with status $?: $(cat "$out/cairnkeep.log")"
grep -q "Backup stopped before it was complete: $big" "$settings/monitor.log" ||
  fail "the stopped backup is not in the log: $(tail -3 "$settings/monitor.log")"
echo "passed; screenshots in $shots"
