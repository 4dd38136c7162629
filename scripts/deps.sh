#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Skips apt entirely when everything is already there.
set -euo pipefail

packages=(
    # build
    qt6-base-dev qt6-serialport-dev cmake g++ ninja-build pkg-config
    # CRC-32 of the quick sends
    zlib1g-dev
    # runtime: a CJK font, or every Chinese caption draws as boxes; Qt's own
    # words (file dialogs, standard menus) in Chinese
    fonts-wqy-microhei qt6-translations-l10n
    # window tests and screenshots; a window manager and xprop for the
    # stacking test
    xvfb xauth xdotool x11-apps openbox x11-utils
    # the accessibility test: a session bus and the accessibility bus on it
    dbus at-spi2-core
    # a boot loader on an emulated board, for the bring-up sequences
    qemu-system-arm u-boot-qemu
    # the far end of network ports in the tests and the benchmark
    ser2net
    # the far end of the file-transfer tests and benchmark (rx/rb, sx/sb,
    # rz/sz); the program also runs sz/rz for ZMODEM when it is installed
    lrzsz
    # formatting check, packaging checks
    clang-format desktop-file-utils appstream dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
