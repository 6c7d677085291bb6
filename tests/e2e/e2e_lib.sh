# Helpers the end-to-end window tests share; sourced, not run. Expects
# $out (the test's output folder) and $shots (its screenshots folder), and
# origin_x/origin_y (the window's client area on the screen) before crop.

pids=()
cleanup_pids() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
fail() { echo "FAILED: $*"; echo "screenshots: $shots"; exit 1; }

# A display of our own: Xvfb picks a free number and writes it to fd 3.
start_xvfb() {
  local display_file="$out/display"
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$display_file" >"$out/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [[ -s "$display_file" ]] && break; sleep 0.05; done
  [[ -s "$display_file" ]] || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
  export DISPLAY=":$(head -1 "$display_file")"
}

shot() { import -window root "$shots/$1.png"; }
crop() {  # screenshot, "x y w h" in client coordinates, result
  local x y w h
  read -r x y w h <<<"$2"
  convert "$1" -crop "${w}x${h}+$((origin_x + x))+$((origin_y + y))" +repage "$3"
}
# The share of a region's pixels painted in the accent colour (success, "MONITORING").
accent_share() {
  crop "$1" "$2" "$out/region.png"
  convert "$out/region.png" -fuzz 15% -fill white -opaque "rgb(88,214,164)" -fill black +opaque white \
    -format "%[fx:mean]" info:
}
# The share of a region's pixels painted in the error colour (a failure status).
error_share() {
  crop "$1" "$2" "$out/region.png"
  convert "$out/region.png" -fuzz 15% -fill white -opaque "rgb(255,126,126)" -fill black +opaque white \
    -format "%[fx:mean]" info:
}
at_least() { awk -v value="$1" -v least="$2" 'BEGIN { exit !(value >= least) }'; }
# Waits up to `tenths` tenths of a second for a line matching `pattern` in `file`.
wait_for_line() {  # pattern file tenths
  for _ in $(seq "$3"); do grep -q "$1" "$2" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
click() {  # x y, client coordinates
  xdotool mousemove "$((origin_x + $1))" "$((origin_y + $2))"
  sleep 0.1
  xdotool click 1
  sleep 0.4
}

# The pointer to an empty part of the dashboard (right of the world cards,
# above the status line), then a wait until the cards' hover lift has
# settled: a lifted card is drawn larger, which moves the texts the test
# compares. (SDL on a display without a window manager has no input focus
# and sees the pointer only at clicks, so there the card keeps the lift of
# the last click; Wine follows the pointer.)
park_mouse() {
  xdotool mousemove "$((origin_x + 1000))" "$((origin_y + 650))"
  sleep 0.5
}

# Steps 1 and 2 of a first start, with the layout probe's variables: the
# dialog over a paused dashboard and nothing written, then "Keep every
# backup" picked and "Save preference and start" pressed, the pointer then
# parked off the window. Expects $settings.
first_run_keep_every_backup() {
  shot 01-first-run
  [[ ! -e "$settings/monitor.log" ]] || fail "a monitor ran before a backup style was chosen"
  [[ ! -e "$settings/config.json" ]] || fail "settings were written before a choice"
  at_least "$(accent_share "$shots/01-first-run.png" "$CHIP_WORD_PAUSED")" 0.02 && fail "the chip is accented while paused"
  click $FIRST_RUN_COMBO
  shot 02-style-menu
  click $KEEP_EVERY_BACKUP
  shot 03-style-picked
  click $SAVE_AND_START
  park_mouse
}

# The restore points in a backup folder, newest first (by their files' time).
restore_points_in() {  # backups
  find "$1" -name '*.ckp' -not -path '*/.cairnkeep-store/*' -printf '%T@ %p\n' | sort -rn | cut -d' ' -f2-
}

# Waits up to 30 s until the backup folder holds `count` restore points.
wait_for_restore_points() {  # count backups
  local points
  for _ in $(seq 300); do
    mapfile -t points < <(restore_points_in "$2")
    ((${#points[@]} == $1)) && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to `seconds` until the card's count (the screen's SAVED_COUNT)
# differs from $out/count-before.png; the count then shown becomes the new
# $out/count-before.png.
wait_for_count_change() {  # seconds
  local started difference
  started=$(date +%s)
  while (($(date +%s) - started < $1)); do
    sleep 0.5
    shot 09-count
    crop "$shots/09-count.png" "$SAVED_COUNT" "$out/count-now.png"
    difference=$(compare -metric AE "$out/count-before.png" "$out/count-now.png" null: 2>&1 || true)
    if [[ "$difference" != "0" ]]; then
      cp "$out/count-now.png" "$out/count-before.png"
      return 0
    fi
  done
  return 1
}

# After a play session that ended at `released` (seconds since 1970): within
# 15 s the card counts a new restore point, and the backup folder holds
# `count`; the newest one's path goes to $restore_point.
wait_for_new_restore_point() {  # released backups count
  wait_for_count_change $((15 - ($(date +%s) - $1))) ||
    fail "the card's count did not change within 15 s of the session's end"
  local points
  mapfile -t points < <(restore_points_in "$2")
  ((${#points[@]} == $3)) || fail "expected $3 restore points, found ${#points[@]}: ${points[*]}"
  restore_point=${points[0]}
  grep -q "World session ended: " "$settings/monitor.log" || fail "no session end in the log"
}
