#!/usr/bin/env bash
# First run: no settings, so the program asks where to create a collection file; the name
# typed (without an extension) becomes a new collection file holding only its header
# record, and File > Exit ends the program with exit code 0.
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
trap e2e_cleanup EXIT

e2e_start_wm
started=$(date +%s%N)
e2e_start_program "$program"

dialog=$(e2e_wait_window '^Create a New File$' 30) || exit 1
# No splash stands before the question: it comes well within the splash's five seconds.
waited=$(( ($(date +%s%N) - started) / 1000000 ))
e2e_log "create dialog after $waited ms"
[ "$waited" -lt 4000 ] || e2e_fail "the create dialog took $waited ms to appear"
e2e_log "create dialog $dialog"
e2e_screenshot create-dialog
e2e_activate "$dialog"
# Select whatever the name field holds, then type the new name.
e2e_key ctrl+a
e2e_type "$E2E_WORK/first"
e2e_key Return
e2e_wait_window_gone '^Create a New File$' 15

file="$E2E_WORK/first.TRV"
main=$(e2e_wait_window "'Trovella' .*(${file})" 15) || exit 1
e2e_log "main window $main"
sleep 1
e2e_screenshot main-window
e2e_activate "$main"
e2e_key alt+f
sleep 0.5
e2e_key x
e2e_wait_exit 0 15

[ -f "$file" ] || e2e_fail "no file $file"
count=$(e2e_sql "$file" 'SELECT count(*) FROM TROVEL NOT INDEXED') || e2e_fail "not an SQLite file"
[ "$count" = 1 ] || e2e_fail "expected only the header record, found $count records"
header=$(e2e_sql "$file" "SELECT NAME = '' AND DELETED = 0 AND CREATEDDATE > 0 AND CHANGEDDATE = CREATEDDATE AND CHANGEDTIME = CREATEDTIME FROM TROVEL NOT INDEXED")
[ "$header" = 1 ] || e2e_fail "the record is not a header record"
grep -q "TrovelFile=$file" "$E2E_WORK/config/Trovel.INI" || e2e_fail "settings do not name $file"
e2e_log "PASS"
