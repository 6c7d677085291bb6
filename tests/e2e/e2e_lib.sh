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
at_least() { awk -v value="$1" -v least="$2" 'BEGIN { exit !(value >= least) }'; }
# Waits up to `tenths` tenths of a second for a line matching `pattern` in `file`.
wait_for_line() {  # pattern file tenths
  for _ in $(seq "$3"); do grep -q "$1" "$2" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
