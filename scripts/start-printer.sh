#!/usr/bin/env bash
# Starts the CUPS scheduler if it is not running and makes a PDF queue the default
# printer; each job lands as a PDF in the cups-pdf output folder ("Out" in
# /etc/cups/cups-pdf.conf, ~/PDF of the printing user by default), which the print tests
# read back. A second PDF queue, TrovellaRefuse, rejects every job, so that the tests can
# see a printer refuse a report. Installs nothing (scripts/install-deps.sh does).
set -euo pipefail

scheduler_running() {
  lpstat -r 2>/dev/null | grep -qx "scheduler is running"
}

if ! scheduler_running; then
  cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
  "$cupsd" >/dev/null 2>&1 || true
  for _ in $(seq 1 100); do scheduler_running && break; sleep 0.1; done
fi
if ! scheduler_running; then
  echo "start-printer: the CUPS scheduler could not be started (run as root?)" >&2
  exit 1
fi

ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
if ! lpstat -p PDF >/dev/null 2>&1; then
  lpadmin -p PDF -v cups-pdf:/ -E -P "$ppd"
fi
lpadmin -d PDF
cupsenable PDF
cupsaccept PDF

if ! lpstat -p TrovellaRefuse >/dev/null 2>&1; then
  lpadmin -p TrovellaRefuse -v cups-pdf:/ -E -P "$ppd"
fi
cupsreject -r "Trovella test queue: refuses every job" TrovellaRefuse

out=$(sed -n 's/^[[:space:]]*Out[[:space:]]\+//p' /etc/cups/cups-pdf.conf 2>/dev/null | tail -n 1)
echo "start-printer: default printer PDF, jobs land in ${out:-\${HOME\}/PDF}"
