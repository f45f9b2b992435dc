#!/usr/bin/env bash
# Builds the Debian package from ./build (or $BUILD_DIR), checks it with lintian, installs
# it with apt, tries the installed program as a user's desktop would start it, removes it
# and checks that nothing of it is left. Needs root (or sudo) and a built tree
# (scripts/build.sh); installs nothing else (scripts/install-deps.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=$(cd "${BUILD_DIR:-build}" && pwd)
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
apt_get=($sudo_cmd apt-get -o DPkg::Lock::Timeout=600)
app_id=org.trovella.Trovella
mime_type=application/x-trovella-collection

step() { printf '[package %s] %s\n' "$(date +%H:%M:%S)" "$*"; }
fail() { printf '[package] FAIL: %s\n' "$*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' trovella 2>/dev/null | grep -q "ok installed"; then
    fail "a trovella package is installed already; remove it first (apt-get purge trovella)"
fi

step "building the package"
(cd "$build_dir" && cmake --build . && cpack -G DEB >/dev/null)
deb=$(ls -t "$build_dir"/trovella_*.deb | head -n 1)
step "$(basename "$deb"): $(stat -c %s "$deb") bytes"
dpkg-deb -f "$deb" Depends Recommends

step "lintian"
lintian --fail-on error --display-info "$deb" 2>&1 | grep -v "running with root privileges" || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"

work=$(mktemp -d "${TMPDIR:-/tmp}/trovella-package.XXXXXX")
cleanup() {
    if dpkg-query -W -f='${Status}' trovella 2>/dev/null | grep -q "ok installed"; then
        DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" purge -y -qq trovella >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

step "installing with apt"
DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" install -y -qq "$deb" >"$work/apt-install.log" 2>&1 ||
    { cat "$work/apt-install.log"; fail "apt could not install the package"; }
dpkg -L trovella | sort >"$work/files"

[ "$(command -v trovella)" = /usr/bin/trovella ] || fail "trovella is not /usr/bin/trovella"
# Without a display: --version needs none.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY trovella --version)
step "trovella --version: $version"
[ "$version" = "Trovella $(dpkg-deb -f "$deb" Version)" ] || fail "unexpected version line '$version'"
man -w trovella | grep -qx /usr/share/man/man1/trovella.1.gz || fail "man trovella finds no page"
desktop-file-validate /usr/share/applications/$app_id.desktop || fail "the desktop entry is not valid"
appstreamcli validate --no-net /usr/share/metainfo/$app_id.metainfo.xml >/dev/null ||
    fail "the AppStream metadata is not valid"
for size in 16x16 32x32 48x48 256x256 scalable; do
    ls /usr/share/icons/hicolor/$size/apps/$app_id.* >/dev/null 2>&1 || fail "no $size icon"
done
[ -f /usr/share/mime/application/x-trovella-collection.xml ] ||
    fail "the shared MIME database does not know $mime_type"
default_app=$(xdg-mime query default $mime_type)
[ "$default_app" = "$app_id.desktop" ] || fail "collections open with '$default_app', not $app_id.desktop"

step "the installed program under X"
E2E_WORK="$work/x" xvfb-run -a -s "-screen 0 1280x1024x24" \
    bash "$source_dir/scripts/check-installed-program.sh" /usr/bin/trovella ||
    fail "the installed program did not work under X (screenshots in $work/x)"
collection="$work/x/Collection.TRV"

step "file type of a collection"
for file in "$collection" "$work/no-extension"; do
    [ "$file" = "$collection" ] || cp "$collection" "$file"
    type=$(xdg-mime query filetype "$file")
    [ "$type" = "$mime_type" ] || fail "xdg-mime names $(basename "$file") '$type', not $mime_type"
    type=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$file")
    [ "$type" = "$mime_type" ] || fail "gio names $(basename "$file") '$type', not $mime_type"
done
sqlite3 "$work/other.sqlite" "CREATE TABLE t(a)"
[ "$(xdg-mime query filetype "$work/other.sqlite")" != "$mime_type" ] ||
    fail "any SQLite file is taken for a collection"

step "removing the package"
DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" purge -y -qq trovella >"$work/apt-purge.log" 2>&1 ||
    { cat "$work/apt-purge.log"; fail "apt could not remove the package"; }
left=()
while read -r path; do
    # Folders it shares with other packages (/usr/share/icons/...) rightly stay.
    if [ -e "$path" ] && [ ! -d "$path" ]; then
        left+=("$path")
    fi
done <"$work/files"
for folder in /usr/share/trovella /usr/share/doc/trovella; do
    [ ! -e "$folder" ] || left+=("$folder")
done
[ ! -e /usr/share/mime/application/x-trovella-collection.xml ] ||
    left+=(/usr/share/mime/application/x-trovella-collection.xml)
grep -qs "$mime_type" /usr/share/applications/mimeinfo.cache && left+=(/usr/share/applications/mimeinfo.cache)
[ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
[ "$(xdg-mime query filetype "$collection")" != "$mime_type" ] || fail "the file type is still known"
step "PASS"
