#!/usr/bin/env bash
# Runs a Windows program under Wine, headless and quiet, in the project's own Wine prefix so
# that no desktop or user setting is touched.
set -euo pipefail
export WINEPREFIX=${KAVLOR_WINEPREFIX:-${TMPDIR:-/tmp}/kavlor-wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset DISPLAY
# The prefix is made once, by one process, when test programs start side by side.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  flock "$WINEPREFIX.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1'
fi
exec wine "$@"
