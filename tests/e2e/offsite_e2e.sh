#!/usr/bin/env bash
# Off-site copies from the dashboard, end to end: the real cairnkeep under
# Xvfb with a fresh home, one game folder with one world and a second
# "disk" (a folder). Once the monitor's first backup of the world is made,
# it opens "Off-site…" on the status chip, types the folder, checks and
# saves it, and sees that backup go off-site ("Uploaded 1 backup file(s)"),
# presses "Sync now" ("{folder} is up to date"); plays a session (the
# stand-in for the game holds the world's session.lock, then lets it go)
# and sees its backup go off-site too; then the local backup folder is
# deleted whole, and the world is restored from the off-site copy: its
# newest restore point, marked "Off-site", is downloaded, checked, confirmed
# and restored. The chip's texts
# are read from the monitor log, where the sync worker writes each status it
# shows; screenshots of every step land in OUTPUT/screenshots.
#
# Usage: offsite_e2e.sh CAIRNKEEP LAYOUT_PROBE HOLDER_CLASSPATH WORLD_FIXTURE OUTPUT
# Exit 77 (skipped) when a tool it needs is missing.
set -euo pipefail

cairnkeep=$1 probe=$2 holder_classpath=$3 fixture=$4 out=$5
cli="$(dirname "$cairnkeep")/../cli/cairnkeep-cli"

source "$(dirname "$0")/e2e_lib.sh"
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in Xvfb xdotool import convert compare java; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done
[[ -n "$holder_classpath" && -f "$holder_classpath/SessionLockHolder.class" ]] || skip "the session lock holder was not built (no javac)"
[[ -x "$cli" ]] || skip "cairnkeep-cli is not built"

rm -rf "$out"
mkdir -p "$out/screenshots"
shots="$out/screenshots"
home="$out/home"
world_name="Offsite World"
world="$home/.minecraft/saves/$world_name"
settings="$home/.config/Quillmoor"
backups="$home/Documents/Minecraft World Backups"
offsite="$out/second disk/Minecraft copies"
mkdir -p "$home/.minecraft/saves" "$settings" "$offsite"
cp -r "$fixture" "$world"
# A user who chose "Keep every backup" before; no off-site target yet.
printf '{\n  "game_dirs": [],\n  "backup_dir": null,\n  "backup_mode": "separate",\n  "sound_enabled": false\n}' \
  >"$settings/config.json"

trap cleanup_pids EXIT
start_xvfb
eval "$("$probe" "$world" ".minecraft")"

env -i PATH="$PATH" HOME="$home" DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy LC_ALL=C.UTF-8 \
  "$cairnkeep" >"$out/cairnkeep.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
window=$(timeout 20 xdotool search --sync --name '^Cairnkeep$' | head -1) || fail "no window titled Cairnkeep"
sleep 1
read -r origin_x origin_y < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
log="$settings/monitor.log"
wait_for_line "Monitor started from the dashboard." "$log" 100 || fail "the monitor did not start"
# The monitor backs a world with no restore point up when it starts.
wait_for_line "Backup complete: " "$log" 150 || fail "no first backup of the world"
sleep 1
shot 01-drive-backup-is-off
read -r _ status_y _ status_h <<<"$OFFSITE_STATUS"
read -r button_x _ <<<"$OFFSITE_BUTTON"
chip_right="500 $status_y $((button_x - 40 - 500)) $status_h"
crop "$shots/01-drive-backup-is-off.png" "$chip_right" "$out/chip-off.png"

# 1. The target: "Off-site…", the folder typed, checked and saved.
click $OFFSITE_BUTTON
shot 02-dialog
click $OFFSITE_FIELD
xdotool key ctrl+a
xdotool type --delay 15 "$offsite"
shot 03-typed
click $OFFSITE_SAVE
for _ in $(seq 100); do grep -q '"offsite"' "$settings/config.json" && break; sleep 0.1; done
grep -q "\"target\": \"$offsite\"" "$settings/config.json" || fail "the target was not saved: $(cat "$settings/config.json")"
sleep 0.5
shot 04-target-saved
[[ ! -e "$offsite/.cairnkeep-write-test" ]] || fail "the write test left its file behind"
click $OFFSITE_CLOSE
wait_for_line "Off-site copy: Uploaded 1 backup file(s)" "$log" 150 || fail "the first backup did not go off-site: $(tail -3 "$log")"
sleep 1.2
shot 05-uploaded
crop "$shots/05-uploaded.png" "$chip_right" "$out/chip-uploaded.png"
[[ "$(compare -metric AE "$out/chip-off.png" "$out/chip-uploaded.png" null: 2>&1 || true)" != "0" ]] ||
  fail "the chip still shows the old status"

# 2. Sync now: nothing is left to send.
click $SYNC_NOW
wait_for_line "Off-site copy: $offsite is up to date" "$log" 100 || fail "Sync now did not end up to date"
sleep 1.2
shot 06-up-to-date
crop "$shots/06-up-to-date.png" "$chip_right" "$out/chip-up-to-date.png"
[[ "$(compare -metric AE "$out/chip-uploaded.png" "$out/chip-up-to-date.png" null: 2>&1 || true)" != "0" ]] ||
  fail "the chip does not show that the target is up to date"
mapfile -t before_session < <(find "$offsite" -name '*.ckp')
((${#before_session[@]} == 1)) || fail "expected one restore point off-site, found ${#before_session[@]}"

# 3. A play session: its backup goes off-site at once.
mkfifo "$out/holder-in"
java -cp "$holder_classpath" SessionLockHolder "$world/session.lock" <"$out/holder-in" >"$out/holder.out" 2>&1 &
pids+=($!)
exec 7>"$out/holder-in"
wait_for_line locked "$out/holder.out" 100 || fail "the stand-in could not lock the world: $(cat "$out/holder.out")"
wait_for_line "Detected active world" "$log" 100 || fail "the monitor did not see the game"
echo >&7
exec 7>&-
for _ in $(seq 150); do (($(grep -c "Backup complete: " "$log") >= 2)) && break; sleep 0.1; done
(($(grep -c "Backup complete: " "$log") >= 2)) || fail "no backup after the session"
for _ in $(seq 150); do (($(grep -c "Off-site copy: Uploaded 1 backup file(s)" "$log") >= 2)) && break; sleep 0.1; done
(($(grep -c "Off-site copy: Uploaded 1 backup file(s)" "$log") >= 2)) || fail "the session's backup did not go off-site: $(tail -3 "$log")"
sleep 1.2
shot 06b-session-uploaded
mapfile -t copies < <(find "$offsite" -name '*.ckp' -newer "${before_session[0]}")
((${#copies[@]} == 1)) || fail "expected one new restore point off-site, found ${#copies[@]}"

# 4. The local backup folder deleted whole; the world ruined.
rm -rf "$backups"
echo "ruined" >"$world/level.dat"
sleep 6  # the catalogue's rebuild lists the off-site restore point
click $WORLD_CARD
shot 07-offsite-only
click $OFFSITE_RESTORE_BUTTON
for _ in $(seq 100); do [[ -f "$backups/${copies[0]#"$offsite"/}" ]] && break; sleep 0.1; done
[[ -f "$backups/${copies[0]#"$offsite"/}" ]] || fail "the off-site restore point was not downloaded"
sleep 1
shot 08-confirm
click $RESTORE_CONFIRM
wait_for_line "Restored " "$log" 300 || fail "the restore did not finish: $(tail -3 "$log")"
sleep 1.5
shot 09-restored
"$cli" --backup-dir "$offsite" extract "${copies[0]}" "$out/expected-world" || fail "the off-site restore point does not extract"
diff -r --exclude=session.lock "$out/expected-world" "$world" >"$out/world.diff" ||
  fail "the world's files are not those of the off-site restore point: $(head -5 "$out/world.diff")"

kill -TERM "$app_pid"
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end within 5 s of the close"
wait "$app_pid" || fail "the program ended with status $?: $(cat "$out/cairnkeep.log")"
echo "passed; screenshots in $shots"
