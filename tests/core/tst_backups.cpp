// Backup copies of collection files on real files: made when asked, the newest five kept,
// none made of a file that has not changed, a consistent copy of a file open for writing,
// restored beside the collection as a new file.
#include "TestSupport.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Backups.h"
#include "core/Trovel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Adds entries named `names` to the collection at `path`; `create` makes it new first,
// with its header record.
bool addEntries(const QString &path, const QStringList &names, bool create = false)
{
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    if (create)
        file.create();
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    rec.clear();
    if (create)
        file.add();
    for (const QString &name : names) {
        rec.clear();
        rec.NAME = name;
        rec.NAMEKEY = name;
        file.add();
    }
    const bool ok = Errors::code() == Errors::NoError;
    file.close();
    return ok && Errors::code() == Errors::NoError;
}

bool makeCollection(const QString &path, const QStringList &names) { return addEntries(path, names, true); }

// The names of a collection's records after the header, read through the store.
QStringList namesIn(const QString &path)
{
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    file.open(KeyedFile::Read | KeyedFile::DenyNone);
    QStringList names;
    if (Errors::code() != Errors::NoError)
        return {QStringLiteral("cannot open: ") + Errors::text()};
    file.setToStart();
    file.next(); // the header record
    for (file.next(); Errors::code() == Errors::NoError; file.next())
        names << rec.NAME;
    file.close();
    return names;
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1)
                                       : QByteArray();
}

} // namespace

class TestBackups : public QObject {
    Q_OBJECT

    QString dir;
    int serial = 0;
    QDateTime moment{QDate(2026, 12, 21), QTime(3, 25, 10)};

    // Makes a copy at the next second and waits for it.
    void copyNow(const QString &collection)
    {
        moment = moment.addSecs(1);
        Clock::setFixed(moment);
        Backups::keepCopyOf(collection);
        Backups::finishCopies();
    }

private slots:
    void initTestCase() { TestSupport::isolate(); }

    void init()
    {
        dir = TestSupport::tempPath(QStringLiteral("backups%1").arg(++serial));
        QDir().mkpath(dir);
    }

    void cleanup()
    {
        Backups::finishCopies();
        Clock::setFixed(QDateTime());
    }

    // Each change and open makes a copy holding the file as it then was; the newest five
    // stay, newest first, named by the time they were made.
    void keepsTheNewestFive()
    {
        const QString collection = dir + QStringLiteral("/Keepsels.TRV");
        QVERIFY(makeCollection(collection, {QStringLiteral("Angel")}));
        QStringList names{QStringLiteral("Angel")};
        for (int k = 1; k <= 7; ++k) {
            copyNow(collection);
            names << QStringLiteral("Entry %1").arg(k);
            QVERIFY(addEntries(collection, {names.last()}));
            QTest::qWait(5); // the file's time moves on
        }
        const std::vector<Backups::Backup> kept = Backups::of(collection);
        QCOMPARE(int(kept.size()), Backups::Kept);
        // Nothing else is left in the folder: no older copy, no file beside a copy.
        QStringList files;
        for (const Backups::Backup &b : kept)
            files << QFileInfo(b.path).fileName();
        std::sort(files.begin(), files.end());
        QCOMPARE(QDir(Backups::folderFor(collection)).entryList(QDir::Files, QDir::Name), files);
        for (int i = 0; i < Backups::Kept; ++i) {
            // The newest was made before the seventh entry was added.
            const int entries = 7 - i;
            QCOMPARE(kept[size_t(i)].taken, moment.addSecs(-i));
            QCOMPARE(QFileInfo(kept[size_t(i)].path).fileName(),
                     QStringLiteral("Keepsels ") + moment.addSecs(-i).toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"))
                         + QStringLiteral(".TRV"));
            QCOMPARE(namesIn(kept[size_t(i)].path), names.mid(0, entries));
            QVERIFY(kept[size_t(i)].bytes > 0);
        }
        QVERIFY(Backups::folderFor(collection).startsWith(
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    }

    // A file that has not changed since its newest copy is not copied again.
    void unchangedFileIsNotCopiedAgain()
    {
        const QString collection = dir + QStringLiteral("/Same.TRV");
        QVERIFY(makeCollection(collection, {QStringLiteral("Angel")}));
        copyNow(collection);
        copyNow(collection);
        QCOMPARE(Backups::of(collection).size(), size_t(1));
        // Nor while it is held open, as the window holds it when it opens it again.
        {
            TrovelRecord rec;
            KeyedFile holder(trovelDeclaration(), rec);
            holder.setName(collection);
            holder.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
            QCOMPARE(Errors::code(), 0);
            QTest::qWait(5);
            copyNow(collection);
        }
        QCOMPARE(Backups::of(collection).size(), size_t(1));
        QTest::qWait(5);
        QVERIFY(addEntries(collection, {QStringLiteral("Bell")}));
        copyNow(collection);
        QCOMPARE(Backups::of(collection).size(), size_t(2));
    }

    // The copy of a file held open for writing holds every committed entry, also those
    // still in the write-ahead log, and the holder goes on writing meanwhile.
    void copyOfAFileOpenForWriting()
    {
        const QString collection = dir + QStringLiteral("/Open.TRV");
        QVERIFY(makeCollection(collection, {QStringLiteral("Angel")}));
        TrovelRecord rec;
        KeyedFile holder(trovelDeclaration(), rec);
        holder.setName(collection);
        holder.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        rec.clear();
        rec.NAME = QStringLiteral("Bell");
        holder.add();
        QCOMPARE(Errors::code(), 0);
        QVERIFY(QFileInfo::exists(collection + QStringLiteral("-wal")));
        copyNow(collection);
        rec.NAME = QStringLiteral("Candle");
        holder.add();
        QCOMPARE(Errors::code(), 0);
        holder.close();
        const std::vector<Backups::Backup> kept = Backups::of(collection);
        QCOMPARE(kept.size(), size_t(1));
        QCOMPARE(namesIn(kept.front().path), (QStringList{QStringLiteral("Angel"), QStringLiteral("Bell")}));
    }

    // Collections of one name in two folders keep their copies apart.
    void sameNameInTwoFolders()
    {
        QDir().mkpath(dir + QStringLiteral("/a"));
        QDir().mkpath(dir + QStringLiteral("/b"));
        const QString first = dir + QStringLiteral("/a/Keepsels.TRV");
        const QString second = dir + QStringLiteral("/b/Keepsels.TRV");
        QVERIFY(makeCollection(first, {QStringLiteral("Angel")}));
        QVERIFY(makeCollection(second, {QStringLiteral("Bell")}));
        copyNow(first);
        copyNow(second);
        QVERIFY(Backups::folderFor(first) != Backups::folderFor(second));
        QCOMPARE(namesIn(Backups::of(first).front().path), QStringList{QStringLiteral("Angel")});
        QCOMPARE(namesIn(Backups::of(second).front().path), QStringList{QStringLiteral("Bell")});
    }

    // A restored copy is a new file beside the collection, which stays as it is; a second
    // restore of the same copy gets a name of its own.
    void restoredBesideTheCollection()
    {
        const QString collection = dir + QStringLiteral("/Keepsels.TRV");
        QVERIFY(makeCollection(collection, {QStringLiteral("Angel")}));
        copyNow(collection);
        QTest::qWait(5);
        QVERIFY(addEntries(collection, {QStringLiteral("Bell")}));
        const QByteArray before = digest(collection);
        const Backups::Backup backup = Backups::of(collection).front();

        const QString restored = Backups::restoreBeside(backup, collection);
        QCOMPARE(restored, dir + QStringLiteral("/Keepsels (backup 2026-12-21 03.25).TRV"));
        QCOMPARE(namesIn(restored), QStringList{QStringLiteral("Angel")});
        const QString again = Backups::restoreBeside(backup, collection);
        QCOMPARE(again, dir + QStringLiteral("/Keepsels (backup 2026-12-21 03.25) 2.TRV"));
        QCOMPARE(digest(collection), before);
        QCOMPARE(namesIn(collection), (QStringList{QStringLiteral("Angel"), QStringLiteral("Bell")}));
    }

    // Bad cases: a backup gone before it is restored, a data folder that cannot be made.
    void failuresLoseNothing()
    {
        const QString collection = dir + QStringLiteral("/Keepsels.TRV");
        QVERIFY(makeCollection(collection, {QStringLiteral("Angel")}));
        copyNow(collection);
        const Backups::Backup backup = Backups::of(collection).front();
        QVERIFY(QFile::remove(backup.path));
        QCOMPARE(Backups::restoreBeside(backup, collection), QString());
        QVERIFY(Errors::code() != Errors::NoError);
        QCOMPARE(QDir(dir).entryList({QStringLiteral("*.TRV")}, QDir::Files), QStringList{QStringLiteral("Keepsels.TRV")});

        // The folder of this collection's backups is taken by a file: no copy, no harm.
        const QString other = dir + QStringLiteral("/Other.TRV");
        QVERIFY(makeCollection(other, {QStringLiteral("Bell")}));
        const QString folder = Backups::folderFor(other);
        QDir().mkpath(QFileInfo(folder).path());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QByteArray before = digest(other);
        copyNow(other);
        QVERIFY(Backups::of(other).empty());
        QCOMPARE(digest(other), before);
    }
};

QTEST_MAIN(TestBackups)
#include "tst_backups.moc"
