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

click() {  # x y, window coordinates
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.1
  xdotool click 1
  sleep 0.4
}

# 1. First start: the dialog, and no monitor.
shot 01-first-run
[[ ! -e "$settings/monitor.log" ]] || fail "a monitor ran before a backup style was chosen"
[[ ! -e "$settings/config.json" ]] || fail "settings were written before a choice"
at_least "$(accent_share "$shots/01-first-run.png" "$CHIP_WORD_PAUSED")" 0.02 && fail "the chip is accented while paused"

# 2. Pick "Keep every backup" and start.
click $FIRST_RUN_COMBO
shot 02-style-menu
click $KEEP_EVERY_BACKUP
shot 03-style-picked
click $SAVE_AND_START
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
for _ in $(seq 100); do grep -q locked "$out/holder.out" 2>/dev/null && break; sleep 0.1; done
grep -q locked "$out/holder.out" || fail "the stand-in could not lock the world: $(cat "$out/holder.out")"
for _ in $(seq 100); do grep -q "Detected active world" "$settings/monitor.log" && break; sleep 0.1; done
grep -q "Detected active world" "$settings/monitor.log" || fail "the monitor did not see the game"
shot 05-in-game
echo >&7
exec 7>&-
released=$(date +%s)

# 4. Within 15 s the card counts the new restore point.
changed=no
while (($(date +%s) - released < 15)); do
  sleep 0.5
  shot 06-one-saved
  crop "$shots/06-one-saved.png" "$SAVED_COUNT" "$out/count-now.png"
  difference=$(compare -metric AE "$out/count-before.png" "$out/count-now.png" null: 2>&1 || true)
  if [[ "$difference" != "0" ]]; then changed=yes; break; fi
done
[[ $changed == yes ]] || fail "the card's count did not change within 15 s of the session's end"
mapfile -t points < <(find "$backups" -name '*.ckp' -not -path '*/.cairnkeep-store/*')
((${#points[@]} == 1)) || fail "expected one restore point, found ${#points[@]}: ${points[*]}"
restore_point=${points[0]}
grep -q "Backup complete: " "$settings/monitor.log" || fail "no backup in the log"

# The player plays on: the world changes after the restore point.
rm "$world/level.dat_old"
echo "later" >"$world/later.txt"

# 5. Select the world, ask for the restore, confirm.
click $WORLD_CARD
shot 07-selected
click $RESTORE_BUTTON
shot 08-confirm
click $RESTORE_CONFIRM
for _ in $(seq 300); do grep -q "Restored " "$settings/monitor.log" && break; sleep 0.1; done
grep -q "Restored " "$settings/monitor.log" || fail "the restore did not finish: $(tail -3 "$settings/monitor.log")"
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
