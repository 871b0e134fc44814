#!/usr/bin/env bash
# Checks the formatting, builds Kavlor and runs the whole test suite: an optimised build, the
# Debian package built, installed into a scratch root and run, a short fuzzing round of every
# fuzz target, the suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the tests
# of the threaded scan under ThreadSanitizer, and last the Windows build with its suite under
# Wine and its zip.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test package
tools/format.sh --check
cmake --workflow --preset release
tools/package.sh
# Every run fuzzes each target a little (FUZZ_SECONDS each, 10 by default).
fuzz/run.sh "${FUZZ_SECONDS:-10}"
cmake --workflow --preset asan
cmake --workflow --preset tsan
# The Windows build, its suite under Wine, and the zip that ships it.
tools/install-deps.sh windows
cmake --workflow --preset windows
tools/package-windows.sh
