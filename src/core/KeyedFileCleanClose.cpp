// What the keyed file store keeps of a file it closed cleanly (the file as it left it and
// when it last checked it in full), so that the next open of the same, unchanged file
// needs no full check before its writes.
#include "KeyedFileImpl.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KeyedStore
{

namespace
{

// The record beside the program's other data (the backups' folder), one group per file.
QString recordPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/closed-cleanly.ini");
}

// Files recalled at most: the ones closed longest ago are forgotten first.
constexpr int RecalledFiles = 200;

// The group of a file: its full path hashed (a path holds the separators of groups).
QString groupOf(const QString &canonicalPath)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(canonicalPath.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString canonical(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
}

} // namespace

QByteArray fingerprintOf(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    struct stat st {
    };
    QByteArray first(PageSize, '\0');
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do
            got = ::pread(fd, first.data(), size_t(first.size()), 0);
        while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    if (got < 0)
        return QByteArray();
    first.truncate(int(got));
    // The change time cannot be set back by a program: a write with the modification time
    // put back afterwards still changes it.
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) +
           ':' + QByteArray::number(qint64(st.st_size)) + ':' +
           QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ':' +
           QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' +
           QByteArray::number(qint64(st.st_ctim.tv_nsec)) + ':' +
           QCryptographicHash::hash(first, QCryptographicHash::Sha256).toHex();
}

CleanClose recallCleanClose(const QString &path)
{
    CleanClose kept;
    const QString file = recordPath();
    if (!QFileInfo::exists(file))
        return kept;
    const QString full = canonical(path);
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(groupOf(full));
    // A group of another file's (a hash that happens to be alike) is none of this one's.
    if (ini.value(QStringLiteral("file")).toString() == full) {
        kept.fingerprint = ini.value(QStringLiteral("fingerprint")).toByteArray();
        kept.checkedInFull = ini.value(QStringLiteral("checkedInFull")).toLongLong();
        kept.opensSinceCheck = ini.value(QStringLiteral("opensSinceCheck")).toInt();
    }
    return kept;
}

void keepCleanClose(const QString &path, const CleanClose &state)
{
    const QString file = recordPath();
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QString full = canonical(path);
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(groupOf(full));
    ini.setValue(QStringLiteral("file"), full);
    ini.setValue(QStringLiteral("fingerprint"), state.fingerprint);
    ini.setValue(QStringLiteral("checkedInFull"), state.checkedInFull);
    ini.setValue(QStringLiteral("opensSinceCheck"), state.opensSinceCheck);
    ini.setValue(QStringLiteral("closed"), QDateTime::currentSecsSinceEpoch());
    ini.endGroup();
    QStringList groups = ini.childGroups();
    if (groups.size() > RecalledFiles) {
        auto closedAt = [&ini](const QString &g) {
            return ini.value(g + QStringLiteral("/closed")).toLongLong();
        };
        std::sort(groups.begin(), groups.end(),
                  [&](const QString &a, const QString &b) { return closedAt(a) < closedAt(b); });
        for (int i = 0; i < groups.size() - RecalledFiles; ++i)
            ini.remove(groups.at(i));
    }
    ini.sync();
}

void forgetCleanClose(const QString &path)
{
    const QString file = recordPath();
    if (!QFileInfo::exists(file))
        return;
    const QString full = canonical(path);
    QSettings ini(file, QSettings::IniFormat);
    const QString group = groupOf(full);
    if (ini.value(group + QStringLiteral("/file")).toString() != full)
        return;
    ini.remove(group);
    ini.sync();
}

} // namespace KeyedStore

using namespace KeyedStore;

bool KeyedFile::Impl::closedCleanly(const QString &path)
{
    recalled = CleanClose();
    // A log beside the file holds changes that no clean close copied into it.
    if (QFileInfo(path + QStringLiteral("-wal")).size() > 0)
        return false;
    const CleanClose kept = recallCleanClose(path);
    if (kept.fingerprint.isEmpty() || fingerprintOf(path) != kept.fingerprint)
        return false;
    recalled = kept;
    return true;
}

void KeyedFile::Impl::keepCleanCloseOf(const QString &path, bool clean)
{
    // Taken while no other process can open the file, so that the fingerprint is of the
    // file as this close left it.
    if (!clean || !lock.attached() || !lock.lockMutex()) {
        forgetCleanClose(path);
        return;
    }
    // Another opener may still change it, and a log left beside it (another reader
    // holds the file) is not in the file yet.
    const bool alone =
        !lock.heldByOthers(OpenByte) && QFileInfo(path + QStringLiteral("-wal")).size() == 0;
    const QByteArray fingerprint = alone ? fingerprintOf(path) : QByteArray();
    lock.unlockMutex();
    if (fingerprint.isEmpty()) {
        forgetCleanClose(path);
        return;
    }
    CleanClose state;
    state.fingerprint = fingerprint;
    const qint64 ended = checkEnded;
    state.checkedInFull = ended != 0 ? ended : recalled.checkedInFull;
    state.opensSinceCheck = ended != 0 ? 0 : recalled.opensSinceCheck + 1;
    keepCleanClose(path, state);
}
