#pragma once
// INI settings files in the user's configuration directory.
#include <QString>

namespace Settings {
// Full path of a settings file named without a directory.
QString pathOf(const QString &file);
QString get(const QString &section, const QString &key, const QString &defaultValue,
            const QString &file);
bool has(const QString &section, const QString &key, const QString &file);
// False when the file cannot be written.
bool put(const QString &section, const QString &key, const QString &value, const QString &file);
bool remove(const QString &section, const QString &key, const QString &file);
}
