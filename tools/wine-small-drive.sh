#!/usr/bin/env bash
# Gives the project's Wine prefix a small drive K: for the full-disk tests of the Windows
# suite: "setup DIR" mounts a 256 KiB tmpfs at DIR (this takes root; without it the drive is
# not made and those tests skip) and maps K: onto it, "cleanup DIR" undoes both.
set -euo pipefail
export WINEPREFIX=${KAVLOR_WINEPREFIX:-${TMPDIR:-/tmp}/kavlor-wine}
here=$(dirname "$0")
drive="$WINEPREFIX/dosdevices/k:"
case "${1:-}" in
  setup)
    [ -d "$WINEPREFIX/dosdevices" ] || "$here/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
    mkdir -p "$2"
    if ! mountpoint -q "$2"; then
      mount -t tmpfs -o size=256k kavlor-small-drive "$2" 2>/dev/null || {
        echo "no small drive: mounting a tmpfs needs root; the full-disk tests skip"
        rm -f "$drive"
        exit 0
      }
    fi
    ln -sfn "$2" "$drive"
    echo "small drive K: on $2"
    ;;
  cleanup)
    rm -f "$drive"
    if mountpoint -q "$2"; then umount "$2"; fi
    ;;
  *)
    echo "usage: $0 setup|cleanup DIR" >&2
    exit 2
    ;;
esac
