#!/usr/bin/env bash
# The installed program as a user meets it, under the X server this runs under
# (scripts/check-package.sh starts it with xvfb-run): the first start creates a fresh
# collection, the window appears, Help shows the installed help document, and the desktop
# entry's command opens the collection given to it. Leaves the collection as
# $E2E_WORK/Collection.TRV.
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/e2e/lib.sh"
trap e2e_cleanup EXIT
help_document=/usr/share/trovella/TRV.HLP
collection="$E2E_WORK/Collection.TRV"

e2e_start_wm
inotifywait -q -e open --format '%e' -o "$E2E_WORK/help-opened" "$help_document" &
watcher=$!
e2e_start_program "$program"
dialog=$(e2e_wait_window '^Create a New File$' 30) || exit 1
e2e_activate "$dialog"
e2e_key ctrl+a
e2e_type "${collection%.TRV}"
e2e_key Return
e2e_wait_window_gone '^Create a New File$' 15
main=$(e2e_wait_window "'Trovella' .*(${collection})" 15) || exit 1
[ -f "$collection" ] || e2e_fail "no collection $collection"
e2e_log "window class: $(xprop -id "$main" WM_CLASS 2>/dev/null)"
sleep 6 # the splash closes by itself
e2e_activate "$main"
e2e_key alt+h
sleep 0.5
e2e_key h
help=$(e2e_wait_window '^Trovella Help$' 15) || exit 1
e2e_screenshot help
sleep 0.5
kill "$watcher" 2>/dev/null
grep -q OPEN "$E2E_WORK/help-opened" 2>/dev/null || e2e_fail "Help did not read $help_document"
e2e_activate "$help"
e2e_key Escape
e2e_wait_window_gone '^Trovella Help$' 15
e2e_activate "$main"
e2e_key alt+f
sleep 0.5
e2e_key x
e2e_wait_exit 0 15

# A double click in a file manager runs the entry's Exec line with %f as the file; with a
# configuration of its own the program cannot have remembered this collection.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/org.trovella.Trovella.desktop)
[ "${exec_line% %f}" != "$exec_line" ] || e2e_fail "the desktop entry's Exec line takes no file: $exec_line"
mkdir -p "$E2E_WORK/config2"
XDG_CONFIG_HOME="$E2E_WORK/config2" TMPDIR="$E2E_WORK/tmp" QT_QPA_PLATFORM=xcb \
    ${exec_line% %f} "$collection" >"$E2E_WORK/program2.log" 2>&1 &
E2E_PROGRAM_PID=$!
main=$(e2e_wait_window "'Trovella' .*(${collection})" 30) || exit 1
sleep 6
e2e_screenshot opened-by-entry
e2e_activate "$main"
e2e_key alt+f
sleep 0.5
e2e_key x
e2e_wait_exit 0 15
e2e_log "PASS"
