#!/bin/sh
# Installs the Debian packages the build needs, and only when one is missing.
set -eu
PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev ccache libgtest-dev libgmock-dev \
libbenchmark-dev libvterm-dev libdw-dev libelf-dev libdynarmic-dev libboost-context-dev qemu-user libcli11-dev libpng-dev libsdl2-dev libx11-dev xvfb xauth xdotool pkg-config gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib gdb-multiarch"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
