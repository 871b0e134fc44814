#!/usr/bin/env bash
# Rewrites the expected files of the golden tests (tests/golden/CASE/expected/) with what the
# built kavlor writes for each case now. With --dry-run it writes nothing and shows how each
# expected file would change; it then exits 1 when any would.
#
#   tools/refresh-golden.sh [--dry-run] [--binary PATH] [CASE...]
#
# The binary is PATH, else $KAVLOR_BINARY, else build/release/kavlor (build it first). With no
# CASE every folder of tests/golden is refreshed. Only the files already in a case's expected/
# folder are compared and rewritten: for a new case, put an empty file there for each file the
# run must write.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: tools/refresh-golden.sh [--dry-run] [--binary PATH] [CASE...]" >&2
  exit 2
}

dry_run=false
binary="${KAVLOR_BINARY:-build/release/kavlor}"
cases=()
while [ $# -gt 0 ]; do
  case "$1" in
    --dry-run) dry_run=true ;;
    --binary)
      [ $# -ge 2 ] || usage
      binary="$2"
      shift
      ;;
    -h | --help) usage ;;
    -*) usage ;;
    *) cases+=("$1") ;;
  esac
  shift
done
binary="$(realpath "$binary")"
if [ ! -x "$binary" ]; then
  echo "refresh-golden: no kavlor at $binary (cmake --build --preset release)" >&2
  exit 2
fi
if [ ${#cases[@]} -eq 0 ]; then
  for dir in tests/golden/*/; do cases+=("$(basename "$dir")"); done
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The file as text for a diff: UTF-8 as it is, anything else read as code page 437 (the
# bulletins), and CR LF line ends as LF, so that the diff shows the glyphs a caller sees.
shown() {
  if iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1; then
    sed 's/\r$//' "$1"
  else
    iconv -f CP437 -t UTF-8 "$1" | sed 's/\r$//'
  fi
}

changed=0
for name in "${cases[@]}"; do
  source="tests/golden/$name"
  if [ ! -f "$source/KAVLOR.INI" ] || [ ! -d "$source/expected" ]; then
    echo "refresh-golden: $source holds no KAVLOR.INI and expected/" >&2
    exit 2
  fi
  board="$scratch/$name"
  mkdir -p "$board"
  for entry in "$source"/*; do
    [ "$(basename "$entry")" = expected ] || cp -R "$entry" "$board/"
  done
  if ! (cd "$board" && "$binary" KAVLOR.INI >"$scratch/$name.output" 2>&1); then
    echo "refresh-golden: the run of $name failed:" >&2
    cat "$scratch/$name.output" >&2
    exit 1
  fi
  for expected in "$source"/expected/*; do
    file="$(basename "$expected")"
    written="$board/$file"
    if [ ! -f "$written" ]; then
      echo "refresh-golden: the run of $name wrote no $file" >&2
      exit 1
    fi
    cmp -s "$expected" "$written" && continue
    changed=1
    if $dry_run; then
      echo "would change: $expected"
      if diff -u --label "$expected" --label "$file as written now" \
        <(shown "$expected") <(shown "$written"); then
        echo "(the bytes differ only in their line ends)"
      fi
    else
      cp "$written" "$expected"
      echo "rewritten: $expected"
    fi
  done
done

if [ $changed -eq 0 ]; then
  echo "every expected file is as the build writes it"
elif $dry_run; then
  exit 1
fi
