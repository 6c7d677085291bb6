#!/usr/bin/env bash
# The dashboard as a new user meets it, end to end: the real cairnkeep under
# Xvfb with a fresh home holding one game folder with one world. It picks a
# backup style in the first-run dialog, plays a session (a stand-in for the
# game holds the world's session.lock as the game does, then lets it go),
# waits for the restore point, and restores it from the dashboard.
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

# 3. A play session: the stand-in holds session.lock as the game does, then lets it go.
mkfifo "$out/holder-in"
java -cp "$holder_classpath" SessionLockHolder "$world/session.lock" <"$out/holder-in" >"$out/holder.out" 2>&1 &
pids+=($!)
exec 7>"$out/holder-in"
wait_for_line locked "$out/holder.out" 100 || fail "the stand-in could not lock the world: $(cat "$out/holder.out")"
wait_for_line "Detected active world" "$settings/monitor.log" 100 || fail "the monitor did not see the game"
shot 05-in-game
echo >&7
exec 7>&-
released=$(date +%s)

# 4. Within 15 s the card counts the new restore point.
wait_for_one_restore_point "$released" "$backups"

# The player plays on: the world changes after the restore point.
rm "$world/level.dat_old"
echo "later" >"$world/later.txt"

# 5. Select the world, ask for the restore, confirm.
click $WORLD_CARD
shot 07-selected
click $RESTORE_BUTTON
shot 08-confirm
click $RESTORE_CONFIRM
wait_for_line "Restored " "$settings/monitor.log" 300 || fail "the restore did not finish: $(tail -3 "$settings/monitor.log")"
sleep 1.5
shot 09-restored
share=$(accent_share "$shots/09-restored.png" "$STATUS")
at_least "$share" 0.05 || fail "no success status where \"Backup restored to the original world.\" belongs (share $share)"

"$cli" extract "$restore_point" "$out/expected-world" || fail "the restore point does not extract"
diff -r --exclude=session.lock "$out/expected-world" "$world" >"$out/world.diff" ||
  fail "the world's files are not those of the restore point: $(head -5 "$out/world.diff")"

# 6. A close (SDL turns SIGTERM into one) ends the program at once.
kill -TERM "$app_pid"
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end within 5 s of the close"
wait "$app_pid" || fail "the program ended with status $?: $(cat "$out/cairnkeep.log")"
echo "passed; screenshots in $shots"
