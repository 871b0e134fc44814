#!/usr/bin/env bash
# Runs a Windows program under Wine, headless and quiet, in the project's own Wine prefix so
# that no desktop or user setting is touched.
set -euo pipefail
export WINEPREFIX=${KAVLOR_WINEPREFIX:-${TMPDIR:-/tmp}/kavlor-wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset DISPLAY
exec wine "$@"
