#!/usr/bin/env bash
# Installs the Debian packages the build, tests and benches need. Idempotent; quiet when all is present.
set -euo pipefail
pkgs=(g++-mingw-w64-i686-posix mingw-w64-i686-dev wine wine32:i386 xvfb xauth x11-utils
  libx11-6:i386 libxext6:i386 libxrender1:i386 libxrandr2:i386 libxi6:i386 libxcursor1:i386
  libxfixes3:i386 libxinerama1:i386 libxcomposite1:i386 libfreetype6:i386 libfontconfig1:i386
  cmake ninja-build g++ pkg-config ffmpeg googletest libopenh264-dev zlib1g-dev libzstd-dev
  python3-numpy python3-pil imagemagick fonts-dejavu-core llvm binutils-mingw-w64-i686
  clang lld
  chromium xterm mousepad feh xdotool gnome-backgrounds debian-reference-en)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}"
sudo_=""; [ "$(id -u)" -eq 0 ] || sudo_="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then $sudo_ dpkg --add-architecture i386; fi
$sudo_ apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
