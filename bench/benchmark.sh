#!/usr/bin/env bash
# Times Kavlor on one large generated activity log held in the page cache, beside wc -l, grep,
# ripgrep and a synced copy of the file, in interleaved rounds; prints the medians, the ratios
# against their targets, Kavlor's peak memory and its console bytes per log line on a terminal.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bench/benchmark.sh [--size 1G] [--rounds 11] [--dir DIR] [--seed N] [--days D]
                          [--density plain|rich|both] [--kavlor PATH] [--no-build] [--profile]
                          [--keep] [--strict] [--only "NAME ..."]
  --size     size of the generated log (bytes, or with K, M or G); default 1G
  --rounds   timed rounds, each running every command once; default 11
  --dir      directory for the log and the INI files (a fresh folder is made inside it);
             default /tmp; its path may hold no "." and no blank
  --seed     seed of the generated log; default 1
  --days     days of traffic in the log, the last one today; default 3650
  --density  the generator's event mix: plain, rich (about 10 % of the lines hold one of
             grep's three keywords and 20 % no keyword), or both (plain, then rich); default
             plain
  --kavlor   the kavlor executable to time; default build/bench/kavlor, built first
  --no-build do not build; the executables must exist
  --profile  after the rounds, record one run of each mode with perf and show the top symbols
  --keep     keep the folder with the log afterwards
  --strict   exit with status 1 when a target is missed
  --only     time only these commands (of notrim trim cut many stats wc grep grepall rg ddmv pty
             archive byhand one one0 grep1 two quota quota0 grepq), and report only the targets
             they make
The one- and two-processor cases run on the first one and two processors that the benchmark
itself may use (taskset -c 11-14 bench/benchmark.sh ...); the one-processor quota case runs
in a cgroup of its own, which needs the right to make one (root), and is left out otherwise.
EOF
}

size=1G
rounds=11
base_dir=/tmp
seed=1
days=3650
density=plain
kavlor=""
build=1
profile=0
keep=0
strict=0
only=""
arguments=("$@")
while [[ $# -gt 0 ]]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --dir) base_dir=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --days) days=$2; shift 2 ;;
    --density) density=$2; shift 2 ;;
    --kavlor) kavlor=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --profile) profile=1; shift ;;
    --keep) keep=1; shift ;;
    --strict) strict=1; shift ;;
    --only) only=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

die() { echo "benchmark: $*" >&2; exit 2; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "--rounds must be a positive number"
[[ $density == plain || $density == rich || $density == both ]] \
  || die "--density must be plain, rich or both"
command -v rg >/dev/null || die "the benchmark needs rg (Debian package ripgrep)"
note() { echo "== $*"; }

# Both logs: one whole run for each, the later --density overriding the first; a missed
# target in either makes the status of --strict.
if [[ $density == both ]]; then
  status=0
  bash "${BASH_SOURCE[0]}" "${arguments[@]}" --density plain || status=$?
  bash "${BASH_SOURCE[0]}" "${arguments[@]}" --density rich --no-build || status=$?
  exit $status
fi

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$repo/build/bench
generate=$build_dir/bench/generate_log
measure=$build_dir/bench/measure

if [[ $build == 1 ]]; then
  note "building the bench preset"
  "$repo/tools/install-deps.sh" bench
  targets=(generate_log measure)
  [[ -z $kavlor ]] && targets+=(kavlor)
  (cd "$repo" && cmake --preset bench >/dev/null && cmake --build --preset bench --target "${targets[@]}") \
    || die "the build failed"
fi
[[ -z $kavlor ]] && kavlor=$build_dir/kavlor
kavlor=$(realpath "$kavlor")
for tool in "$generate" "$measure" "$kavlor"; do
  [[ -x $tool ]] || die "$tool is missing; build the bench preset first"
done

# Kavlor upper-cases its INI path and derives the trim file's path from its first ".", so the
# folder's path may hold no "." (the file would land elsewhere) and no blank.
base_dir=$(realpath "$base_dir")
work=$(mktemp -d "$base_dir/kavlorbenchXXXXXX")
cleanup() {
  declare -F remove_quota_group >/dev/null && remove_quota_group
  [[ $keep == 1 ]] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
case "$work" in
  *.*|*" "*) die "the folder $work holds a \".\" or a blank; choose another --dir" ;;
esac

log=$work/activity.log
pristine=$work/pristine.log
notrim_ini=$work/notrim.ini
trim_ini=$work/trim.ini
cut_ini=$work/cut.ini
many_ini=$work/many.ini
archive_ini=$work/archive.ini
archive=$work/archive.gz
byhand_archive=$work/byhand.gz
byhand_new=$work/byhand.log
stats_ini=$work/stats.ini
notrim_out=$work/notrim.bul
trim_out=$work/trim.bul
cut_out=$work/cut.bul
many_out=$work/many.bul
archive_out=$work/archive.bul
stats_out=$work/stats.bul
stats_bulletin=$work/board.bul
copy=$work/copy.log
copy_target=$work/copied.log

write_ini() {  # PATH OUTPUT TRIMLOG NUMCALLERS [DAYSTOKEEP]
  printf '[PCH_Bulletin]\r\nLogFile=%s\r\nOutputFile=%s\r\n[PCH_Options]\r\nTrimLog=%s\r\nDaysToKeep=%s\r\nNumCallers=%s\r\n' \
    "$log" "$2" "$3" "${5:-32767}" "$4" >"$1"
}
write_ini "$notrim_ini" "$notrim_out" No 10
write_ini "$trim_ini" "$trim_out" Yes 10
write_ini "$cut_ini" "$cut_out" Yes 10 30
write_ini "$many_ini" "$many_out" No 100
# Half the days kept, so that about half the log is dropped into the archive.
write_ini "$archive_ini" "$archive_out" Yes 10 $(((days + 1) / 2))
printf 'TrimArchive=%s\r\n' "$archive" >>"$archive_ini"
write_ini "$stats_ini" "$stats_out" No 10
printf '[Stats_Bulletin]\r\nStatsFile=%s\r\n' "$stats_bulletin" >>"$stats_ini"

note "generating a log of $size (seed $seed, $days days up to today, $density density) in $work"
start=$(date +%s.%N)
"$generate" --size "$size" --seed "$seed" --end-date today --days "$days" --density "$density" "$log"
end=$(date +%s.%N)
bytes=$(stat -c %s "$log")
gen_seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
echo "   $bytes bytes in $gen_seconds s"

available_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
(( available_kib * 1024 > 4 * bytes )) || die "too little disk space in $work for three copies and a trim"
memory_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
(( memory_kib * 1024 > 3 * bytes )) || echo "   warning: less free memory than three logs; the log may not stay in the page cache"
(( bytes >= 1 << 30 )) || echo "   note: the targets are stated for a log of at least 1 GiB"

cp --reflink=auto "$log" "$pristine"
warm() { cat "$log" >/dev/null; }
restore_log() { cp --reflink=auto "$pristine" "$log"; sync; warm; }

# Runs one command under measure, its output going to OUTPUT; appends the report to REPORT.
# GNU grep stops at its first match when its output is /dev/null, so wc and grep write to
# a file; kavlor's console output goes to /dev/null.
run_measured() {  # REPORT OUTPUT COMMAND...
  local report=$1 output=$2
  shift 2
  "$measure" --report "$report" -- "$@" </dev/null >"$output" 2>&1
}
last_field() {  # REPORT KEY
  tail -n 1 "$1" | tr ' ' '\n' | awk -F= -v k="$2" '$1 == k { print $2 }'
}

# A kavlor run ends with status 0 and a bulletin; a run that stopped early leaves none.
check_kavlor_run() {  # REPORT BULLETIN LABEL
  local status
  status=$(last_field "$1" status)
  [[ $status == 0 ]] || die "$3: kavlor ended with status $status"
  [[ -s $2 ]] || die "$3: kavlor wrote no bulletin $2"
}

lines=$(LC_ALL=C wc -l <"$log")
note "checking the runs once (untimed)"
warm
"$kavlor" "$notrim_ini" </dev/null >"$work/console.txt" 2>&1 || true
sed 's/^/   | /' "$work/console.txt" | tr -d '\r' | head -n 12
[[ -s $notrim_out ]] || die "kavlor with trimming off wrote no bulletin; its console output is above"
restore_log
rm -f "$trim_out"
"$kavlor" "$trim_ini" </dev/null >"$work/console-trim.txt" 2>&1 || true
[[ -s $trim_out ]] || { sed 's/^/   | /' "$work/console-trim.txt"; die "kavlor with trimming on wrote no bulletin"; }
[[ -e $work/TRIM.TMP || -e $work/trim.tmp ]] && die "kavlor left its trim file behind"
if cmp -s "$log" "$pristine"; then
  echo "   trimming with every session recent left the log byte for byte as it was"
else
  echo "   warning: the trimmed log differs from the original ($(stat -c %s "$log") bytes)"
fi
# Every timed run starts from the generated log; a trimming run is followed by a restore.
restore_log
# The trim with an archive, once: how many bytes it drops, for the same cut by hand.
if [[ -z $only || " $only " == *" archive "* || " $only " == *" byhand "* ]]; then
  rm -f "$archive"
  "$kavlor" "$archive_ini" </dev/null >"$work/console-archive.txt" 2>&1 || true
  [[ -s $archive ]] || { sed 's/^/   | /' "$work/console-archive.txt"; die "kavlor wrote no archive"; }
  dropped=$(gzip -dc "$archive" | wc -c)
  { gzip -dc "$archive"; cat "$log"; } | cmp -s - "$pristine" \
    || die "the archive followed by the trimmed log is not the original log"
  echo "   the trim with an archive dropped $dropped of $bytes bytes; zcat of the archive and the trimmed log give back the log"
  restore_log
  rm -f "$archive"
fi

resident="unknown"
if command -v fincore >/dev/null; then
  warm
  resident=$(fincore -b -n -o RES "$log" | awk -v b="$bytes" '{ printf "%.0f%%", 100 * $1 / b }')
  echo "   $resident of the log is in the page cache after reading it once"
fi

# The keywords that the scan looks for, as fixed strings for grep -c -F.
all_keywords=(-e "****************************************" -e "logged on" -e "logged off"
  -e "graphics mode" -e "Executed door:" -e "Downloaded file" -e "Uploaded" -e "Entered message"
  -e "Read Bulletin" -e "ewsletter" -e "Requested chat" -e "Chat started"
  -e "Loss of carrier detected!" -e "NEW USER" -e "OrlMail" -e "Keyboard input time exceeded"
  -e "Callback" -e "Questionnaire" -e "Incorrect password" -e "CD-ROM")
three_keywords=(-e "Downloaded file" -e "Uploaded" -e "Entered message")

# The processors the benchmark may use, the first one and the first two of them.
allowed=$(awk '/^Cpus_allowed_list:/ { print $2 }' /proc/self/status)
read -r cpu_one cpu_two < <(echo "$allowed" | tr ',' '\n' | awk -F- '
  { last = ($2 == "") ? $1 : $2; for (c = $1; c <= last && n < 2; ++c) out[n++] = c }
  END { print out[0], (n > 1 ? out[1] : out[0]) }')

# A cgroup whose CPU quota is one processor (v2 cpu.max or v1 cpu.cfs_quota_us), or none.
quota_group=""
make_quota_group() {
  local group
  if [[ -f /sys/fs/cgroup/cgroup.controllers ]]; then
    group=/sys/fs/cgroup/kavlorbench$$
    mkdir "$group" 2>/dev/null || return 0
    echo "100000 100000" >"$group/cpu.max" 2>/dev/null || { rmdir "$group"; return 0; }
  elif [[ -d /sys/fs/cgroup/cpu ]]; then
    group=/sys/fs/cgroup/cpu/kavlorbench$$
    mkdir "$group" 2>/dev/null || return 0
    { echo 100000 >"$group/cpu.cfs_period_us" && echo 100000 >"$group/cpu.cfs_quota_us"; } 2>/dev/null \
      || { rmdir "$group"; return 0; }
  else
    return 0
  fi
  quota_group=$group
}
make_quota_group
# The command that runs the rest of its words in the quota group.
in_quota=(sh -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' sh "$quota_group")
remove_quota_group() { [[ -n $quota_group ]] && rmdir "$quota_group" 2>/dev/null || true; }

commands=(notrim trim cut many stats wc grep grepall rg ddmv pty archive byhand one one0 grep1 two)
[[ -n $quota_group ]] && commands+=(quota quota0 grepq)
[[ -n $only ]] && read -r -a commands <<<"$only"
for name in "${commands[@]}"; do
  case $name in
    notrim|trim|cut|many|stats|wc|grep|grepall|rg|ddmv|pty|archive|byhand|one|one0|grep1|two) ;;
    quota|quota0|grepq) [[ -n $quota_group ]] || die "--only: no cgroup with a quota could be made for $name" ;;
    *) die "--only: no command $name" ;;
  esac
done
declare -A label=(
  [notrim]="kavlor, trimming off"
  [trim]="kavlor, trimming on (all copied)"
  [cut]="kavlor, trimming on (30 days kept)"
  [many]="kavlor, trimming off, NumCallers=100"
  [stats]="kavlor, trimming off, StatsFile set"
  [wc]="wc -l"
  [grep]="grep -c -F (3 patterns)"
  [grepall]="grep -c -F (every keyword)"
  [rg]="rg -c -F (3 patterns)"
  [ddmv]="dd bs=1M conv=fsync, mv"
  [pty]="kavlor on a terminal (80 x 25)"
  [archive]="kavlor, half dropped into TrimArchive"
  [byhand]="head -c N | gzip -1, dd conv=fsync, mv"
  [one]="kavlor, one processor"
  [one0]="kavlor, one processor, no workers"
  [grep1]="grep -c -F (3), one processor"
  [two]="kavlor, two processors"
  [quota]="kavlor, quota of one processor"
  [quota0]="kavlor, quota of one, no workers"
  [grepq]="grep -c -F (3), quota of one"
)
three_count=$(LC_ALL=C grep -c -F "${three_keywords[@]}" "$log")
cp --reflink=auto "$pristine" "$copy_target"
reports=$work/reports
mkdir -p "$reports"
note "timing $rounds interleaved rounds"
for ((round = 0; round < rounds; ++round)); do
  for ((i = 0; i < ${#commands[@]}; ++i)); do
    name=${commands[(round + i) % ${#commands[@]}]}
    case $name in
      notrim)
        sync; warm; rm -f "$notrim_out"
        run_measured "$reports/notrim" /dev/null "$kavlor" "$notrim_ini"
        check_kavlor_run "$reports/notrim" "$notrim_out" "trimming off" ;;
      cut)
        # The first trim of an old log: nearly every line is dropped.
        sync; warm; rm -f "$cut_out"
        run_measured "$reports/cut" /dev/null "$kavlor" "$cut_ini"
        check_kavlor_run "$reports/cut" "$cut_out" "trimming on, 30 days kept"
        restore_log ;;
      many)
        sync; warm; rm -f "$many_out"
        run_measured "$reports/many" /dev/null "$kavlor" "$many_ini"
        check_kavlor_run "$reports/many" "$many_out" "NumCallers=100" ;;
      stats)
        sync; warm; rm -f "$stats_out" "$stats_bulletin"
        run_measured "$reports/stats" /dev/null "$kavlor" "$stats_ini"
        check_kavlor_run "$reports/stats" "$stats_out" "StatsFile set"
        [[ -s $stats_bulletin ]] || die "StatsFile set: kavlor wrote no statistics bulletin" ;;
      trim)
        sync; warm; rm -f "$trim_out"
        run_measured "$reports/trim" /dev/null "$kavlor" "$trim_ini"
        check_kavlor_run "$reports/trim" "$trim_out" "trimming on"
        restore_log ;;
      wc)
        sync; warm
        run_measured "$reports/wc" "$work/wc.txt" env LC_ALL=C wc -l "$log"
        [[ $(cat "$work/wc.txt") == "$lines $log" ]] || die "wc -l counted $(cat "$work/wc.txt")" ;;
      grep)
        sync; warm
        run_measured "$reports/grep" "$work/grep.txt" env LC_ALL=C grep -c -F "${three_keywords[@]}" "$log"
        [[ $(cat "$work/grep.txt") == "$three_count" ]] || die "grep -c gave $(cat "$work/grep.txt")" ;;
      grepall)
        sync; warm
        run_measured "$reports/grepall" "$work/grepall.txt" env LC_ALL=C grep -c -F "${all_keywords[@]}" "$log"
        [[ $(cat "$work/grepall.txt") =~ ^[1-9][0-9]*$ ]] || die "grep -c gave $(cat "$work/grepall.txt")" ;;
      rg)
        sync; warm
        run_measured "$reports/rg" "$work/rg.txt" rg -c -F "${three_keywords[@]}" "$log"
        [[ $(cat "$work/rg.txt") == "$three_count" ]] || die "rg -c gave $(cat "$work/rg.txt")" ;;
      ddmv)
        # What the trim with every session recent does at the least: copy the log, put it on
        # the disk and rename it over another file.
        sync; warm
        run_measured "$reports/ddmv" /dev/null sh -c 'dd if="$1" of="$2" bs=1M conv=fsync status=none && mv "$2" "$3"' \
          sh "$log" "$copy" "$copy_target" ;;
      archive)
        sync; warm; rm -f "$archive_out" "$archive"
        run_measured "$reports/archive" /dev/null "$kavlor" "$archive_ini"
        check_kavlor_run "$reports/archive" "$archive_out" "trimming with an archive"
        restore_log ;;
      byhand)
        # The same trim by hand: the dropped bytes compressed into an archive, the rest copied
        # to the disk and renamed over the log.
        sync; warm; rm -f "$byhand_archive"
        run_measured "$reports/byhand" /dev/null sh -c 'head -c "$1" "$2" | gzip -1 >"$3" && dd if="$2" of="$4" bs=1M skip="$1" iflag=skip_bytes conv=fsync status=none && mv "$4" "$2"' \
          sh "$dropped" "$log" "$byhand_archive" "$byhand_new"
        restore_log ;;
      one|one0|two|quota|quota0)
        # Trimming off where the run may use fewer processors: its affinity or its CPU quota;
        # the runs with no workers are the same build on the same processors.
        sync; warm; rm -f "$notrim_out"
        limit=(taskset -c "$cpu_one")
        [[ $name == two ]] && limit=(taskset -c "$cpu_one,$cpu_two")
        [[ $name == quota* ]] && limit=("${in_quota[@]}")
        workers=()
        [[ $name == *0 ]] && workers=(KAVLOR_MARK_WORKERS=0)
        run_measured "$reports/$name" /dev/null "${limit[@]}" env "${workers[@]}" "$kavlor" "$notrim_ini"
        check_kavlor_run "$reports/$name" "$notrim_out" "${label[$name]}" ;;
      grep1|grepq)
        sync; warm
        limit=(taskset -c "$cpu_one")
        [[ $name == grepq ]] && limit=("${in_quota[@]}")
        run_measured "$reports/$name" "$work/grep.txt" "${limit[@]}" env LC_ALL=C grep -c -F "${three_keywords[@]}" "$log"
        [[ $(cat "$work/grep.txt") == "$three_count" ]] || die "grep -c gave $(cat "$work/grep.txt")" ;;
      pty)
        # Trimming off on an 80 x 25 pseudo-terminal, its spinner drawn.
        sync; warm; rm -f "$notrim_out"
        "$measure" --pty --timeout 1200 --pty-copy "$work/pty.bin" --report "$reports/pty" -- "$kavlor" "$notrim_ini"
        check_kavlor_run "$reports/pty" "$notrim_out" "on a terminal" ;;
    esac
  done
  printf '   round %d:' $((round + 1))
  for name in "${commands[@]}"; do printf ' %s %.3f s' "$name" "$(last_field "$reports/$name" seconds)"; done
  echo
done

pty_bytes=""
[[ -f $reports/pty ]] && pty_bytes=$(last_field "$reports/pty" pty_bytes)

column_of() {  # REPORT KEY: every value of KEY, one per line
  tr ' ' '\n' <"$1" | awk -F= -v k="$2" '$1 == k { print $2 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A med
echo
echo "Log: $bytes bytes, $lines lines ($(awk -v b="$bytes" -v l="$lines" 'BEGIN { printf "%.1f", b / l }') bytes a line), seed $seed, $density density, $resident in the page cache"
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) CPUs, $(uname -sr), $(stat -f -c %T "$work")"
echo "Rounds: $rounds, interleaved; wall time per run, and processor time (user + system)"
echo "Processors: $allowed (one: $cpu_one, two: $cpu_one,$cpu_two); quota of one processor: ${quota_group:-not made (no right to make a cgroup)}"
echo
# Each run's processor time, user and system together.
cpu_of() { awk '{ u = s = 0; for (i = 1; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == "user") u = kv[2]; if (kv[1] == "system") s = kv[2] } print u + s }' "$1"; }
declare -A cpu
printf '%-34s %9s %9s %9s %9s %9s %10s\n' command median_s min_s max_s cpu_s MB/s peak_KiB
for name in "${commands[@]}"; do
  med[$name]=$(column_of "$reports/$name" seconds | median)
  cpu[$name]=$(cpu_of "$reports/$name" | median)
  min=$(column_of "$reports/$name" seconds | sort -g | head -n 1)
  max=$(column_of "$reports/$name" seconds | sort -g | tail -n 1)
  rss=$(column_of "$reports/$name" maxrss_kib | sort -g | tail -n 1)
  printf '%-34s %9.3f %9.3f %9.3f %9.3f %9.0f %10s\n' "${label[$name]}" "${med[$name]}" "$min" "$max" \
    "${cpu[$name]}" "$(awk -v b="$bytes" -v s="${med[$name]}" 'BEGIN { print b / s / 1e6 }')" "$rss"
done
pty_seconds=${med[pty]:-}

peak_kib=$(for name in notrim trim cut many stats pty archive one two quota; do [[ -f $reports/$name ]] && cat "$reports/$name"; done | tr ' ' '\n' | awk -F= '$1 == "maxrss_kib" { print $2 }' | sort -g | tail -n 1)
has() { [[ -n ${med[$1]:-} ]]; }
missed=0
target_row() {  # LABEL VALUE LIMIT UNIT DECIMALS
  local verdict
  verdict=$(awk -v v="$2" -v t="$3" 'BEGIN { print (v <= t) ? "met" : "MISSED" }')
  [[ $verdict == met ]] || missed=$((missed + 1))
  printf "%-42s %10.${5}f %10s  %s\n" "$1" "$2" "<= $3$4" "$verdict"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a / b }'; }
echo
printf '%-42s %10s %10s  %s\n' measure value target verdict
info_row() {  # LABEL VALUE DECIMALS
  printf "%-42s %10.${3}f %10s  %s\n" "$1" "$2" "" "shown"
}
if has notrim && has grep; then
  target_row "kavlor trimming off / grep -c -F (3)" "$(ratio "${med[notrim]}" "${med[grep]}")" 0.65 "" 3
  target_row "processor time: trimming off / grep (3)" "$(ratio "${cpu[notrim]}" "${cpu[grep]}")" 1.2 "" 3
fi
has notrim && has wc && target_row "kavlor trimming off / wc -l" "$(ratio "${med[notrim]}" "${med[wc]}")" 3.0 "" 3
has one && has one0 && target_row "one processor / same, no workers" "$(ratio "${med[one]}" "${med[one0]}")" 1.05 "" 3
has one && has grep1 && target_row "one processor / grep (3), one processor" "$(ratio "${med[one]}" "${med[grep1]}")" 1.1 "" 3
has two && has one && target_row "two processors / one processor" "$(ratio "${med[two]}" "${med[one]}")" 0.75 "" 3
has quota && has quota0 && target_row "quota of one / same, no workers" "$(ratio "${med[quota]}" "${med[quota0]}")" 1.05 "" 3
has quota && has grepq && target_row "quota of one / grep (3), quota of one" "$(ratio "${med[quota]}" "${med[grepq]}")" 1.1 "" 3
has notrim && has rg && info_row "kavlor trimming off / rg -c -F (3)" "$(ratio "${med[notrim]}" "${med[rg]}")" 3
has notrim && has grepall && info_row "kavlor trimming off / grep -c -F (every)" "$(ratio "${med[notrim]}" "${med[grepall]}")" 3
has trim && has ddmv && target_row "kavlor trimming on / dd conv=fsync + mv" "$(ratio "${med[trim]}" "${med[ddmv]}")" 1.3 "" 3
has cut && has notrim && info_row "kavlor 30 days kept / trimming off" "$(ratio "${med[cut]}" "${med[notrim]}")" 3
has many && has notrim && target_row "kavlor NumCallers=100 / NumCallers=10" "$(ratio "${med[many]}" "${med[notrim]}")" 1.02 "" 3
if has stats && has grep; then
  target_row "kavlor StatsFile set / grep -c -F (3)" "$(ratio "${med[stats]}" "${med[grep]}")" 0.9 "" 3
fi
has stats && has wc && target_row "kavlor StatsFile set / wc -l" "$(ratio "${med[stats]}" "${med[wc]}")" 5.0 "" 3
has stats && has notrim && info_row "kavlor StatsFile set / trimming off" "$(ratio "${med[stats]}" "${med[notrim]}")" 3
if has archive && has byhand; then
  target_row "kavlor TrimArchive, half / by hand" "$(ratio "${med[archive]}" "${med[byhand]}")" 1.2 "" 3
fi
[[ -n $peak_kib ]] && target_row "kavlor peak memory (MiB)" "$(awk -v k="$peak_kib" 'BEGIN { print k / 1024 }')" 8 " MiB" 2
if has pty && has notrim; then
  target_row "kavlor on a terminal / redirected" "$(ratio "$pty_seconds" "${med[notrim]}")" 1.05 "" 3
  echo "   ($pty_bytes console bytes on the terminal for $lines log lines: the spinner is drawn"
  echo "    at most every 1/30 s)"
fi

if [[ $profile == 1 ]]; then
  command -v perf >/dev/null || die "--profile needs perf (Debian package linux-perf)"
  for mode in notrim trim; do
    note "profile of ${label[$mode]}"
    sync; warm
    perf record -q -o "$work/perf.$mode" -- "$kavlor" "$work/$mode.ini" </dev/null >/dev/null 2>&1 || true
    perf report -i "$work/perf.$mode" --stdio --percent-limit 1 2>/dev/null \
      | grep -v '^#' | grep -v '^$' | head -n 25
    [[ $mode == trim ]] && restore_log
  done
fi

echo
echo "Reproduce: bench/benchmark.sh --size $size --rounds $rounds --seed $seed --days $days --density $density${only:+ --only \"$only\"}"
if [[ $missed -gt 0 ]]; then
  echo "$missed target(s) missed"
  [[ $strict == 1 ]] && exit 1
fi
exit 0
