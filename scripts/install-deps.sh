#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: scripts/install-deps.sh [linux|windows]   (default: linux)
set -euo pipefail
want=${1:-linux}

linux_pkgs=(cmake g++ make pkg-config libgtest-dev libglew-dev libegl-dev libgl-dev
            libegl-mesa0 libgl1-mesa-dri libpng-dev
            libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libavdevice-dev libcli11-dev
            libglfw3-dev libimgui-dev xvfb xauth)
windows_pkgs=(g++-mingw-w64-x86-64 mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 googletest
              wine64 xvfb xauth dpkg-dev)

pkgs=("${linux_pkgs[@]}")
if [ "$want" = windows ]; then pkgs+=("${windows_pkgs[@]}"); fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
