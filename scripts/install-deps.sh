#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Does nothing when all are present already.
#
# Packages are installed without their recommended ones, so everything used
# directly is named here, even where another package only recommends it
# (Qt 6 Charts needs Qt6OpenGL, which qt6-base-dev only recommends).
set -euo pipefail
packages=(
  # the build: compilers, CMake, Ninja, ccache; clang and its runtime
  # libraries (libFuzzer, AddressSanitizer) for the fuzz targets
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  # find_package(Qt6 ... Charts Test): Charts needs OpenGL and OpenGLWidgets
  qt6-base-dev libqt6opengl6-dev qt6-charts-dev libgl-dev
  # find_package(SQLite3), GTest, benchmark; pkg_check_modules(libmodbus)
  libsqlite3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev libmodbus-dev
  # FTP upload and the .xlsx workbook layer (platform/)
  libcurl4-openssl-dev libzip-dev libpugixml-dev
  # fonts for the Qt pages (offscreen in the tests, Xvfb in the run); Nanum
  # for the Korean headings of the energy-counter pages and report texts
  fontconfig fonts-dejavu-core fonts-nanum
  # the tests' FTP server (tests/support/ftp_server.py)
  python3 python3-pyftpdlib
  # the curl program, which the firmware upload's benchmark runs beside the
  # upload (bench/bench_ftp_upload.cpp)
  curl
  # tools the tests call: sqlite3 (trend files), socat (pseudo-terminal
  # pairs), ip and unshare (network namespaces), timeout
  sqlite3 socat iproute2 util-linux coreutils
  # the workbook tests read the written .xlsx files with openpyxl (and the
  # standard library's zip and XML readers); res/make_report_template.py
  # writes the report template with it
  python3-openpyxl
  # tools scripts/run.sh calls: Xvfb, ImageMagick's import for the screenshot
  xvfb xauth imagemagick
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
