#!/usr/bin/env bash
# A damaged collection started from the command line, as a double click starts it: the open
# passes, the full check then finds the damage while the splash is still up, and its
# question ("Damaged File") takes the user's keys: Yes repairs the file, the report of the
# repair is answered too, and the window goes on with the repaired file.
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
trap e2e_cleanup EXIT

collection="$E2E_WORK/shelf.TRV"
printf 'Name,Category\nAngel,Figurines\nBear,Toys\nClock,Toys\n' >"$E2E_WORK/seed.csv"
"$program" import "$collection" "$E2E_WORK/seed.csv" >/dev/null || e2e_fail "the collection could not be made"
# The header's count of free pages says 3 where there are none: every page reads, and only
# the full check sees it.
printf '\000\000\000\003' | dd of="$collection" bs=1 seek=36 conv=notrunc status=none
"$program" export "$collection" "$E2E_WORK/refused.csv" 2>/dev/null && e2e_fail "the damage was not found"

e2e_start_wm
e2e_start_program "$program" "$E2E_WORK/config" "$collection"
dialog=$(e2e_wait_window '^Damaged File$' 30) || exit 1
e2e_screenshot damaged-file
e2e_activate "$dialog"
e2e_key alt+y
repaired=$(e2e_wait_window '^File Repaired$' 30) || exit 1
e2e_screenshot file-repaired
e2e_activate "$repaired"
e2e_key Return
e2e_wait_window_gone '^File Repaired$' 15
main=$(e2e_wait_window "'Trovella' .*(${collection})" 15) || exit 1
sleep 1
e2e_activate "$main"
e2e_key alt+f
sleep 0.5
e2e_key x
e2e_wait_exit 0 15

ls "$E2E_WORK"/shelf-damaged-*.TRV >/dev/null 2>&1 || e2e_fail "no copy of the damaged file was kept"
count=$(e2e_sql "$collection" 'SELECT count(*) FROM TROVEL NOT INDEXED') || e2e_fail "not an SQLite file"
[ "$count" = 4 ] || e2e_fail "expected the header and 3 entries, found $count records"
"$program" export "$collection" "$E2E_WORK/out.csv" >/dev/null || e2e_fail "the repaired file does not export"
e2e_log "PASS"
