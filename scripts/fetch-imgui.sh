#!/usr/bin/env bash
# Fetches Dear ImGui 1.86 as Debian 12 ships it (the source package, with
# Debian's patches applied) into .deps/imgui, once. The same source builds the
# dashboard for Linux and for Windows. Uses a private apt configuration, so
# the system's package sources stay as they are. Needs dpkg-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
version=1.86+ds-1
target=.deps/imgui
stamp="$target/.debian-version"
if [[ -f "$stamp" && "$(cat "$stamp")" == "$version" ]]; then
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sources.d" "$work/lists/partial" "$work/download"
cat >"$work/sources.d/debian-source.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/sources.d"
             -o "Dir::State::Lists=$work/lists" -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
             -o "APT::Sandbox::User=root")
apt-get "${apt_options[@]}" -qq update
(cd "$work/download" && apt-get "${apt_options[@]}" -qq source --download-only "imgui=$version")
dpkg-source --no-check -x "$work/download/imgui_${version}.dsc" "$work/imgui" >/dev/null

rm -rf "$target"
mkdir -p .deps
mv "$work/imgui" "$target"
echo "$version" >"$stamp"
echo "Dear ImGui $version unpacked into $target"
