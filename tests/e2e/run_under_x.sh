#!/usr/bin/env bash
# Runs one end-to-end script under a fresh X server: run_under_x.sh SCRIPT PROGRAM.
# Exits 77 (skipped) when the X tools are not installed.
set -u
script=$1
program=$2
for tool in xvfb-run xdotool openbox sqlite3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
[ -x "$program" ] || { echo "no program at $program"; exit 1; }
# The program's locale must exist (scripts/install-deps.sh generates de_DE.UTF-8).
locale=${E2E_LOCALE:-C}
if [ "$locale" != C ] && ! locale -a 2>/dev/null | grep -ix "$(echo "$locale" | sed 's/UTF-8$/utf8/')" >/dev/null; then
    echo "skipped: the locale $locale is not generated"
    exit 77
fi
export LC_ALL=C
exec timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$script" "$program"
