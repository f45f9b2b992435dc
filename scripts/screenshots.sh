#!/usr/bin/env bash
# Takes the screenshots in docs/: the catalogue window maximized on screens of 1280x1024,
# 1920x1080 and 2560x1440 and on 1920x1080 with QT_SCALE_FACTOR=2, the window
# un-maximized at its smallest size, and on 1280x1024 under the de_DE.UTF-8 locale
# (amounts and dates in its form). Each runs the built program on a sample collection
# under its own X server (Xvfb) with a window manager (openbox).
#   scripts/screenshots.sh [build-dir [name...]]   names (1280x1024, ..., 1280x1024-de_DE)
#                                                  take only those
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
wanted=("${@:2}")
program=$build/trovella
sample=$build/tests/e2e/sample_collection
for tool in xvfb-run xdotool openbox import; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$program" ] && [ -x "$sample" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/trovella-shots.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$sample" "$work/Collection.TRV"

# One screenshot: its name, the screen size, the scale factor, "restored" for the
# window un-maximized and made as small as it goes, and the program's locale.
shoot() { # name WxH scale [restored] [locale]
    local name=$1 size=$2 scale=$3 restored=${4:-} locale=${5:-C}
    if [ ${#wanted[@]} -gt 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qx -- "$name"; then
        return 0
    fi
    local config="$work/config-$name"
    mkdir -p "$config"
    printf '[CurrentFile]\nTrovelFile=%s\n' "$work/Collection.TRV" >"$config/Trovel.INI"
    xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
        set -u
        openbox --sm-disable >/dev/null 2>&1 &
        sleep 1
        LC_ALL="$6" LANG="$6" XDG_CONFIG_HOME="$1" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$2" "$3" >/dev/null 2>&1 &
        program=$!
        for _ in $(seq 1 100); do
            main=$(xdotool search --onlyvisible --name "^.Trovella. " 2>/dev/null | head -n 1)
            [ -n "$main" ] && break
            sleep 0.1
        done
        [ -n "$main" ] || { echo "no catalogue window" >&2; kill $program; exit 1; }
        sleep 1.5
        xdotool key space   # a key closes the splash
        sleep 1
        if [ -n "$5" ]; then
            # A double click on the title bar un-maximizes; the window then goes no
            # smaller than its minimum.
            xdotool mousemove $(( $(xdotool getdisplaygeometry | cut -d" " -f1) / 2 )) 8 click --repeat 2 --delay 80 1
            sleep 1
            xdotool windowsize "$main" 200 150
            sleep 1
        fi
        xdotool mousemove 0 0
        import -window root "$4"
        kill $program
    ' shoot "$config" "$scale" "$program" "docs/catalogue-$name.png" "$restored" "$locale"
    echo "docs/catalogue-$name.png"
}

shoot 1280x1024 1280x1024 1
shoot 1920x1080 1920x1080 1
shoot 2560x1440 2560x1440 1
shoot 1920x1080-scale2 1920x1080 2
shoot smallest 1280x1024 1 restored
shoot 1280x1024-de_DE 1280x1024 1 "" de_DE.UTF-8
