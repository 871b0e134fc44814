#!/usr/bin/env bash
# Builds Kavlor and runs the whole test suite: an optimised build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake --workflow --preset release
cmake --workflow --preset asan
