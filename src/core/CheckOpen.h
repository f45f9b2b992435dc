#pragma once
// Opening files so that no failure passes silently, and the catalogue window's check of
// the last operation.
#include "KeyedFile.h"

#include <QString>
#include <optional>

// Opens `file`; creates it when missing and OVERRIDECREATE is 1; rebuilds damaged keys
// after asking; ends the program after the standard warning when it cannot be used.
void CHECKOPEN(KeyedFile &file, std::optional<quint8> OVERRIDECREATE = std::nullopt,
               std::optional<quint8> OVERRIDEOPENMODE = std::nullopt);

// Shows the error of the last operation, if any, under CAPTION; the caller goes on.
void CHECKERROR(const QString &CAPTION);

// Waits for the full check of the open `file` (or whatever check its open decided on) and
// says, for work without the window, what it found: an empty text for a sound file, else
// why the file at `path` is not used and how it is repaired, or with `evenIfDamaged` the
// warning that goes with using it.
QString damageFoundIn(KeyedFile &file, const QString &path, bool evenIfDamaged);
