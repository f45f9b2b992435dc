/*
 * Keeps single text values in INI files under the user's configuration directory, each found by
 * file, section and key. Every call opens its own QSettings on the path from pathOf, so no state
 * is held between calls. Section and key are joined by a slash, which QSettings reads as group and
 * key.
 */
#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace Settings {

QString pathOf(const QString &file)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(dir).filePath(file);
}

QString get(const QString &section, const QString &key, const QString &defaultValue,
            const QString &file)
{
    QSettings ini(pathOf(file), QSettings::IniFormat);
    return ini.value(section + QLatin1Char('/') + key, defaultValue).toString();
}

bool has(const QString &section, const QString &key, const QString &file)
{
    QSettings ini(pathOf(file), QSettings::IniFormat);
    return ini.contains(section + QLatin1Char('/') + key);
}

bool put(const QString &section, const QString &key, const QString &value, const QString &file)
{
    const QString path = pathOf(file);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(section + QLatin1Char('/') + key, value);
    // sync writes the change out now, so that status can tell of a failed write.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

bool remove(const QString &section, const QString &key, const QString &file)
{
    const QString path = pathOf(file);
    // A missing file or key counts as already removed: the answer is true and nothing is written.
    if (!QFileInfo::exists(path))
        return true;
    QSettings ini(path, QSettings::IniFormat);
    if (!ini.contains(section + QLatin1Char('/') + key))
        return true;
    ini.remove(section + QLatin1Char('/') + key);
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace Settings
