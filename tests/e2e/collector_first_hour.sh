#!/usr/bin/env bash
# A collector's first hour with the built program, driven as a user drives it: keyboard
# (menu accelerators, Tab between fields, shortcuts) and mouse clicks on the controls,
# under a real X server with a window manager and an empty configuration directory.
# Everything is checked from outside the program: the collection file through the sqlite3
# command-line tool, windows by their titles, the printed report through pdfinfo, and the
# text a user copies from a field through the clipboard.
#
#   first start  "Create a New File" at once, no splash before it; a new collection file
#   entries      a dozen Keepsels in three categories and two series, saved by Save and
#                by moving to another row; one added on a category tab
#   browsing     category tabs, letter buttons, Sort by Series
#   commands     Copy, Delete and Undo of each; description and loan windows
#   typing kept  a four-digit year typed into a date field, Add from inside an edited
#                field, Copy-rename-Save undone step by step
#   find         with and without Ignore Upper/Lower Case, then back to ALL
#   report       "Print Sorted by Value - Totals": progress window, preview, thumbnails,
#                zoom, Print to the default printer, the PDF's page count
#   second start Exit, start again: the same file from Trovel.INI, every entry as saved
#                and nothing that was deleted
#   locale       run under C and under de_DE (E2E_LOCALE): amounts and dates typed and
#                shown in the locale's form ("1.250,00 €", 15.03.21), Preferences turns on
#                four-digit years, the printed report in the same form; the stored values
#                are the same in both runs
#
# Screenshots for a person to look at land in $E2E_SHOTS (the build folder's e2e-shots).
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$(dirname "$program")" && pwd)
E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/trovella-collector.XXXXXX")
. "$here/lib.sh"

probe=${E2E_PROBE:-$build/tests/e2e/collector_probe}
shots=${E2E_SHOTS:-$build/e2e-shots}
if [ ! -x "$probe" ]; then
    echo "skipped: the measuring helper collector_probe is not built ($probe)"
    exit 77
fi
mkdir -p "$shots"
rm -f "$shots"/collector-*.png

SPY_PID=
collector_cleanup() {
    [ -n "$SPY_PID" ] && kill "$SPY_PID" 2>/dev/null
    SPY_PID=
    e2e_cleanup
}
trap collector_cleanup EXIT

config=$E2E_WORK/config
home=$E2E_WORK/home
file=$E2E_WORK/keepsels.TRV
mkdir -p "$config" "$home" "$E2E_WORK/tmp"

start_program() {
    LC_ALL=$E2E_LOCALE LANG=$E2E_LOCALE XDG_CONFIG_HOME="$config" HOME="$home" TMPDIR="$E2E_WORK/tmp" QT_QPA_PLATFORM=xcb \
        "$program" >>"$E2E_WORK/program.log" 2>&1 </dev/null &
    E2E_PROGRAM_PID=$!
    e2e_log "program started, pid $E2E_PROGRAM_PID"
}

# ---- seeing and touching ---------------------------------------------------------------

shot() { # name [window-id]: a PNG in the shots folder
    local out="$shots/collector-$1.png"
    if command -v import >/dev/null 2>&1; then
        timeout 10 import -window "${2:-root}" "$out" 2>/dev/null
    elif command -v xwd >/dev/null 2>&1 && command -v convert >/dev/null 2>&1; then
        if [ -n "${2:-}" ]; then timeout 10 xwd -silent -id "$2" >"$E2E_WORK/shot.xwd"
        else timeout 10 xwd -silent -root >"$E2E_WORK/shot.xwd"; fi
        timeout 10 convert "$E2E_WORK/shot.xwd" "$out" 2>/dev/null
    fi
    [ -s "$out" ] && e2e_log "screenshot $out"
}

# Pixel hash of a screenshot, to tell whether the screen changed; without screenshots
# every one differs, so nothing is concluded from them.
pixels() {
    if [ ! -s "$1" ]; then echo "none $RANDOM$RANDOM"
    elif command -v identify >/dev/null 2>&1; then identify -format '%#' "$1" 2>/dev/null
    else md5sum <"$1"; fi
}

typeit() { timeout 60 xdotool type --delay 15 -- "$1" || e2e_fail "typing '$1' failed"; }
key() { timeout 10 xdotool key --delay 60 "$@" || e2e_fail "key $* failed"; sleep 0.15; }

click_at() { # x y (screen pixels)
    timeout 5 xdotool mousemove "$1" "$2" || e2e_fail "mouse move to $1,$2 failed"
    sleep 0.1
    timeout 5 xdotool click 1 || e2e_fail "click at $1,$2 failed"
    sleep 0.35
}

# Where a window's client area starts on the screen.
window_origin() { # id -> "x y"
    local info
    info=$(xwininfo -id "$1" 2>/dev/null) || return 1
    echo "$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info") $(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
}

window_width() { xwininfo -id "$1" 2>/dev/null | sed -n 's/^ *Width: *//p'; }

# Dialog units to pixels, rounded as the program's windows round them.
ux() { awk -v u="$1" -v b="$BX" 'BEGIN { printf "%d", int(u * b / 4 + 0.5) }'; }
uy() { awk -v u="$1" -v b="$BY" 'BEGIN { printf "%d", int(u * b / 8 + 0.5) }'; }

# A control of the catalogue window by its place in dialog units: the centre of (x, y, w, h).
click_main() { # x y w h
    local px=$((MAIN_X + CLIENT_X + $(ux "$1") + $(ux "$3") / 2))
    local py=$((MAIN_Y + CLIENT_Y + $(uy "$2") + $(uy "$4") / 2))
    click_at "$px" "$py"
}

# A control of a dialog (no menu bar) at (x, y) with its natural size: a little inside.
click_dialog() { # window-id x y
    local origin
    origin=$(window_origin "$1") || e2e_fail "dialog $1 has gone"
    set -- $origin "$2" "$3"
    click_at $(($1 + $(ux "$3") + 12)) $(($2 + $(uy "$4") + 8))
}

measure() { # tab texts...: base units, client offset, list rows, tab centres
    "$probe" layout "$@" 2>/dev/null >"$E2E_WORK/layout.txt" || e2e_fail "the measuring helper failed"
    read -r _ BX BY < <(grep '^base ' "$E2E_WORK/layout.txt")
    read -r _ CLIENT_X CLIENT_Y < <(grep '^client ' "$E2E_WORK/layout.txt")
    read -r _ ROW_TOP ROW_H < <(grep '^row ' "$E2E_WORK/layout.txt")
    [ -n "$BX" ] && [ -n "$ROW_H" ] || e2e_fail "the measuring helper printed no sizes"
}

# Where the catalogue window's layout puts its controls at the size the window has on the
# screen, in dialog units: "place NAME x y w h" lines.
measure_places() {
    local size
    size=$(xwininfo -id "$MAIN" 2>/dev/null | sed -n 's/^ *-geometry *\([0-9]*x[0-9]*\).*/\1/p')
    [ -n "$size" ] || e2e_fail "the catalogue window has no size"
    "$probe" places "${size%x*}" "${size#*x}" 2>/dev/null >"$E2E_WORK/places.txt" ||
        e2e_fail "the measuring helper could not lay out the window"
    e2e_log "catalogue window $size: list at $(grep '^place TRVLIST ' "$E2E_WORK/places.txt" | cut -d' ' -f3-)"
}

place() { # name -> "x y w h"
    local p
    p=$(grep "^place $1 " "$E2E_WORK/places.txt" | cut -d' ' -f3-)
    [ -n "$p" ] || e2e_fail "no place measured for $1"
    echo "$p"
}

click_tab() { # ordinal, after measure with the sheet's tab texts
    local cx cy sx sy
    read -r _ _ cx cy < <(grep "^tab $1 " "$E2E_WORK/layout.txt")
    [ -n "$cx" ] || e2e_fail "no tab $1 measured"
    read -r sx sy _ < <(place SHEET)
    click_at $((MAIN_X + CLIENT_X + $(ux "$sx") + cx)) $((MAIN_Y + CLIENT_Y + $(uy "$sy") + cy))
}

click_row() { # row number of the list (from 1)
    local lx ly
    read -r lx ly _ < <(place TRVLIST)
    local y=$((MAIN_Y + CLIENT_Y + $(uy "$ly") + ROW_TOP + ($1 - 1) * ROW_H + ROW_H / 2))
    click_at $((MAIN_X + CLIENT_X + $(ux "$lx") + 60)) "$y"
}

click_letter() { click_main $(place "$1"); } # A..Z

click_name_field() { click_main $(place TL_NAME); }
click_description() { click_main $(place DESCRIPTION); }
click_librarian() { click_main $(place LIBRARIAN); }
click_sort_by_series() { # a check box of natural size: on its label
    local x y
    read -r x y _ < <(place LISTBYSERIES)
    click_at $((MAIN_X + CLIENT_X + $(ux "$x") + 40)) $((MAIN_Y + CLIENT_Y + $(uy "$y") + 9))
}

clipboard() { "$probe" clipboard 2>/dev/null; }

# The name of the entry the window shows, as a user copies it out of the Name field.
shown_name() {
    click_name_field
    key End shift+Home ctrl+c
    clipboard
}

expect_shown() { # name [what]
    local got i
    for i in 1 2 3; do
        got=$(shown_name)
        [ "$got" = "$1" ] && { e2e_log "shows '$1'${2:+ ($2)}"; return 0; }
        sleep 0.5
    done
    e2e_fail "expected the window to show '$1'${2:+ ($2)}, it shows '$got'"
}

# The splash: a small untitled window of the program (the desktop names it after the
# program).
find_splash() {
    local id w
    for id in $(xdotool search --onlyvisible --classname '^trovella$' 2>/dev/null); do
        case $(xdotool getwindowname "$id" 2>/dev/null) in
        Trovella | "")
            w=$(window_width "$id")
            [ -n "$w" ] && [ "$w" -lt 600 ] && { echo "$id"; return 0; }
            ;;
        esac
    done
    return 0
}

wait_splash_gone() { # seconds
    local i
    for i in $(seq 1 $(($1 * 10))); do
        [ -z "$(find_splash)" ] && return 0
        sleep 0.1
    done
    e2e_fail "the splash still shows after $1 s"
}

main_window() { # the catalogue window, titled by the open file
    MAIN=$(e2e_wait_window "^'Trovella' .*\\(${file//./\\.}\\)\$" "${1:-20}") || exit 1
    read -r MAIN_X MAIN_Y < <(window_origin "$MAIN")
}

focus_main() { e2e_activate "$MAIN"; }

menu() { # accelerator letter of the menu bar, then of the item
    key "alt+$1"
    sleep 0.25
    key "$2"
}

# ---- the collection file from outside ------------------------------------------------

sql() { e2e_sql "$file" "$1"; }

expect_sql() { # sql expected [what] [seconds]: waits until the query gives the answer
    local got i
    for i in $(seq 1 $((${4:-6} * 5))); do
        got=$(sql "$1" 2>&1)
        [ "$got" = "$2" ] && return 0
        sleep 0.2
    done
    e2e_fail "${3:-query}: expected '$2', got '$got' from: $1"
}

live() { # name -> number of current entries of that name
    sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = '$1'"
}

day_number() { # yyyy-mm-dd -> days since 28 December 1800
    echo $((($(date -ud "$1" +%s) - $(date -ud 1800-12-28 +%s)) / 86400))
}

# ---- the collection ------------------------------------------------------------------

# One Keepsel per line, the panel's fields in Tab order:
# name|category|series|series#|manufacturer|condition|artist|value|year|location|
# purchase date|stock#|purchased from|custom1|purchase price|custom2
ENTRIES=(
    "Angel of Hope|Figurines|Heirloom|1|Keepsake Co|Mint|R. Lane|125.50|1998|Shelf 2|03/15/21|ST-001|Gift shop||99.95|"
    "Guardian Angel|Figurines|||Keepsake Co|Good||45|2001|Shelf 2||ST-002|||30|"
    "Shepherd Boy|Figurines|Heirloom|2|Keepsake Co|Mint|R. Lane|80|1999|Shelf 1||||||"
    "Snow Queen|Figurines|Winter Village|5|Nordic Crafts|Fair||45.25|2003|Shelf 3||||||"
    "Bell Tower|Ornaments|Winter Village|1|Nordic Crafts|Mint||30|2005|Box 3||||||"
    "Candle Shop|Ornaments|Winter Village|2|Nordic Crafts|Good||22.75|2005|Box 3|11/02/05||Market|||"
    "Silver Star|Ornaments|||Glassworks|Mint||15|2010|Box 1||||||"
    "Drummer|Ornaments|Winter Village|3|Nordic Crafts|Chipped||12|2006|Box 3||||||"
    "Harvest Moon|Plates|Heirloom|3|Keepsake Co|Mint||1,250.00|2000|Wall||||||"
    "Mill Pond|Plates|Winter Village|4|Nordic Crafts|Good||55|2004|Wall||||Blue rim||"
    "Zinnia Garden|Plates|||Meadow Ware|Mint||40|2011|Cabinet||||||"
)
# Added on the Plates tab, so its category comes from the tab.
ON_TAB="Kettle Bridge||Heirloom|4|Keepsake Co|Good||70|2002|Wall||||||"

type_entry() { # one ENTRIES line; the Name field has the focus
    # The fields joined by Tab, typed in one go as a user who knows the form does, the
    # amounts and the date in the form of the program's locale.
    local IFS='|' f
    read -r -a f <<<"$1"
    f[7]=$(e2e_typed_amount "${f[7]:-}")
    f[10]=$(e2e_typed_date "${f[10]:-}")
    f[14]=$(e2e_typed_amount "${f[14]:-}")
    local i typed=${f[0]}
    for ((i = 1; i < 16; i++)); do typed+=$'\t'${f[i]:-}; done
    typeit "$typed"
    sleep 0.2
}

# The stored form of an entry line: amounts with two decimals, dates as day numbers.
stored() { # line [category]
    local IFS='|' f
    read -r -a f <<<"$1"
    local category=${2:-${f[1]}} value="" price="" date=""
    [ -n "${f[7]:-}" ] && value=$(printf '%.2f' "${f[7]//,/}")
    [ -n "${f[14]:-}" ] && price=$(printf '%.2f' "${f[14]//,/}")
    if [ -n "${f[10]:-}" ]; then
        local m=${f[10]%%/*} rest=${f[10]#*/}
        local d=${rest%%/*} y=${rest#*/}
        date=$(day_number "20$y-$m-$d")
    fi
    local i
    for ((i = 0; i < 16; i++)); do f[i]=${f[i]:-}; done
    local namekey=${f[0]} serieskey=" (${f[0]})"
    [ -n "${f[2]}" ] && namekey="${f[0]} (${f[2]})" && serieskey="${f[2]} (${f[0]})"
    echo "${f[0]}|$category|${f[2]}|${f[3]}|${f[4]}|${f[5]}|${f[6]}|$value|${f[8]}|${f[9]}|$date|${f[11]}|${f[12]}|${f[13]}|$price|${f[15]}|$namekey|$serieskey"
}

STORED_COLUMNS="NAME||'|'||CATEGORY||'|'||SERIES||'|'||SERIESNUM||'|'||MANUF||'|'||CONDITION||'|'||ARTIST||'|'||VALUE||'|'||YEAR||'|'||LOCATION||'|'||PURDATE||'|'||CUSTOM1||'|'||PURFROM||'|'||CUSTOM2||'|'||PURPRICE||'|'||CUSTOM3||'|'||NAMEKEY||'|'||SERIESKEY"

stored_entry() { # name -> the current entry of that name as stored
    sql "SELECT $STORED_COLUMNS FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = '$1'"
}

# ======================================================================================
e2e_start_wm
measure ALL
e2e_log "dialog unit ${BX}/4 x ${BY}/8 px, client at +$CLIENT_X+$CLIENT_Y, list rows $ROW_H px"

# ---- first start -----------------------------------------------------------------------
# The windows the window manager takes on, as they come: a window shown only for a moment
# (the progress window of a short report) is still seen here.
xprop -root -spy _NET_CLIENT_LIST >"$E2E_WORK/clients.log" 2>&1 &
SPY_PID=$!
start_program

# No collection yet: the program asks for one at once, with no splash before or after.
for _ in $(seq 1 100); do
    [ -n "$(find_splash)" ] && e2e_fail "a splash stands before the question at the first start"
    xdotool search --onlyvisible --name '^Create a New File$' >/dev/null 2>&1 && break
    sleep 0.1
done
dialog=$(e2e_wait_window '^Create a New File$' 30) || exit 1
e2e_activate "$dialog"
key ctrl+a
typeit "${file%.TRV}"
key Return
e2e_wait_window_gone '^Create a New File$' 15
main_window 20
sleep 1
[ -z "$(find_splash)" ] || e2e_fail "a splash after the new file was created"
[ -f "$file" ] || e2e_fail "no collection file $file"
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED" 1 "a new file holds only its header record"
grep -q "TrovelFile=$file" "$config/Trovel.INI" 2>/dev/null || e2e_fail "Trovel.INI does not name $file"
focus_main
e2e_log "main window $MAIN at $MAIN_X,$MAIN_Y"
measure_places

# ---- a dozen entries -------------------------------------------------------------------
n=0
for line in "${ENTRIES[@]}"; do
    name=${line%%|*}
    n=$((n + 1))
    key ctrl+a
    sleep 0.3
    type_entry "$line"
    if [ $((n % 2)) -eq 1 ]; then
        menu k s # Keepsel > Save
        how="Save"
    else
        click_row 1 # moving to another row saves the entry left
        how="moving to another row"
    fi
    expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = '$name'" 1 \
        "'$name' saved by $how"
    [ "$(stored_entry "$name")" = "$(stored "$line")" ] ||
        e2e_fail "'$name' stored as '$(stored_entry "$name")', typed '$(stored "$line")'"
done
e2e_log "eleven entries saved, by Save and by moving to another row"

# Category tabs: ALL, then the categories in order.
measure ALL Figurines Ornaments Plates
click_tab 4 # Plates
expect_shown "Harvest Moon" "first of the Plates tab"
key ctrl+a
sleep 0.3
type_entry "$ON_TAB"
menu k s
expect_sql "SELECT CATEGORY FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = 'Kettle Bridge'" \
    Plates "an entry added on the Plates tab belongs to Plates"
[ "$(stored_entry "Kettle Bridge")" = "$(stored "$ON_TAB" Plates)" ] ||
    e2e_fail "'Kettle Bridge' stored as '$(stored_entry "Kettle Bridge")'"
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME <> ''" 12 \
    "a dozen current entries"
expect_sql "SELECT count(DISTINCT CATEGORY) || ' ' || count(DISTINCT SERIES) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME <> ''" \
    "3 3" "three categories, two series and entries without one"

click_tab 3 # Ornaments: its entries only, in name order
expect_shown "Bell Tower" "first of the Ornaments tab"
click_row 4
expect_shown "Silver Star" "fourth of the Ornaments tab"
click_tab 1
expect_shown "Angel of Hope" "first of ALL"
shot catalogue-window "$MAIN"

# ---- amounts and dates in the locale's form -----------------------------------------------
shown_field() { # control name: the text its field shows, as a user copies it out
    click_main $(place "$1")
    key End shift+Home ctrl+c
    clipboard
}
expect_field() { # control expected what
    local got
    got=$(shown_field "$1")
    [ "$got" = "$2" ] || e2e_fail "$3: the field shows '$got', expected '$2'"
    e2e_log "$3: '$got'"
}
case $E2E_LOCALE in
de_DE*) harvest_value='1.250,00 €' angel_date='15.03.21' angel_date4='15.03.2021' ;;
*) harvest_value='$1,250.00' angel_date=' 3/15/21' angel_date4=' 3/15/2021' ;;
esac
expect_field TL_PURDATE "$angel_date" "Angel of Hope's purchase date"
click_letter H
expect_shown "Harvest Moon" "letter H"
expect_field TL_VALUE "$harvest_value" "Harvest Moon's value"

# Preferences: four-digit years always, kept in Trovel.INI, shown at once.
menu f p
prefs=$(e2e_wait_window '^Preferences$' 10) || exit 1
e2e_activate "$prefs"
key alt+f # Always show four-digit years
shot preferences "$prefs"
key Return
e2e_wait_window_gone '^Preferences$' 5
grep -q '^FourDigitYears=1' "$config/Trovel.INI" || e2e_fail "Trovel.INI does not keep four-digit years"
focus_main
click_letter A
expect_shown "Angel of Hope" "letter A"
expect_field TL_PURDATE "$angel_date4" "four-digit years"
for n in 0 8; do
    name=${ENTRIES[n]%%|*}
    [ "$(stored_entry "$name")" = "$(stored "${ENTRIES[n]}")" ] ||
        e2e_fail "'$name' changed by showing it: '$(stored_entry "$name")'"
done

# ---- letters and Sort by Series --------------------------------------------------------
click_letter H
expect_shown "Harvest Moon" "letter H"
click_letter N # no name begins with N: the next letter that has one
expect_shown "Shepherd Boy" "letter N"
click_letter T
expect_shown "Zinnia Garden" "letter T"
click_sort_by_series
expect_shown "Guardian Angel" "series order: entries without a series first"
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED <> 0" 0 \
    "switching the order removes the records marked deleted"
click_letter W
expect_shown "Bell Tower" "letter W in series order"
click_letter H
expect_shown "Angel of Hope" "letter H in series order"
shot series-order "$MAIN"
click_sort_by_series
expect_shown "Angel of Hope" "back in name order"

# ---- description and loan ----------------------------------------------------------------
description="Hand-painted porcelain figure holding a lantern; bought at the winter fair."
click_description
review=$(e2e_wait_window '^Trovella Review Page$' 10) || exit 1
typeit "$description"
shot description-window
click_dialog "$review" 100 129 # OK
e2e_wait_window_gone '^Trovella Review Page$' 5
expect_sql "SELECT DESCRIPTION FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = 'Angel of Hope'" \
    "$description" "the description is saved with the entry"

click_librarian
librarian=$(e2e_wait_window '^Keepsel Librarian Page$' 10) || exit 1
typeit "Aunt Mary"
key Tab
typeit "$(e2e_typed_date 12/25/99)"
key Tab
shot librarian-window
click_dialog "$librarian" 100 114 # OK
e2e_wait_window_gone '^Keepsel Librarian Page$' 5
expect_sql "SELECT LENTTO || '|' || DATELENT || '|' || GIVENTO || '|' || DATEGIVEN FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = 'Angel of Hope'" \
    "Aunt Mary|$(day_number 1999-12-25)||" "the loan is saved with the entry"
expect_sql "SELECT DESCRIPTION FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = 'Angel of Hope'" \
    "$description" "the description stays after the loan is saved"
focus_main

# ---- Copy, Delete, Undo ---------------------------------------------------------------
count_all="SELECT count(*) FROM TROVEL NOT INDEXED"
click_letter S
expect_shown "Shepherd Boy" "letter S"
records=$(sql "$count_all")
menu k c # Copy: a pending copy, written at once
expect_sql "$count_all" $((records + 1)) "Copy writes the pending copy"
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = 'Shepherd Boy'" 1 \
    "the pending copy is no current entry yet"
menu k u # Undo the Copy
expect_sql "$count_all" "$records" "Undo of a Copy removes the pending copy"
expect_shown "Shepherd Boy" "Undo of a Copy shows the entry copied"

menu k c
expect_sql "$count_all" $((records + 1)) "the second Copy"
click_name_field
key End shift+Home
typeit "Shepherd Boy II"
menu k s
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME LIKE 'Shepherd Boy%'" 2 \
    "the saved copy stands beside its original"
copy_line="Shepherd Boy II|${ENTRIES[2]#*|}"
[ "$(stored_entry "Shepherd Boy II")" = "$(stored "$copy_line")" ] ||
    e2e_fail "the copy is stored as '$(stored_entry "Shepherd Boy II")'"

click_letter T
expect_shown "Zinnia Garden" "letter T"
key ctrl+d # Delete
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = 'Zinnia Garden'" 0 \
    "Ctrl+D deletes the shown entry"
menu k u # Undo the Delete
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = 'Zinnia Garden'" 1 \
    "Undo brings the deleted entry back"
expect_shown "Zinnia Garden" "Undo of a Delete selects the entry again"
[ "$(stored_entry "Zinnia Garden")" = "$(stored "${ENTRIES[10]}")" ] ||
    e2e_fail "Zinnia Garden came back as '$(stored_entry "Zinnia Garden")'"

# ---- what is typed is kept ------------------------------------------------------------
click_purchase_date() { click_main $(place TL_PURDATE); }
click_condition() { click_main $(place TL_CONDITION); }
harvest="SELECT CONDITION || '|' || PURDATE FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = 'Harvest Moon'"
click_letter H
expect_shown "Harvest Moon" "letter H"
# A click into the date field that shows "  /  /  " selects it: a four-digit year is
# typed whole, neither cut nor read as another year.
for typed in 03/15/2019:2019-03-15 12/1/2016:2016-12-01; do
    click_purchase_date
    typeit "$(e2e_typed_date "${typed%%:*}")"
    key Tab
    menu k s
    expect_sql "$harvest" "Mint|$(day_number "${typed#*:}")" "the purchase date typed as ${typed%%:*}"
done
menu k u
menu k u
expect_sql "$harvest" "Mint|" "two Undos take both dates back"

# Add from inside a field saves the edited entry first; undoing both gives it back.
click_condition
key End shift+Home
typeit "Chipped"
key ctrl+a
expect_sql "$harvest" "Chipped|" "Add saves the condition typed into the entry shown"
menu k u
menu k u
expect_sql "$harvest" "Mint|" "Undo of the Add, then of the save"
expect_shown "Harvest Moon" "after undoing the Add and the save"

# Copy, rename, Save, then Undo twice: the copy is gone, the original stands alone.
shepherds="SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME LIKE 'Shepherd Boy%'"
click_letter S
expect_shown "Shepherd Boy" "letter S"
menu k c
click_name_field
key End shift+Home
typeit "Shepherd Boy III"
menu k s
expect_sql "$shepherds" 3 "the renamed copy is saved"
menu k u
expect_sql "$shepherds" 2 "Undo of the save leaves no second Shepherd Boy"
menu k u
expect_sql "$shepherds" 2 "Undo of the Copy removes it"
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = 'Shepherd Boy'" 1 \
    "one Shepherd Boy after undoing the Copy"
expect_shown "Shepherd Boy" "Undo of the Copy shows the entry copied"

click_letter D
expect_shown "Drummer" "letter D"
click_row 4 # Drummer's own row: the list gets the focus, the Delete key deletes
key Delete
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = 'Drummer'" 0 \
    "the Delete key in the list deletes the entry"

# ---- Find ------------------------------------------------------------------------------
menu k f
finder=$(e2e_wait_window '^Find Matching Entries$' 10) || exit 1
typeit "angel"
key Return # case matters: nothing has "angel" in small letters
nomatch=$(e2e_wait_window '^Find Matching Keepsel Entries$' 10) || exit 1
shot find-no-match
e2e_activate "$nomatch"
key Return
e2e_wait_window_gone '^Find Matching Keepsel Entries$' 5
focus_main

menu k f
finder=$(e2e_wait_window '^Find Matching Entries$' 10) || exit 1
key alt+i # Ignore Upper/Lower Case
key Return
e2e_wait_window_gone '^Find Matching Entries$' 5
sleep 0.5
xdotool search --onlyvisible --name '^Find Matching Keepsel Entries$' >/dev/null 2>&1 &&
    e2e_fail "ignoring case, 'angel' found nothing"
measure ALL Figurines Ornaments Plates 'Has "angel"'
expect_shown "Angel of Hope" "first found"
click_row 2
expect_shown "Guardian Angel" "second found"
click_row 3 # there is no third: the window stays on the second
expect_shown "Guardian Angel" "only two found"
shot find-tab "$MAIN"
# Undo waits while the find tab shows: the Delete of Drummer stays.
key alt+k
sleep 0.25
key u
key Escape # the disabled item leaves the menu open
sleep 0.5
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = 'Drummer'" 0 \
    "Undo does nothing on the find tab"
click_tab 1 # back to ALL, the find tab goes
expect_shown "Angel of Hope" "ALL again"
menu k u
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = 'Drummer'" 1 \
    "Undo works again on ALL"
click_letter D
expect_shown "Drummer" "letter D"
key ctrl+d
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME = 'Drummer'" 0 \
    "Drummer deleted for good"

# What the collection holds now, entry by entry.
expected_rows() {
    local line
    {
        for line in "${ENTRIES[@]}"; do
            case $line in Drummer\|*) continue ;; esac
            stored "$line"
        done
        stored "$ON_TAB" Plates
        stored "$copy_line"
    } | LC_ALL=C sort
}
EXPECTED=$(expected_rows)
current_rows() {
    sql "SELECT $STORED_COLUMNS FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME <> ''" | LC_ALL=C sort
}
[ "$(current_rows)" = "$EXPECTED" ] || {
    diff <(echo "$EXPECTED") <(current_rows) >&2
    e2e_fail "the current entries differ from what was typed"
}

# ---- the value report -----------------------------------------------------------------
valued=$(sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED = 0 AND NAME <> '' AND VALUE <> ''")
# Twelve bands of 0.635 inch fill the 8-inch body; the totals band (0.573 inch) follows
# the last entry, on a page of its own when twelve entries fill the page before.
pages=$((valued / 12 + 1))
e2e_log "$valued entries with a value: expecting $pages pages"

printing=
pdf_folder=
if lpstat -r 2>/dev/null | grep -qx 'scheduler is running' && lpstat -d 2>/dev/null | grep -q 'destination:' &&
    command -v pdfinfo >/dev/null 2>&1; then
    out=$(sed -n 's/^[[:space:]]*Out[[:space:]]\+//p' /etc/cups/cups-pdf.conf 2>/dev/null | tail -n 1)
    pw_home=$(getent passwd "$(id -un)" | cut -d: -f6)
    out=${out:-\$\{HOME\}/PDF}
    pdf_folder=${out//\$\{HOME\}/$pw_home}
    pdf_folder=${pdf_folder//\$\{USER\}/$(id -un)}
    printing=yes
    mkdir -p "$pdf_folder" 2>/dev/null
    ls "$pdf_folder"/*.pdf 2>/dev/null | sort >"$E2E_WORK/pdfs-before"
else
    e2e_log "no CUPS default printer (scripts/start-printer.sh sets one up): the preview is left without printing"
fi

focus_main
key alt+r
sleep 0.3
for _ in $(seq 1 11); do key Down; done # the twelfth item, below three separators
key Return
preview=$(e2e_wait_window '^Report Preview$' 30) || exit 1
sleep 1
progress=$(xdotool search --name '^Generating Report$' 2>/dev/null | head -n 1)
[ -n "$progress" ] || e2e_fail "no progress window 'Generating Report'"
grep -qi "$(printf '0x%x' "$progress")" "$E2E_WORK/clients.log" ||
    e2e_fail "the progress window was never shown"
e2e_log "progress window $progress was shown, preview $preview"
e2e_activate "$preview"
shot preview
thumbs1=$(pixels "$shots/collector-preview.png")
key alt+a Up # Across: two thumbnails in a row
sleep 0.8
shot preview-thumbnails
[ "$(pixels "$shots/collector-preview-thumbnails.png")" != "$thumbs1" ] ||
    e2e_fail "two pages across look the same as one"
menu z w # Zoom > Page Width
sleep 0.8
shot preview-zoom
[ "$(pixels "$shots/collector-preview-zoom.png")" != "$(pixels "$shots/collector-preview-thumbnails.png")" ] ||
    e2e_fail "the zoomed page looks like the thumbnails"
key Next # PgDn: the next page, with the totals
sleep 0.8
shot preview-zoom-page-2
[ "$(pixels "$shots/collector-preview-zoom-page-2.png")" != "$(pixels "$shots/collector-preview-zoom.png")" ] ||
    e2e_fail "page 2 looks like page 1"
menu z z # No Zoom: the thumbnails again
sleep 0.5

if [ -n "$printing" ]; then
    menu f p # File > Print
else
    menu f x # File > Exit, without printing
fi
e2e_wait_window_gone '^Report Preview$' 20
main_window 20
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED <> 0" 0 \
    "reopening the file after the report removes the records marked deleted"

if [ -n "$printing" ]; then
    pdf=
    for _ in $(seq 1 300); do
        for candidate in $(ls "$pdf_folder"/*.pdf 2>/dev/null | sort | comm -13 "$E2E_WORK/pdfs-before" -); do
            got=$(pdfinfo "$candidate" 2>/dev/null | sed -n 's/^Pages: *//p')
            [ -n "$got" ] && pdf=$candidate && break
        done
        [ -n "$pdf" ] && break
        sleep 0.2
    done
    [ -n "$pdf" ] || e2e_fail "no PDF of the report appeared in $pdf_folder"
    sleep 0.5
    got=$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
    [ "$got" = "$pages" ] || e2e_fail "the printed report has $got pages, expected $pages"
    if command -v pdftotext >/dev/null 2>&1; then
        pdftotext "$pdf" - 2>/dev/null | grep -qF "$harvest_value" ||
            e2e_fail "the printed report does not show Harvest Moon's value as '$harvest_value'"
    fi
    if command -v pdftoppm >/dev/null 2>&1; then
        pdftoppm -png -r 60 -f 1 -l 1 "$pdf" "$E2E_WORK/page" &&
            cp "$(ls "$E2E_WORK"/page*.png | head -n 1)" "$shots/collector-printed-page-1.png" &&
            e2e_log "screenshot $shots/collector-printed-page-1.png"
    fi
    rm -f "$pdf"
    e2e_log "printed: $pages pages"
fi

# ---- Exit and start again -----------------------------------------------------------------
focus_main
menu f x
e2e_wait_exit 0 20
[ "$(current_rows)" = "$EXPECTED" ] || e2e_fail "the entries changed on the way out"

start_program
sleep 1
xdotool search --onlyvisible --name '^Create a New File$' >/dev/null 2>&1 &&
    e2e_fail "the second start asked for a new file"
main_window 20
# The splash shows; a click in the catalogue window closes it at once.
splash=
for _ in $(seq 1 50); do
    splash=$(find_splash)
    [ -n "$splash" ] && break
    sleep 0.1
done
[ -n "$splash" ] || e2e_fail "no splash at the second start"
shot splash
read -r MAIN_X MAIN_Y < <(window_origin "$MAIN")
click_at $((MAIN_X + 10)) $((MAIN_Y + 10))
wait_splash_gone 2
e2e_log "a click in the catalogue window closed the splash"
sleep 1
xdotool search --onlyvisible --name '^Create a New File$' >/dev/null 2>&1 &&
    e2e_fail "the second start asked for a new file"
focus_main
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE DELETED <> 0 OR (NAME = '' AND POSITION <> (SELECT min(POSITION) FROM TROVEL NOT INDEXED))" 0 \
    "the second start keeps no deleted record"
[ "$(current_rows)" = "$EXPECTED" ] || {
    diff <(echo "$EXPECTED") <(current_rows) >&2
    e2e_fail "the second start does not have every entry as saved"
}
expect_sql "SELECT count(*) FROM TROVEL NOT INDEXED WHERE NAME = 'Drummer'" 0 "Drummer stays deleted"
expect_sql "SELECT DESCRIPTION || '|' || LENTTO FROM TROVEL NOT INDEXED WHERE NAME = 'Angel of Hope'" \
    "$description|Aunt Mary" "description and loan kept"
measure ALL Figurines Ornaments Plates
expect_shown "Angel of Hope" "the second start shows the first entry"
click_row 12
expect_shown "Zinnia Garden" "the last of twelve rows"
click_row 13 # nothing below it
expect_shown "Zinnia Garden" "twelve rows, no more"
click_tab 2
expect_shown "Angel of Hope" "the Figurines tab is back"
click_tab 1
click_row 1
shot second-start "$MAIN"
menu f x
e2e_wait_exit 0 20
# What the program wrote to its error output, for a person reading the test's log.
grep -v 'XDG_RUNTIME_DIR' "$E2E_WORK/program.log" | head -n 20 | sed 's/^/[program] /' >&2
rm -rf "$E2E_WORK"
e2e_log "PASS"
