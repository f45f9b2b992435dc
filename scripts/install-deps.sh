#!/usr/bin/env bash
# Installs every Debian 12 package Trovella needs to build, run and test. Safe to re-run.
set -euo pipefail
packages=(
  build-essential cmake ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  libsqlite3-dev libbenchmark-dev libzip-dev pkg-config
  # spreadsheet export, and its check: the file read back by openpyxl and by LibreOffice
  libxlsxwriter-dev python3-openpyxl libreoffice-calc-nogui
  # the web catalogue's check: opened in Chromium, driven through Selenium
  chromium chromium-driver python3-selenium
  # photos: WebP and TIFF readers for Qt 6 (JPEG and PNG come with Qt itself)
  qt6-image-formats-plugins
  fonts-liberation fonts-dejavu-core fonts-noto-core fonts-noto-cjk
  # Chinese report text: WenQuanYi Zen Hei is TrueType, whose text a PDF reads back exactly
  fonts-wqy-zenhei
  xvfb xauth openbox xdotool x11-apps x11-utils imagemagick sqlite3
  cups cups-client cups-bsd printer-driver-cups-pdf cups-filters poppler-utils
  desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl man-db
  dpkg-dev file fakeroot lintian inotify-tools libglib2.0-bin
  # the end-to-end tests run once under a day-first locale
  locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  # Waits for other apt users instead of failing on the package lock.
  apt_get=($sudo_cmd apt-get -o DPkg::Lock::Timeout=600)
  "${apt_get[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
# The day-first locale the end-to-end tests run under, generated once.
if ! locale -a 2>/dev/null | grep -ix 'de_DE.utf8' >/dev/null; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
  $sudo_cmd locale-gen
fi
