#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz", in build/fuzz) and fuzzes each one on a copy of its
# seed corpus, so that the corpus in the repository never grows.
#
#   fuzz/run.sh [SECONDS]                 each target for SECONDS (FUZZ_SECONDS, default 10)
#   FUZZ_RUNS=N FUZZ_JOBS=J fuzz/run.sh   each target for N executions in all, over J processes
#   FUZZ_TARGETS="trim run" fuzz/run.sh   only the targets named (default: all of them)
#
# Prints one line per target and exits non-zero when any target found a crash, a sanitizer
# report, a broken check, a hang or a memory blow-up; the inputs that did it are kept in
# build/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-${FUZZ_SECONDS:-10}}
runs=${FUZZ_RUNS:-}
jobs=${FUZZ_JOBS:-1}

# Each target with the longest input it is given: long enough for a log line beyond the
# longest text, a whole run's INI file and log, or a number with all its digits.
all_targets=(line_reader:40000 number:4096 settings:16384 trim:40000 run:65536)
targets=()
for target in "${all_targets[@]}"; do
  if [ -z "${FUZZ_TARGETS:-}" ] || [[ " $FUZZ_TARGETS " == *" ${target%%:*} "* ]]; then
    targets+=("$target")
  fi
done
if [ "${#targets[@]}" -eq 0 ]; then
  echo "fuzz/run.sh: FUZZ_TARGETS names no target; the targets are: ${all_targets[*]%%:*}" >&2
  exit 2
fi
# The targets that read INI or log words are helped by knowing them.
with_dictionary=" settings trim run "

names=()
for target in "${targets[@]}"; do names+=("fuzz_${target%%:*}"); done
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${names[@]}"

# A memory file system keeps the whole-run target's writes and syncs off the disk.
base=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/kavlor-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

failed=0
for target in "${targets[@]}"; do
  name=${target%%:*}
  max_len=${target##*:}
  dir=$work/$name
  mkdir -p "$dir/artifacts"
  cp -r "fuzz/corpus/$name" "$dir/corpus"

  args=(-max_len="$max_len" -rss_limit_mb=1024 -timeout=10 -print_final_stats=1
        -artifact_prefix="$dir/artifacts/")
  [[ $with_dictionary == *" $name "* ]] && args+=(-dict="$root/fuzz/kavlor.dict")
  if [ -n "$runs" ]; then
    args+=(-runs=$(( (runs + jobs - 1) / jobs )))
  else
    args+=(-max_total_time="$seconds")
  fi
  if [ "$jobs" -gt 1 ]; then
    # Each job writes its own fuzz-<n>.log in the current directory.
    args+=(-jobs="$jobs" -workers="$jobs")
    output=$dir/driver.txt
  else
    output=$dir/fuzz-0.log
  fi

  started=$SECONDS
  status=0
  (cd "$dir" && TMPDIR=$dir "$root/build/fuzz/fuzz/fuzz_$name" "${args[@]}" corpus >"$output" 2>&1) || status=$?
  elapsed=$(( SECONDS - started ))
  executions=$(cat "$dir"/fuzz-*.log 2>/dev/null | awk '/stat::number_of_executed_units/ {n += $2} END {print n + 0}')

  found=$(find "$dir/artifacts" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$found" -gt 0 ] || grep -qE '^(==[0-9]+==)?ERROR|kavlor fuzz:' "$dir"/fuzz-*.log; then
    failed=1
    mkdir -p "build/fuzz/findings/$name"
    [ "$found" -gt 0 ] && cp "$dir"/artifacts/* "build/fuzz/findings/$name/"
    printf 'fuzz_%-12s %12d executions in %5ds  FOUND %d input(s), kept in build/fuzz/findings/%s\n' \
      "$name" "$executions" "$elapsed" "$found" "$name"
    grep -hE -A12 '^(==[0-9]+==)?ERROR|kavlor fuzz:' "$dir"/fuzz-*.log | head -40 || true
  else
    printf 'fuzz_%-12s %12d executions in %5ds  no finding\n' "$name" "$executions" "$elapsed"
  fi
done
exit "$failed"
