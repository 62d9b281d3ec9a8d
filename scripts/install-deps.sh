#!/bin/sh
# Installs every Debian package Quillmark builds, tests and runs with.
# Idempotent: quiet and quick when everything is already present.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config git clang-format clang-19 libclang-rt-19-dev
qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev libqt6opengl6-dev
libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
libjpeg62-turbo-dev libturbojpeg0-dev zlib1g-dev libpng-dev libwebp-dev libtiff-dev qt6-image-formats-plugins
libicu-dev libsqlite3-dev libexiv2-dev libheif-dev libheif-examples libavif-bin
libgtest-dev libgmock-dev libbenchmark-dev
ffmpeg imagemagick libvips-tools libjpeg-turbo-progs iproute2 time parallel
xvfb xauth dbus at-spi2-core python3-pyatspi
help2man desktop-file-utils appstream dpkg-dev file
fonts-dejavu-core fonts-liberation2 fonts-crosextra-carlito fonts-roboto-unhinted
fonts-dancingscript fonts-dseg fonts-kaushanscript
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

# The stamp fonts Debian does not package come from the npm registry.
sh "$(dirname "$0")/install-fonts.sh"

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi
echo "install-deps: installing$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
