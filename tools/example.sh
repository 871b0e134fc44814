#!/usr/bin/env bash
# Builds Kavlor and runs it on the example board in examples/, then shows where the
# bulletins are.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh build
cmake --preset tool >/dev/null
cmake --build --preset tool --target kavlor >/dev/null
cd examples
status=0
../build/tool/kavlor KAVLOR.INI || status=$?
echo
echo "Bulletins of the example board (code page 437 with @X colour codes):"
for bulletin in PCH.BBS NEWUSER.BBS; do
  [ -f "$bulletin" ] && echo "  $(pwd)/$bulletin"
done
echo "To look at one as a caller sees it: build/tool/kavlor --show examples/PCH.BBS"
exit "$status"
