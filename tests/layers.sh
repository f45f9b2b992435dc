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
        header=$(sed -n 's/.*#[[:space:]]*include[[:space:]]*<\([A-Za-z0-9_/]*\)>.*/\1/p' <<<"${line#*:}")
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
    done < <(grep -rnE '#[[:space:]]*include[[:space:]]*<Q' "$src/$layer")
    while IFS= read -r line; do
        file=${line%%:*}
        folder=$(sed -n 's/.*#[[:space:]]*include[[:space:]]*"\([a-z]*\)\/.*/\1/p' <<<"${line#*:}")
        [ -n "$folder" ] || continue
        if ! grep -qw -- "$folder" <<<"$folders"; then
            echo "$file includes a header of src/$folder, which the $layer layer may not use"
            status=1
        fi
    done < <(grep -rnE '#[[:space:]]*include[[:space:]]*"[a-z]*/' "$src/$layer")
    checked="$checked $layer"
}
checked=

widgets="QtCore QtGui QtWidgets QtSvg QtSvgWidgets"
check core  "QtCore"                               "core"
check print "QtCore QtGui"                         "core print"
check ui    "$widgets"                             "core print ui"
check exchange "QtCore"                            "core exchange"
check summary  "QtCore"                            "core summary"
check windows  "$widgets"                          "core print ui summary windows"
check summarywindow "$widgets QtCharts"            "core print ui summary summarywindow"
check reports  "$widgets QtPrintSupport"           "core print ui summary reports"
check catalogue "QtCore"                           "core exchange catalogue"
all="core print ui exchange summary windows summarywindow reports catalogue"
check cataloguewindow "$widgets QtCharts QtPrintSupport" "$all cataloguewindow"
check commandline "$widgets QtCharts QtPrintSupport" "$all cataloguewindow commandline"

# A folder of src/ that no rule above names is a layer the table does not know yet.
for dir in "$src"/*/; do
    layer=$(basename "$dir")
    if ! grep -qw -- "$layer" <<<"$checked"; then
        echo "src/$layer has no rule here; add its row of docs/ARCHITECTURE.md's table"
        status=1
    fi
done
exit $status
