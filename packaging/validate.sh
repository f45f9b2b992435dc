#!/usr/bin/env bash
# Checks the desktop files as the desktop's own tools read them: validate.sh SOURCE BUILD.
# The desktop entry, the AppStream metadata, the MIME type (compiled into a database of
# its own) and the man page, which must format without a warning.
set -euo pipefail
src=$1/packaging
build=$2/packaging
status=0
desktop-file-validate "$src/org.trovella.Trovella.desktop" || status=1
appstreamcli validate --no-net "$build/org.trovella.Trovella.metainfo.xml" >/dev/null || status=1
mime=$(mktemp -d "${TMPDIR:-/tmp}/trovella-mime.XXXXXX")
trap 'rm -rf "$mime"' EXIT
mkdir -p "$mime/mime/packages"
cp "$src/org.trovella.Trovella.mime.xml" "$mime/mime/packages/org.trovella.Trovella.xml"
if ! XDG_DATA_DIRS="$mime" update-mime-database "$mime/mime" 2>"$mime/errors" || [ -s "$mime/errors" ] ||
    [ ! -f "$mime/mime/application/x-trovella-collection.xml" ]; then
    cat "$mime/errors"
    echo "the MIME type does not compile"
    status=1
fi
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$build/trovella.1" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    echo "man page: $warnings"
    status=1
fi
exit $status
