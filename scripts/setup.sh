#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent; run as root
# (or with sudo available) on Debian 12.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-networkauth-dev qt6-httpserver-dev
  # Qt6HttpServer's CMake package requires Qt6WebSockets, which Debian's
  # qt6-httpserver-dev does not pull in.
  qt6-websockets-dev
  libpugixml-dev libzip-dev zlib1g-dev libdeflate-dev
  # Access lists: a save gives the new file the earlier file's list.
  libacl1-dev
  # The zone rules TickTick dates are converted with (Qt reads /usr/share/zoneinfo).
  tzdata
  libgtest-dev libgmock-dev libbenchmark-dev
  # The zip tests check our archives with unzip.
  unzip
  desktop-file-utils appstream man-db
  # Renders the program's PNG icon from its SVG while building.
  librsvg2-bin
  # The fuzz targets: clang, its libFuzzer and sanitizer runtimes, and the symbolizer.
  clang-14 libclang-rt-14-dev llvm-14
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  # sudo drops the caller's environment: hand the front end to apt itself.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
