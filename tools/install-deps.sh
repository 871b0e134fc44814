#!/usr/bin/env bash
# Installs the Debian packages that a task of Kavlor needs, when any is missing.
#   tools/install-deps.sh build     compiler, CMake, Ninja, the JSON library and zlib
#   tools/install-deps.sh test      build, plus GoogleTest, fuzzing, benchmarks, tmux, chromium,
#                                   libpng, fonts, mandoc and python3-jsonschema for the whole
#                                   test suite
#   tools/install-deps.sh package   build, plus the Debian packaging tools, lintian and
#                                   python3-jsonschema (the caller data of the package checked)
#   tools/install-deps.sh bench     build, plus ripgrep, which the benchmark times beside grep
#   tools/install-deps.sh windows   the cross compiler for Windows, its zlib, Wine and zip
# Several tasks may be named; without any, build, test and package.
set -euo pipefail

build=(cmake ninja-build g++ nlohmann-json3-dev zlib1g-dev)
test=(clang clang-format libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev tmux chromium libpng-dev
  fonts-dejavu-core mandoc python3-jsonschema)
package=(dpkg-dev file lintian python3-jsonschema)
bench=(ripgrep)
windows=(cmake ninja-build googletest g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 zip
  unzip)

[ $# -gt 0 ] || set -- build test package
packages=()
for task in "$@"; do
  case "$task" in
    build) packages+=("${build[@]}") ;;
    test) packages+=("${build[@]}" "${test[@]}") ;;
    package) packages+=("${build[@]}" "${package[@]}") ;;
    bench) packages+=("${build[@]}" "${bench[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    *) echo "install-deps.sh: unknown task '$task' (build, test, package, bench or windows)" >&2; exit 2 ;;
  esac
done

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
