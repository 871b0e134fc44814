#!/usr/bin/env bash
# Builds the Debian package of Kavlor (preset tool, cpack -G DEB), unpacks it into a scratch
# root, runs the installed kavlor on a copy of the installed example board, and has lintian
# check the package down to its pedantic and informational tags: none may remain but the one
# that a first upload without a bug to close always gets.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh package
cmake --preset tool >/dev/null
cmake --build --preset tool >/dev/null
(cd build/tool && rm -f ./*.deb && cpack -G DEB >cpack.log 2>&1) || { cat build/tool/cpack.log; exit 1; }
deb=$(ls build/tool/kavlor_*.deb)
echo "Package: $deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
for path in usr/bin/kavlor usr/share/man/man1/kavlor.1.gz usr/share/man/man5/kavlor.ini.5.gz \
  usr/share/doc/kavlor/README.md.gz usr/share/doc/kavlor/copyright \
  usr/share/doc/kavlor/examples/KAVLOR.INI usr/share/doc/kavlor/examples/ACTIVITY.LOG \
  usr/share/doc/kavlor/examples/kavlor.service usr/share/doc/kavlor/examples/kavlor.timer \
  usr/share/doc/kavlor/examples/kavlor.cron usr/share/bash-completion/completions/kavlor \
  usr/share/kavlor/kavlor-callers-1.schema.json; do
  [ -e "$scratch/root/$path" ] || { echo "package.sh: $path is missing from the package" >&2; exit 1; }
done

# The example units as systemd reads them, with the installed kavlor in their place.
units="$scratch/units"
mkdir "$units"
for unit in kavlor.service kavlor.timer; do
  sed "s|/usr/bin/kavlor|$scratch/root/usr/bin/kavlor|" \
    "$scratch/root/usr/share/doc/kavlor/examples/$unit" >"$units/$unit"
done
if command -v systemd-analyze >/dev/null; then
  verify=$(cd "$units" && systemd-analyze verify --man=no kavlor.service kavlor.timer 2>&1 || true)
  if [ -n "$verify" ]; then
    echo "$verify"
    echo "package.sh: systemd finds fault with the example units" >&2
    exit 1
  fi
fi

cp -r "$scratch/root/usr/share/doc/kavlor/examples" "$scratch/board"
# The caller data too, to be checked against the installed schema.
sed -i 's/^\[PCH_Bulletin\]\r\?$/&\nJsonFile=CALLERS.JSN\r/' "$scratch/board/KAVLOR.INI"
status=0
(cd "$scratch/board" && "$scratch/root/usr/bin/kavlor" KAVLOR.INI >"$scratch/run.txt") || status=$?
if [ "$status" -ne 0 ]; then
  cat "$scratch/run.txt"
  echo "package.sh: the installed kavlor ended with status $status" >&2
  exit 1
fi
for bulletin in PCH.BBS NEWUSER.BBS CALLERS.JSN; do
  [ -s "$scratch/board/$bulletin" ] || { echo "package.sh: $bulletin was not written" >&2; exit 1; }
done
python3 tests/testing/validate_json.py "$scratch/root/usr/share/kavlor/kavlor-callers-1.schema.json" \
  "$scratch/board/CALLERS.JSN"
"$scratch/root/usr/bin/kavlor" --show "$scratch/board/PCH.BBS" >/dev/null
echo "The installed kavlor wrote PCH.BBS, NEWUSER.BBS and CALLERS.JSN (valid by the installed schema) of the example board."

lintian_output=$(lintian -I --pedantic "$deb" 2>&1 | grep -v "running with root privileges" || true)
[ -z "$lintian_output" ] || echo "$lintian_output"
left=$(grep -E '^[EWIPX]: ' <<<"$lintian_output" | grep -v ' initial-upload-closes-no-bugs ' || true)
if [ -n "$left" ]; then
  echo "package.sh: lintian -I --pedantic reports tags:" >&2
  echo "$left" >&2
  exit 1
fi
echo "lintian -I --pedantic: no tags but initial-upload-closes-no-bugs."
