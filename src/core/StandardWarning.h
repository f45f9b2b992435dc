#pragma once
// The catalogue of numbered standard messages (1 to 38). Returns the pressed button's
// value, with the exceptions of the catalogue; fatal warnings end the program after the
// halt message and do not return.
#include <QString>

qint32 STANDARDWARNING(qint32 WARNINGID, const QString &WARNINGTEXT1 = QString(),
                       const QString &WARNINGTEXT2 = QString());

// The halt message ("Halt", stop icon, OK), then the end of the program with exit code 0.
[[noreturn]] void haltProgram(const QString &text);
