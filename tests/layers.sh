#!/usr/bin/env bash
# Each layer of src/ includes only what it may (docs/ARCHITECTURE.md): Qt modules, found by
# the folder that holds each <Q...> header, and the project's own folders.
# Usage: layers.sh SOURCE_DIR QT_INCLUDE_DIR
set -u
src=$1/src
qt=$2
status=0

# layer: allowed Qt modules; allowed project folders
check() {
    local layer=$1 modules=$2 folders=$3 file line header module folder
    while IFS= read -r line; do
        file=${line%%:*}
        header=$(sed -n 's/.*#include *<\([A-Za-z0-9_/]*\)>.*/\1/p' <<<"${line#*:}")
        [ -n "$header" ] || continue
        case $header in
            Qt*/*) module=${header%%/*} ;;
            Q*) module=$(cd "$qt" && ls -d Qt*/"$header" 2>/dev/null | head -1); module=${module%%/*} ;;
            *) continue ;;
        esac
        [ -n "$module" ] || continue
        if ! grep -qw -- "$module" <<<"$modules"; then
            echo "$file includes <$header> of $module, which the $layer layer may not use"
            status=1
        fi
    done < <(grep -rn '#include *<Q' "$src/$layer")
    while IFS= read -r line; do
        file=${line%%:*}
        folder=$(sed -n 's/.*#include *"\([a-z]*\)\/.*/\1/p' <<<"${line#*:}")
        [ -n "$folder" ] || continue
        if ! grep -qw -- "$folder" <<<"$folders"; then
            echo "$file includes a header of src/$folder, which the $layer layer may not use"
            status=1
        fi
    done < <(grep -rn '#include *"[a-z]*/' "$src/$layer")
}

check core  "QtCore"                               "core"
check print "QtCore QtGui"                         "core print"
check ui    "QtCore QtGui QtWidgets QtSvg QtSvgWidgets QtPrintSupport" "core print ui"
check exchange "QtCore"                            "core exchange"
check summary  "QtCore"                            "core summary"
check catalogue "QtCore"                           "core exchange catalogue"
exit $status
