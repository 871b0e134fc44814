#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kavlor needs, when any is missing;
# with the argument "windows", those of the Windows build.
set -euo pipefail

packages=(cmake ninja-build g++ clang clang-format libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev tmux)
# "windows": what the cross build for Windows and its test run under Wine need instead.
if [ "${1:-}" = windows ]; then
  packages=(cmake ninja-build googletest g++-mingw-w64-x86-64-posix wine wine64 zip unzip)
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
