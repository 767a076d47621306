#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Does nothing when all are present already.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  qt6-base-dev qt6-charts-dev libgl-dev fonts-dejavu-core
  libsqlite3-dev sqlite3 libcurl4-openssl-dev libzip-dev libpugixml-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libmodbus-dev socat iproute2
  xvfb xauth x11-apps imagemagick
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
