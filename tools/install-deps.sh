#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building TRADEPAL and its tests needs, where missing
# (the printing tests run the CUPS scheduler, its text filter and poppler's PDF tools).
# As root it uses apt-get; otherwise it says what to install and fails. With the argument
# "clang", also the compiler that the clang preset builds with.
set -euo pipefail

# dpkg-dev and lintian: the package and its check (tools/check-package.sh). libtsk-dev and
# libarchive-dev: the companion tool reads disk images and archives; dosfstools, mtools,
# xorriso, fdisk and zip make the images its tests (and the demo) read. bash-completion: where
# the completions are installed, and their test in a real bash. binutils: readelf gives the
# sonames the tool loads (at configure time) and what its binary needs (a test).
PACKAGES=(cmake ninja-build g++ binutils pkg-config libgtest-dev libgmock-dev libncurses-dev
          libvterm-dev dpkg-dev lintian cups cups-filters poppler-utils libtsk-dev libarchive-dev
          dosfstools mtools xorriso fdisk zip bash-completion)
PACKAGES+=(chromium python3-websocket tidy)  # html's page: tried in Chromium, checked by tidy
PACKAGES+=(fusefat e2fsprogs)  # tests: FAT in user space (no unnamed files, no modes); chattr
PACKAGES+=(libdsk4-dev libdsk-utils)  # IMD and TD0 floppies (libdsk), and dsktrans for their tests
PACKAGES+=(7zip)  # the benchmark's yardstick for listing floppy images (7zz l)
PACKAGES+=(zlib1g-dev libssl-dev libexpat1-dev libxml2-utils)  # content sums; DAT files read and checked
PACKAGES+=(libpcre2-dev)  # find -E: the tool's regular expressions
if [[ ${1:-} == clang ]]; then
  PACKAGES+=(clang)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0
if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  echo "Please install these Debian packages first (as root):" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
