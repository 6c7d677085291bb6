#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Cairnkeep needs.
# Run as root. Only packages that are missing are installed.
#   bash scripts/install-deps.sh        what building and testing need
#   bash scripts/install-deps.sh fuzz   and clang with libFuzzer for fuzz/
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config git
  libssl-dev zlib1g-dev libdeflate-dev nlohmann-json3-dev libfmt-dev libcli11-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev libstb-dev libspng-dev
  python3 zip unzip p7zip-full default-jdk-headless time ccache clang-format
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
  dpkg-dev libsdl2-dev libgl-dev fonts-dejavu-core
  python3-fonttools python3-pil python3-numpy
  xvfb xauth xdotool x11-utils imagemagick libgl1-mesa-dri mesa-utils
  rclone
)
if [[ "${1:-}" == fuzz ]]; then
  # Clang 16: the first Debian clang whose C++ support builds the code base.
  packages+=(clang-16 libclang-rt-16-dev)
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
# Dear ImGui comes from Debian's source package, for Linux and Windows alike;
# so do libspng for the Windows build (and the fuzz build) and fmt's library
# part for the Windows build.
bash "$(dirname "$0")/fetch-imgui.sh"
bash "$(dirname "$0")/fetch-spng.sh"
bash "$(dirname "$0")/fetch-fmt.sh"
