#!/usr/bin/env bash
# Installs every Debian package Brindlemoor needs to build, test and run.
# Idempotent; run as root (or through sudo) on Debian 12.
set -euo pipefail

# libxrandr-dev: the X11 headers behind GLFW's native-window calls (dialogs
# attach to the main window); zenity: the desktop program's file dialogs.
packages=(
  build-essential cmake pkg-config
  libglfw3-dev libxrandr-dev libimgui-dev libstb-dev nlohmann-json3-dev
  libjpeg62-turbo-dev libspng-dev zlib1g-dev libdeflate-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgl1-mesa-dri libgl-dev mesa-utils-bin
  xvfb xauth
  zenity
  # tools/screenshot.sh: clicks and the screen grab.
  xdotool imagemagick
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
