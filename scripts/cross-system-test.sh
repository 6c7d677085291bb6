#!/usr/bin/env bash
# A backup folder is portable between systems: a world backed up by
# cairnkeep-cli.exe under Wine is rebuilt byte for byte by the Linux
# cairnkeep-cli, and the other way round. Both the native build (build/) and
# the Windows build (build-windows/) must exist; the caller has set up Wine
# (scripts/test-windows.sh runs this with its prefix and server).
set -euo pipefail
cd "$(dirname "$0")/.."
: "${WINEPREFIX:?run from scripts/test-windows.sh, which sets up the Wine prefix}"
linux_cli="$PWD/build/cli/cairnkeep-cli"
windows_cli="$PWD/build-windows/cli/cairnkeep-cli.exe"
for program in "$linux_cli" "$windows_cli"; do
  if [[ ! -x "$program" ]]; then
    echo "cross-system test: $program is missing; build both first" >&2
    exit 1
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/cairnkeep-cross.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Settings and default folders of both programs point into the work folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"

windows_path() { winepath -w "$1" 2>/dev/null; }
linux_path() { winepath -u "$1" 2>/dev/null; }
# Wine's console output ends lines with CR LF.
run_windows() { wine "$windows_cli" "$@" | tr -d '\r'; }

# A world with names outside ASCII, the way players name them.
world_name=$'Welt \u00dc \u4e16\u754c'
fixture="${CAIRNKEEP_FIXTURES_DIR:-$PWD/tests/fixtures}/worlds/small"
mkdir -p "$work/saves"
cp -r "$fixture" "$work/saves/$world_name"
chmod -R u+w "$work/saves"
mkdir -p "$work/saves/$world_name/data/$(printf 'caf\u00e9')"
printf 'map data\n' > "$work/saves/$world_name/data/$(printf 'caf\u00e9')/$(printf '\u00e9t\u00e9').dat"
world="$work/saves/$world_name"

check_same() {
  if ! diff -r "$world" "$1" >/dev/null; then
    echo "cross-system test: $2: the rebuilt world differs from the original" >&2
    diff -r "$world" "$1" >&2 || true
    exit 1
  fi
  echo "cross-system test: $2: identical"
}

# Windows writes, Linux reads.
point="$(run_windows --backup-dir "$(windows_path "$work/from-windows")" backup --style separate "$(windows_path "$world")")"
"$linux_cli" extract "$(linux_path "$point")" "$work/rebuilt-on-linux"
check_same "$work/rebuilt-on-linux" "written on Windows, extracted on Linux"

# Linux writes, Windows reads.
point="$("$linux_cli" --backup-dir "$work/from-linux" backup --style separate "$world")"
run_windows extract "$(windows_path "$point")" "$(windows_path "$work/rebuilt-on-windows")"
check_same "$work/rebuilt-on-windows" "written on Linux, extracted on Windows"

# Both write into one backup folder: each verifies the other's restore points.
run_windows --backup-dir "$(windows_path "$work/from-linux")" backup --style separate "$(windows_path "$world")" >/dev/null
"$linux_cli" --backup-dir "$work/from-linux" verify --all
run_windows --backup-dir "$(windows_path "$work/from-linux")" verify --all
