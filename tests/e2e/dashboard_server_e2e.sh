#!/usr/bin/env bash
# A server admin's dashboard, end to end: the real cairnkeep under Xvfb with
# a server folder and the test remote console in its settings, while the
# server runs (a stand-in holds its world's session.lock and keeps saving it;
# the console's save-off, save-all flush and save-on steer its saving).
#   1. A command-line monitor of the same server folder runs first: the
#      dashboard's monitor refuses to start, and its status says why.
#   2. With that one stopped, PLAY starts the dashboard's: save-on at start,
#      then, since the world changed after the command line's restore point,
#      a backup over the console at once.
# Every restore point verifies, and save-on follows every save-off.
# Screenshots of every step land in OUTPUT/screenshots.
#
# Usage: dashboard_server_e2e.sh CAIRNKEEP LAYOUT_PROBE SERVER_PEER WORLD_FIXTURE OUTPUT
# Exit 77 (skipped) when a tool it needs is missing.
set -euo pipefail

cairnkeep=$1 probe=$2 peer=$3 fixture=$4 out=$5
cli="$(dirname "$cairnkeep")/../cli/cairnkeep-cli"

source "$(dirname "$0")/e2e_lib.sh"
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in Xvfb xdotool import convert java; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done
[[ -x "$cli" ]] || skip "cairnkeep-cli is not built"

rm -rf "$out"
mkdir -p "$out/screenshots"
shots="$out/screenshots"
home="$out/home"
server="$home/server"
world="$server/world"
settings="$home/.config/Quillmoor"
backups="$home/backups"
mkdir -p "$server" "$settings"
cp -r "$fixture" "$world"
printf 'level-name=world\nmotd=A Minecraft Server\n' >"$server/server.properties"

trap cleanup_pids EXIT
start_xvfb

# The running server and its console.
mkfifo "$out/peer-in"
"$peer" "$world" "s3cret pass" <"$out/peer-in" >"$out/peer.out" 2>"$out/peer.err" &
pids+=($!)
exec 8>"$out/peer-in"
wait_for_line "^port " "$out/peer.out" 200 || {
  [[ -s "$out/peer.err" ]] && grep -q "Java" "$out/peer.err" && skip "$(cat "$out/peer.err")"
  fail "the server's stand-in did not start: $(cat "$out/peer.err")"
}
port=$(sed -n 's/^port //p' "$out/peer.out")
# The console as the settings name it (server.properties leaves it off).
cat >"$settings/config.json" <<JSON
{
  "game_dirs": ["$server"],
  "backup_dir": "$backups",
  "backup_mode": "separate",
  "sound_enabled": true,
  "rcon": [{"server_folder": "$server", "port": $port, "password": "s3cret pass"}]
}
JSON

eval "$("$probe" "$world" "server")"
environment=(env -i PATH="$PATH" HOME="$home" DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy LC_ALL=C.UTF-8)

# 1. A command-line monitor watches the server folder (and backs it up once).
"${environment[@]}" "$cli" monitor >"$out/cli.out" 2>&1 &
cli_pid=$!
pids+=($cli_pid)
wait_for_line "Backup complete: " "$out/cli.out" 300 || fail "the command-line monitor made no backup: $(cat "$out/cli.out")"

"${environment[@]}" "$cairnkeep" >"$out/cairnkeep.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
window=$(timeout 20 xdotool search --sync --name '^Cairnkeep$' | head -1) || fail "no window titled Cairnkeep"
read -r origin_x origin_y < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
wait_for_line "ERROR: another monitor already watches $server: process $cli_pid (cairnkeep-cli monitor, started " \
  "$settings/monitor.log" 100 || fail "the dashboard's monitor did not refuse: $(tail -3 "$settings/monitor.log")"
sleep 1.5
shot 01-refused
share=$(error_share "$shots/01-refused.png" "$STATUS_LINE")
at_least "$share" 0.05 || fail "no failure status naming the other monitor (share $share)"
at_least "$(accent_share "$shots/01-refused.png" "$CHIP_WORD")" 0.05 && fail "the chip reads MONITORING"

# 2. The command-line monitor stops; PLAY starts the dashboard's, which backs
# the running server up over its console at once.
kill -TERM "$cli_pid"
wait "$cli_pid" || fail "the command-line monitor ended with status $?"
click $MONITOR_BUTTON
park_mouse
for _ in $(seq 300); do
  (($(grep -c "Backup complete: " "$settings/monitor.log") >= 2)) && break
  sleep 0.1
done
(($(grep -c "Backup complete: " "$settings/monitor.log") >= 2)) ||
  fail "the dashboard made no backup of the running server: $(tail -5 "$settings/monitor.log")"
grep -q "Backing up running server over RCON at 127.0.0.1:$port: $server" "$settings/monitor.log" ||
  fail "the backup did not go through the console"
sleep 5.5  # the card's next catalogue rebuild
shot 02-backed-up-over-rcon
share=$(accent_share "$shots/02-backed-up-over-rcon.png" "$CHIP_WORD")
at_least "$share" 0.05 || fail "the chip does not read MONITORING (share $share)"

mapfile -t points < <(restore_points_in "$backups")
((${#points[@]} == 2)) || fail "expected two restore points, found ${#points[@]}: ${points[*]}"
for point in "${points[@]}"; do
  "$cli" verify "$point" >>"$out/verify.log" 2>&1 || fail "$point does not verify: $(tail -1 "$out/verify.log")"
done

# save-on first (an earlier run may have been killed before its own), then
# every save-off with its save-all flush and save-on, for both monitors.
mapfile -t commands < <(sed -n 's/^command //p' "$out/peer.out")
expected=(save-on save-off "save-all flush" save-on save-on save-off "save-all flush" save-on)
[[ "${commands[*]}" == "${expected[*]}" ]] || fail "the console heard: ${commands[*]}"
grep -q "Sent save-off to RCON at 127.0.0.1:$port: Automatic saving is now disabled" "$settings/monitor.log" ||
  fail "the save-off is not in the log"

kill -TERM "$app_pid"
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end within 5 s of the close"
wait "$app_pid" || fail "the program ended with status $?: $(cat "$out/cairnkeep.log")"
exec 8>&-
echo "passed; screenshots in $shots"
