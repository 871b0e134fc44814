#!/usr/bin/env bash
# Records Kavlor's peak memory on inputs that would make a careless reader grow without
# bound: a 100 MB log line without a line end, an INI file of a million lines, a log of
# nothing but separator lines, and sessions with 30,000-byte "logged on" lines listed 100 and
# 100 deep, and 150,000 different callers of today with the statistics bulletin on. Prints one
# line per input.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
(cd "$repo" && cmake --preset bench >/dev/null && cmake --build --preset bench --target kavlor measure >/dev/null)
kavlor=$repo/build/bench/kavlor
measure=$repo/build/bench/bench/measure

work=$(mktemp -d /tmp/kavlormemoryXXXXXX)
trap 'rm -rf "$work"' EXIT

session=$'****************************************\r\nPAT EXAMPLE logged on at 03/14/95 21:05 at 2400 baud on Node 1\r\nUser selected ANSI graphics mode\r\nPAT EXAMPLE logged off at 21:47\r\n'
ini=$'[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\n'

mkdir "$work/longline" "$work/bigini" "$work/separators" "$work/longlogon" "$work/callers"
{ printf '%s' "$session"; head -c 100000000 /dev/zero | tr '\0' 'x'; } >"$work/longline/ACTIVITY.LOG"
printf '%s' "$ini" >"$work/longline/KAVLOR.INI"

printf '%s' "$session" >"$work/bigini/ACTIVITY.LOG"
{ printf '%s' "$ini"; seq -f 'Comment%07g=a value that no setting asks for' 1 1000000 | sed 's/$/\r/'; } \
  >"$work/bigini/KAVLOR.INI"

awk 'BEGIN { for (i = 0; i < 2500000; i++) printf "****************************************\r\n" }' \
  >"$work/separators/ACTIVITY.LOG"
printf '%s' "$ini" >"$work/separators/KAVLOR.INI"

long_name=$(head -c 30000 /dev/zero | tr '\0' 'N')
for ((i = 0; i < 400; ++i)); do
  printf '****************************************\r\n%s logged on at 03/14/95 21:05 at 2400 baud on Node 1\r\nNEW USER\r\nUser selected ANSI graphics mode\r\nX logged off at 21:47\r\n' "$long_name"
done >"$work/longlogon/ACTIVITY.LOG"
printf '%s[PCH_Options]\r\nNumCallers=100\r\n[NU_Bulletin]\r\nCreateNewUserBulletin=Yes\r\nNewUserBulletinFile=NU.BBS\r\n[NU_Options]\r\nNumNewUsers=100\r\n' "$ini" \
  >"$work/longlogon/KAVLOR.INI"

today=$(date +%m/%d/%y)
awk -v today="$today" 'BEGIN { for (i = 0; i < 150000; i++) printf "****************************************\r\nCALLER NUMBER %06d logged on at %s 21:05 at 2400 baud on Node 1\r\nUser selected ANSI graphics mode\r\nUploaded A.ZIP\r\nCALLER logged off at 21:47\r\n", i, today }' \
  >"$work/callers/ACTIVITY.LOG"
printf '%s[Stats_Bulletin]\r\nStatsFile=STATS.BBS\r\n' "$ini" >"$work/callers/KAVLOR.INI"

printf '%-44s %12s %14s\n' "input" "bytes" "peak memory"
for input in longline:"a 100 MB log line without a line end" bigini:"an INI file of a million lines" \
             separators:"a log of 2.5 million separator lines" \
             longlogon:"400 sessions with 30,000-byte log-on lines" \
             callers:"150,000 callers of today, StatsFile set"; do
  dir=$work/${input%%:*}
  big=$(ls -S "$dir" | head -n 1)
  report=$(cd "$dir" && "$measure" -- "$kavlor" 2>&1 >/dev/null | tail -n 1)
  [[ $report == status=0* ]] || { echo "kavlor failed on ${input#*:}: $report" >&2; exit 1; }
  kib=${report##*maxrss_kib=}
  printf '%-44s %12s %10.1f MiB\n' "${input#*:}" "$(stat -c %s "$dir/$big")" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')"
done
