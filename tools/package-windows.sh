#!/usr/bin/env bash
# Builds the Windows zip in build/windows (kavlor.exe, README.txt for Windows users with CR LF
# line ends, README.md, LICENSE.txt, the JSON Schema of the caller data and the example board)
# and checks it: kavlor.exe is stripped, carries its version resource and manifest and needs
# no DLL but the system's, and the kavlor.exe unpacked from the zip writes the example board's
# bulletins under Wine byte for byte as the Linux build does and prints its help for /?.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(kavlor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="kavlor-$version-windows-x64"
zip="build/windows/$name.zip"

if [ ! -x build/windows/kavlor.exe ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target kavlor >/dev/null
fi
if [ ! -x build/release/kavlor ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target kavlor >/dev/null
fi

# Only DLLs that every Windows has: the program runs from the zip as it is.
dlls=$(x86_64-w64-mingw32-objdump -p build/windows/kavlor.exe | sed -n 's/.*DLL Name: //p')
for dll in $dlls; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | shell32.dll | api-ms-win-crt-*.dll) ;;
    *)
      echo "kavlor.exe needs $dll, which Windows does not have" >&2
      exit 1
      ;;
  esac
done

# Stripped, with the version resource and the manifest of its resource section.
if x86_64-w64-mingw32-objdump -h build/windows/kavlor.exe | grep -q '\.debug'; then
  echo "kavlor.exe carries debug sections" >&2
  exit 1
fi
if ! x86_64-w64-mingw32-objdump -h build/windows/kavlor.exe | grep -q '\.rsrc'; then
  echo "kavlor.exe has no resources (version, manifest)" >&2
  exit 1
fi

# Text for Windows users with CR LF line ends, as Notepad and type show it.
crlf() { sed -e "s/@VERSION@/$version/g" -e 's/\r\?$/\r/' "$1" >"$2"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/$name/examples"
cp build/windows/kavlor.exe README.md schema/kavlor-callers-1.schema.json "$work/$name/"
crlf packaging/windows/README.txt "$work/$name/README.txt"
crlf LICENSE "$work/$name/LICENSE.txt"
# The example board as committed, without bulletins that an earlier run wrote there.
git ls-files -z examples | xargs -0 -I{} cp {} "$work/$name/examples/"
rm -f "$zip"
(cd "$work" && zip -q -r -X "$OLDPWD/$zip" "$name")

mkdir "$work/unpacked" "$work/linux"
unzip -q "$zip" -d "$work/unpacked"
git ls-files -z examples | xargs -0 -I{} cp {} "$work/linux/"
board="$work/unpacked/$name/examples"
(cd "$board" && "$OLDPWD/tools/wine-run.sh" ../kavlor.exe KAVLOR.INI >/dev/null)
(cd "$work/linux" && "$OLDPWD/build/release/kavlor" KAVLOR.INI >/dev/null)
for bulletin in PCH.BBS NEWUSER.BBS; do
  if ! cmp -s "$board/$bulletin" "$work/linux/$bulletin"; then
    echo "$bulletin from kavlor.exe differs from the Linux build's" >&2
    exit 1
  fi
done
for entry in kavlor.exe README.txt README.md LICENSE.txt kavlor-callers-1.schema.json \
  examples/KAVLOR.INI examples/ACTIVITY.LOG; do
  [ -f "$work/unpacked/$name/$entry" ] || { echo "the zip lacks $entry" >&2; exit 1; }
done
for text in README.txt LICENSE.txt; do
  if grep -q $'[^\r]$' "$work/unpacked/$name/$text" || grep -q '^$' "$work/unpacked/$name/$text"; then
    echo "$text in the zip has a line end without CR" >&2
    exit 1
  fi
done
help=$(cd "$board" && "$OLDPWD/tools/wine-run.sh" ../kavlor.exe '/?' | head -1)
case "$help" in
  "Usage: kavlor"*) ;;
  *)
    echo "kavlor.exe /? printed '$help' instead of the help" >&2
    exit 1
    ;;
esac
echo "packaged: $zip ($(unzip -Z1 "$zip" | wc -l) entries; kavlor.exe $(stat -c %s build/windows/kavlor.exe) bytes, stripped, with its version and manifest; bulletins as the Linux build writes them)"
