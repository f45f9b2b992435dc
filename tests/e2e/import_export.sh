#!/usr/bin/env bash
# A collector brings in a spreadsheet: the program started on a collection named on the
# command line (made by the import command, with a photo), File > Import... reads a CSV file
# through the column dialog, then the first sheet of a German workbook LibreOffice wrote, the
# entries land in the file, and File > Export > Export CSV... writes them out again, the
# photo into a folder beside it. The same collection's German CSV (";", "1.250,00 €",
# 14.01.2021) comes in through the import command.
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
trap e2e_cleanup EXIT

collection="$E2E_WORK/shelf.TRV"
seed="$E2E_WORK/seed.csv"
sheet="$E2E_WORK/sheet.csv"
out="$E2E_WORK/out.csv"
# A PNG of one pixel.
base64 -d >"$E2E_WORK/seed.png" <<<'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='
printf 'Name,Photo\nSeed entry,seed.png\n' >"$seed"
"$program" import "$collection" "$seed" >/dev/null || e2e_fail "the collection could not be made"
workbook="$here/../data/spreadsheets/sammlung.xlsx"
german="$E2E_WORK/german.TRV"
LC_ALL=$E2E_LOCALE LANG=$E2E_LOCALE "$program" import "$german" "$here/../data/spreadsheets/sammlung.csv" \
    >/dev/null 2>"$E2E_WORK/german.err" || e2e_fail "the German CSV was refused: $(cat "$E2E_WORK/german.err")"
grep -q 'dates read as day/month/year' "$E2E_WORK/german.err" || e2e_fail "the import did not say how it read the dates"
engel=$(e2e_sql "$german" "SELECT PURPRICE || '|' || VALUE || '|' || MANUF FROM TROVEL NOT INDEXED WHERE NAME = 'Engel mit Laute'")
[ "$engel" = "1250.00|1500.00|Goebel" ] || e2e_fail "the German CSV's entry reads '$engel'"
printf 'Name,Category,Series,Purchase Price,Purchase Date,Description\r\n' >"$sheet"
printf '"Angel, Winter",Figurines,Seasons,"$1,250.00",12/25/1999,"first line\nsecond ""line"""\r\n' >>"$sheet"
printf 'Bear,Toys,,12.5,2003-02-01,\r\n' >>"$sheet"
printf 'Clock,Toys,,,,\r\n' >>"$sheet"

e2e_start_wm
mkdir -p "$E2E_WORK/config" "$E2E_WORK/tmp"
# The CSV file and the export are the same whatever locale the program runs under.
LC_ALL=$E2E_LOCALE LANG=$E2E_LOCALE XDG_CONFIG_HOME="$E2E_WORK/config" TMPDIR="$E2E_WORK/tmp" QT_QPA_PLATFORM=xcb \
    "$program" "$collection" >"$E2E_WORK/program.log" 2>&1 &
E2E_PROGRAM_PID=$!
main=$(e2e_wait_window "'Trovella' .*(${collection})" 30) || exit 1
e2e_log "main window $main"
sleep 2 # the splash closes
e2e_activate "$main"

e2e_key alt+f
sleep 0.5
e2e_key i
dialog=$(e2e_wait_window '^Import$' 15) || exit 1
e2e_activate "$dialog"
e2e_key ctrl+a
e2e_type "$sheet"
e2e_key Return
columns=$(e2e_wait_window '^Import Columns$' 15) || exit 1
sleep 0.5
e2e_screenshot columns
e2e_activate "$columns"
e2e_key alt+i
e2e_wait_window_gone '^Import Columns$' 15
sleep 1

live=$(e2e_sql "$collection" 'SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME <> ""')
[ "$live" = 4 ] || e2e_fail "expected 4 entries after the import, found $live"
angel=$(e2e_sql "$collection" "SELECT SERIES || '|' || PURPRICE || '|' || NAMEKEY FROM TROVEL NOT INDEXED WHERE NAME = 'Angel, Winter'")
[ "$angel" = "Seasons|1250.00|Angel, Winter (Seasons)" ] || e2e_fail "the imported entry reads '$angel'"
e2e_activate "$main"
e2e_key alt+f
sleep 0.5
e2e_key i
dialog=$(e2e_wait_window '^Import$' 15) || exit 1
e2e_activate "$dialog"
e2e_key ctrl+a
e2e_type "$workbook"
e2e_key Return
which=$(e2e_wait_window '^Import Sheet$' 15) || exit 1
e2e_activate "$which"
e2e_key Return
columns=$(e2e_wait_window '^Import Columns$' 15) || exit 1
sleep 0.5
e2e_activate "$columns"
e2e_key alt+i
e2e_wait_window_gone '^Import Columns$' 15
sleep 1

photos=$(e2e_sql "$collection" 'SELECT count(*) FROM ENTRYPHOTO')
[ "$photos" = 1 ] || e2e_fail "expected the seed entry's photo, found $photos photos"
e2e_screenshot imported

e2e_activate "$main"
e2e_key alt+f
sleep 0.5
e2e_key e
sleep 0.5
e2e_key e
dialog=$(e2e_wait_window '^Export CSV$' 15) || exit 1
e2e_activate "$dialog"
e2e_key ctrl+a
e2e_type "$out"
e2e_key Return
for i in $(seq 1 100); do [ -s "$out" ] && break; sleep 0.1; done
[ -s "$out" ] || e2e_fail "no exported file $out"
done_box=$(e2e_wait_window '^Export CSV$' 15) || exit 1
e2e_activate "$done_box"
e2e_key Return
sleep 0.5

rows=$(grep -c $'\r$' "$out")
[ "$rows" = 8 ] || e2e_fail "expected a header and 7 entries in $out, found $rows record ends"
grep -q '^"Angel, Winter",Figurines,Seasons,,,,,,,,1999-12-25,,,,1250.00,,"first line$' "$out" \
    || e2e_fail "the exported Angel row is not as imported"
grep -q '^Bear,Toys,,,,,,,,,2003-02-01,,,,12.50,' "$out" || e2e_fail "the exported Bear row is not as imported"
grep -q ',out photos/[0-9]*\.png'$'\r''$' "$out" || e2e_fail "the exported seed row names no photo"
cmp -s "$E2E_WORK/seed.png" "$E2E_WORK/out photos/"*.png || e2e_fail "the exported photo is not the imported one"

e2e_activate "$main"
e2e_key alt+f
sleep 0.5
e2e_key x
e2e_wait_exit 0 15
# The workbook's entries, as the file holds them once the program has ended.
record=$(e2e_sql "$collection" "SELECT PURPRICE || '|' || PURDATE || '|' || length(NAME) FROM TROVEL NOT INDEXED WHERE NAME LIKE 'Buena Vista%'")
# Its typed date is the day the German CSV's 07.09.2009 was read as.
csv_day=$(e2e_sql "$german" "SELECT PURDATE FROM TROVEL NOT INDEXED WHERE NAME LIKE 'Buena Vista%'")
[ -n "$csv_day" ] && [ "$record" = "12.50|$csv_day|49" ] || e2e_fail "the workbook's record reads '$record', the CSV's day '$csv_day'"
e2e_log "PASS"
