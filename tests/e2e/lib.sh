#!/usr/bin/env bash
# Shared steps of the end-to-end tests: a window manager on the X server the test runs
# under, the program with a private configuration directory, and the user's hands
# (xdotool). Every wait has a timeout; a failing step takes a screenshot into the work
# directory and ends the test.

E2E_WORK=${E2E_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/trovella-e2e.XXXXXX")}
mkdir -p "$E2E_WORK"
E2E_PROGRAM_PID=
E2E_WM_PID=
E2E_SHOT=0

# The locale the program runs under (E2E_LOCALE, C when unset); the scripts themselves
# run under C, so that their own numbers and sorting never change with it.
E2E_LOCALE=${E2E_LOCALE:-C}

# Amounts and dates as the program's user types them: "1,250.00" and "03/15/2019" under C,
# "1.250,00" and "15.03.2019" under de_DE.
e2e_typed_amount() { # plain amount
    case $E2E_LOCALE in de_DE*) echo "$1" | tr '.,' ',.' ;; *) echo "$1" ;; esac
}
e2e_typed_date() { # mm/dd/yy or mm/dd/yyyy; empty stays empty
    case $E2E_LOCALE in
    de_DE*)
        [ -n "$1" ] || { echo; return 0; }
        local m=${1%%/*} rest=${1#*/}
        echo "${rest%%/*}.$m.${rest#*/}"
        ;;
    *) echo "$1" ;;
    esac
}

e2e_log() { printf '[e2e %s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }

e2e_screenshot() { # [name]
    E2E_SHOT=$((E2E_SHOT + 1))
    local file="$E2E_WORK/shot-$E2E_SHOT${1:+-$1}.png"
    if command -v import >/dev/null 2>&1; then
        timeout 10 import -window root "$file" 2>/dev/null && e2e_log "screenshot $file"
    fi
}

e2e_fail() {
    e2e_log "FAIL: $*"
    e2e_screenshot failure
    e2e_cleanup
    exit 1
}

e2e_cleanup() {
    if [ -n "$E2E_PROGRAM_PID" ] && kill -0 "$E2E_PROGRAM_PID" 2>/dev/null; then
        kill "$E2E_PROGRAM_PID" 2>/dev/null
        sleep 0.5
        kill -9 "$E2E_PROGRAM_PID" 2>/dev/null
    fi
    if [ -n "$E2E_WM_PID" ] && kill -0 "$E2E_WM_PID" 2>/dev/null; then
        kill "$E2E_WM_PID" 2>/dev/null
    fi
    E2E_PROGRAM_PID=
    E2E_WM_PID=
}

# Starts openbox on $DISPLAY and waits until it manages the screen.
e2e_start_wm() {
    command -v openbox >/dev/null 2>&1 || e2e_fail "openbox is not installed"
    openbox --sm-disable >"$E2E_WORK/openbox.log" 2>&1 &
    E2E_WM_PID=$!
    local i
    command -v xprop >/dev/null 2>&1 || { sleep 1; return 0; }
    for i in $(seq 1 100); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
            return 0
        fi
        sleep 0.1
    done
    e2e_log "window manager did not announce itself; going on"
}

# Starts the program with an empty configuration directory of its own (or $2 when given)
# and a data folder (its backups) of its own; further arguments go to the program.
e2e_start_program() { # program [config-dir [argument...]]
    local program=$1
    local config=${2:-$E2E_WORK/config}
    shift $(($# < 2 ? $# : 2))
    mkdir -p "$config" "$E2E_WORK/tmp"
    LC_ALL=$E2E_LOCALE LANG=$E2E_LOCALE \
        XDG_CONFIG_HOME="$config" XDG_DATA_HOME="$E2E_WORK/data" TMPDIR="$E2E_WORK/tmp" QT_QPA_PLATFORM=xcb \
        "$program" "$@" >"$E2E_WORK/program.log" 2>&1 &
    E2E_PROGRAM_PID=$!
    e2e_log "program started, pid $E2E_PROGRAM_PID"
}

# Prints the id of the first visible window whose title matches the pattern. Used as
# id=$(e2e_wait_window ...) || exit 1, since a failure ends only the subshell.
e2e_wait_window() { # pattern [seconds]
    local pattern=$1 seconds=${2:-20} id i
    for i in $(seq 1 $((seconds * 10))); do
        id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        if [ -n "$E2E_PROGRAM_PID" ] && ! kill -0 "$E2E_PROGRAM_PID" 2>/dev/null; then
            e2e_fail "program ended while waiting for a window named '$pattern'"
        fi
        sleep 0.1
    done
    e2e_fail "no window named '$pattern' within $seconds s"
}

# Waits until no visible window matches the pattern.
e2e_wait_window_gone() { # pattern [seconds]
    local pattern=$1 seconds=${2:-20} i
    for i in $(seq 1 $((seconds * 10))); do
        xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    e2e_fail "window '$pattern' still shown after $seconds s"
}

e2e_activate() { # window-id
    timeout 10 xdotool windowactivate --sync "$1" 2>/dev/null || timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null
    sleep 0.3
}

e2e_type() { # text
    timeout 60 xdotool type --delay 30 -- "$1" || e2e_fail "typing failed"
}

e2e_key() { # key...
    timeout 10 xdotool key --delay 100 "$@" || e2e_fail "key $* failed"
}

# Waits for the program to end and checks its exit code.
e2e_wait_exit() { # expected-code [seconds]
    local expected=$1 seconds=${2:-15} i code
    for i in $(seq 1 $((seconds * 10))); do
        if ! kill -0 "$E2E_PROGRAM_PID" 2>/dev/null; then
            wait "$E2E_PROGRAM_PID"
            code=$?
            E2E_PROGRAM_PID=
            [ "$code" = "$expected" ] || e2e_fail "program ended with $code, expected $expected"
            e2e_log "program ended with $code"
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "program still running after $seconds s"
}

# Rows of a collection file's table, read without its collations (a plain scan).
e2e_sql() { # file sql
    sqlite3 -batch -noheader "$1" "$2"
}
