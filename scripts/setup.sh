#!/usr/bin/env bash
# Installs what this project needs on a Debian 12 machine (run as root, or with sudo present).
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build ccache pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  libvorbis-dev libogg-dev libopenal-dev libnoise-dev
  libsdl2-dev libegl-dev libegl1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri mesa-utils
  glslang-dev glslang-tools spirv-headers libspirv-cross-c-shared-dev spirv-cross
  xvfb xauth x11-utils xdotool xclip libx11-dev twm openbox
  nlohmann-json3-dev rapidjson-dev libdeflate-dev
  libassimp-dev libsodium-dev libssl-dev openssl
  locales
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
