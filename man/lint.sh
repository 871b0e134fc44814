#!/bin/sh
# Checks manual pages with mandoc's linter (every message down to style counts), or with man's
# warnings where mandoc is missing; fails with the messages when there are any.
status=0
for page in "$@"; do
  if command -v mandoc >/dev/null 2>&1; then
    out=$(mandoc -T lint -W style "$page" 2>&1)
  else
    out=$(man --warnings -l -Tutf8 "$page" 2>&1 >/dev/null)
  fi
  if [ -n "$out" ]; then
    printf '%s\n' "$out"
    status=1
  fi
done
exit "$status"
