#!/usr/bin/env bash
# Fetches one Debian 12 source package (with Debian's patches applied) into
# .deps/FOLDER, once per version:
#
#   bash scripts/fetch-debian-source.sh SOURCE-PACKAGE VERSION FOLDER
#
# Used for the libraries that Debian ships only for Linux but that the
# Windows build needs too, so both systems build the same source. Uses a
# private apt configuration, so the system's package sources stay as they
# are. Needs dpkg-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# != 3)); then
  echo "usage: bash scripts/fetch-debian-source.sh SOURCE-PACKAGE VERSION FOLDER" >&2
  exit 2
fi
package="$1"
version="$2"
target=".deps/$3"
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
(cd "$work/download" && apt-get "${apt_options[@]}" -qq source --download-only "$package=$version")
dpkg-source --no-check -x "$work/download/${package}_${version}.dsc" "$work/source" >/dev/null

rm -rf "$target"
mkdir -p .deps
mv "$work/source" "$target"
echo "$version" >"$stamp"
echo "$package $version unpacked into $target"
