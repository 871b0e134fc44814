#!/usr/bin/env bash
# Checks the bash completion of kavlor on a scratch directory: each case is a command line
# typed so far and the words the completion must offer for its last word, sorted.
set -euo pipefail
completion=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
mkdir boards
touch KAVLOR.INI other.ini PCH.BBS boards/NIGHT.INI boards/NOTES.TXT

cases=(
  "kavlor |KAVLOR.INI boards other.ini"
  "kavlor -|--ansi --check --help --html --quiet --show --version -h -q"
  "kavlor --q|--quiet"
  "kavlor -q -|--check"
  "kavlor --quiet --check -|"
  "kavlor --check boards/|boards/NIGHT.INI"
  "kavlor --show |KAVLOR.INI PCH.BBS boards other.ini"
  "kavlor --ansi PCH.BBS |KAVLOR.INI PCH.BBS boards other.ini"
  "kavlor --ansi PCH.BBS OUT.ANS |"
  "kavlor --html PCH.BBS |"
  "kavlor KAVLOR.INI |"
  "kavlor --help |"
  "kavlor -- -|"
)
failures=0
for case in "${cases[@]}"; do
  line=${case%%|*}
  want=${case#*|}
  got=$(bash -c '
    source "$1" || exit 1
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _kavlor
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | xargs' _ "$completion" "$line")
  if [ "$got" != "$want" ]; then
    echo "'$line': offered '$got' instead of '$want'" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "bash completion: ${#cases[@]} command lines complete as they should"
exit "$failures"
