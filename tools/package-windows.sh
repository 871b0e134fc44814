#!/usr/bin/env bash
# Builds the Windows zip in build/windows (kavlor.exe, README.md and the example board) and
# checks it: kavlor.exe needs no DLL but the system's, and the kavlor.exe unpacked from the
# zip writes the example board's bulletins under Wine byte for byte as the Linux build does.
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/$name/examples"
cp build/windows/kavlor.exe README.md "$work/$name/"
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
echo "packaged: $zip ($(unzip -Z1 "$zip" | wc -l) entries; bulletins as the Linux build writes them)"
