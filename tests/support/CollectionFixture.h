#pragma once
// Collection files for the tests, written and read with the real store: a file as Create
// a New File makes it with the entries given, its records read back beside the program,
// and changes made from beside the program, as another SQLite client could make them.
#include "core/Errors.h"
#include "core/Text.h"
#include "core/Trovel.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QVector>

#include <sqlite3.h>

#include <initializer_list>
#include <utility>

namespace CollectionFixture {

// Text lists written as string literals.
inline QStringList L(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

// An entry of a collection file: the fields its tests set, the others left blank.
struct Entry {
    Entry(QString name = QString(), QString category = QString(), QString series = QString(),
          quint8 deleted = 0, QString value = QString(), QString seriesNumber = QString())
        : name(std::move(name)), category(std::move(category)), series(std::move(series)),
          deleted(deleted), value(std::move(value)), seriesNumber(std::move(seriesNumber))
    {
    }
    QString name;
    QString category;
    QString series;
    quint8 deleted = 0;
    QString value;
    QString seriesNumber;
};

// "Name|Series|Category|Series number" rows as entries.
inline QVector<Entry> entriesOf(const QStringList &rows)
{
    QVector<Entry> out;
    for (const QString &row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        Entry e;
        e.name = parts.value(0);
        e.series = parts.value(1);
        e.category = parts.value(2);
        e.seriesNumber = parts.value(3);
        out << e;
    }
    return out;
}

// The display keys as a collection file holds them for an entry saved by the program.
inline QString nameKeyOf(const QString &name, const QString &series)
{
    return series.isEmpty() ? name : name + QStringLiteral(" (") + series + QLatin1Char(')');
}

inline QString seriesKeyOf(const QString &name, const QString &series)
{
    return series + QStringLiteral(" (") + name + QLatin1Char(')');
}

// Runs SQL on the file through a connection of its own.
inline bool execSql(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    registerKeyCollations(db);
    char *message = nullptr;
    ok = ok && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK;
    if (message) {
        qWarning("%s", message);
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return ok;
}

// The number the first row of a query gives, read through a connection of its own; -1 when
// it gives none.
inline qint64 rawNumber(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    qint64 n = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return n;
}

// Makes the file refuse every new record, or every rewrite, until allowed again: a disk
// that is full, as far as the program can tell.
inline bool refuseAdds(const QString &path)
{
    return execSql(path, QStringLiteral("CREATE TRIGGER refuse_add BEFORE INSERT ON TROVEL "
                                        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
}

inline bool refuseRewrites(const QString &path)
{
    return execSql(path, QStringLiteral("CREATE TRIGGER refuse_put BEFORE UPDATE ON TROVEL "
                                        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
}

inline bool allowWrites(const QString &path)
{
    return execSql(path, QStringLiteral("DROP TRIGGER IF EXISTS refuse_add; DROP TRIGGER IF EXISTS refuse_put"));
}

// A collection file as Create a New File makes it, header record first, then the
// entries. `firstPosition` > 0 makes the entries' positions start there.
inline bool makeCollection(const QString &path, const QVector<Entry> &entries = {}, qint64 firstPosition = 0)
{
    TrovelRecord rec;
    {
        KeyedFile file(trovelDeclaration(), rec);
        file.setName(path);
        file.create();
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        if (Errors::code() != 0)
            return false;
        rec.clear();
        rec.CREATEDDATE = 80000;
        rec.CREATEDTIME = 100;
        rec.changedFromCreated();
        file.add();
        file.close();
    }
    if (firstPosition > 0
        && !execSql(path, QStringLiteral("UPDATE sqlite_sequence SET seq = %1 WHERE name = 'TROVEL'")
                              .arg(firstPosition - 1)))
        return false;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    for (const Entry &e : entries) {
        rec.clear();
        rec.NAME = e.name;
        rec.CATEGORY = e.category;
        rec.SERIES = e.series;
        rec.SERIESNUM = e.seriesNumber;
        rec.VALUE = e.value;
        rec.NAMEKEY = nameKeyOf(e.name, e.series);
        rec.SERIESKEY = seriesKeyOf(e.name, e.series);
        rec.DELETED = e.deleted;
        rec.CREATEDDATE = 80001;
        rec.CREATEDTIME = 200;
        rec.changedFromCreated();
        file.add();
        if (Errors::code() != 0)
            return false;
    }
    file.close();
    return Errors::code() == 0;
}

struct Stored {
    qint64 position = 0;
    TrovelRecord record;
};

// Every record of the file in record order, read beside the program that holds it;
// `ok` tells whether the file opened.
inline QVector<Stored> readAll(const QString &path, bool *ok = nullptr)
{
    QVector<Stored> out;
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    file.open(KeyedFile::Read | KeyedFile::DenyNone);
    if (ok)
        *ok = Errors::code() == 0;
    if (Errors::code() != 0)
        return out;
    file.setToStart();
    for (;;) {
        file.next();
        if (Errors::code() != 0)
            break;
        out.push_back(Stored{file.position(), rec});
    }
    file.close();
    return out;
}

// "Name" for a live record, "Name [deleted]" for one marked deleted; the header first.
inline QStringList namesIn(const QString &path)
{
    QStringList names;
    for (const Stored &s : readAll(path))
        names << s.record.NAME + (s.record.DELETED ? QStringLiteral(" [deleted]") : QString());
    return names;
}

inline Stored recordAt(const QString &path, qint64 position)
{
    for (const Stored &s : readAll(path))
        if (s.position == position)
            return s;
    return Stored{};
}

// Lets queued dispatches and posted events run.
inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace CollectionFixture
