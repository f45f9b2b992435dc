// Backup copies of collection files: the rules of room, count and total on a table of
// sizes; on real files, made when asked with the photos in them, the newest five kept,
// none made of a file that has not changed or for which the disk has no room, a consistent
// copy of a file open for writing, restored beside the collection as a new file.
#include "TestSupport.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Backups.h"
#include "core/Photos.h"
#include "core/Trovel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStorageInfo>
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

// Adds an entry named `name` with a main photo of `bytes` bytes to the collection at `path`.
bool addEntryWithPhoto(const QString &path, const QString &name, int bytes)
{
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    rec.clear();
    rec.NAME = name;
    rec.NAMEKEY = name;
    file.add();
    Photo photo;
    photo.format = "jpeg";
    photo.width = 40;
    photo.height = 30;
    photo.preview = QByteArray(64, 'p');
    photo.image = QByteArray(bytes, 'i');
    Photos(file).put(file.position(), photo);
    const bool ok = Errors::code() == Errors::NoError;
    file.close();
    return ok && Errors::code() == Errors::NoError;
}

// The main photos of a collection's entries, by the entry's name.
QMap<QString, QByteArray> photosIn(const QString &path)
{
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    file.open(KeyedFile::Read | KeyedFile::DenyNone);
    QMap<qint64, QString> names;
    file.setToStart();
    for (file.next(); Errors::code() == Errors::NoError; file.next())
        names.insert(file.position(), rec.NAME);
    QMap<QString, QByteArray> found;
    for (auto at = names.cbegin(); at != names.cend(); ++at) {
        const Photo photo = Photos(file).read(at.key());
        if (!photo.isNull())
            found.insert(at.value(), photo.image);
    }
    file.close();
    return found;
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

    // The rules on sizes alone: a copy leaves room for the collection once more and 256 MiB,
    // made by removing the oldest copies but never the newest, or is not made and nothing
    // goes; the newest five stay; beyond the newest two, all together take no more than a
    // tenth of the disk. Removals for room come before the copy, the others after it.
    void plan_data()
    {
        QTest::addColumn<QList<qint64>>("kept"); // sizes, newest first
        QTest::addColumn<qint64>("copy");
        QTest::addColumn<qint64>("available");
        QTest::addColumn<qint64>("disk");
        QTest::addColumn<bool>("copies");
        QTest::addColumn<QList<int>>("removeBefore");
        QTest::addColumn<QList<int>>("removeAfter");
        const qint64 M = qint64(1) << 20, G = qint64(1) << 30, T = qint64(1) << 40;
        const QList<qint64> fiveSmall(5, 100 * M), fourLarge(4, 3 * G), fiveLarge(5, 3 * G);

        QTest::newRow("first copy, room enough") << QList<qint64>{} << 100 * M << 10 * G << T << true
                                                 << QList<int>{} << QList<int>{};
        QTest::newRow("five kept, room enough: the oldest goes after the copy")
            << fiveSmall << 100 * M << 10 * G << T << true << QList<int>{} << QList<int>{4};
        QTest::newRow("room exactly: the copy, the collection again and 256 MiB")
            << QList<qint64>{G} << G << 2 * G + 256 * M << T << true << QList<int>{} << QList<int>{};
        QTest::newRow("a byte short: the oldest goes first")
            << QList<qint64>{G, G} << G << 2 * G + 256 * M - 1 << T << true << QList<int>{1} << QList<int>{};
        QTest::newRow("room after the two oldest go")
            << QList<qint64>(5, G) << G << G << T << true << QList<int>{4, 3} << QList<int>{};
        QTest::newRow("room only once all but the newest go")
            << QList<qint64>{G, G, G} << G << 256 * M << T << true << QList<int>{2, 1} << QList<int>{};
        // Removing the newest too would make room: it stays, and so do the others.
        QTest::newRow("no room even with the newest alone: nothing goes")
            << QList<qint64>{G, G, G} << G << 256 * M - 1 << T << false << QList<int>{} << QList<int>{};
        QTest::newRow("no room and no backup yet")
            << QList<qint64>{} << G << 2 * G << T << false << QList<int>{} << QList<int>{};
        QTest::newRow("free space not known") << QList<qint64>{G} << G << qint64(-1) << T << false
                                              << QList<int>{} << QList<int>{};
        QTest::newRow("over a tenth of the disk: the oldest go after the copy")
            << fourLarge << 3 * G << 30 * G << 100 * G << true << QList<int>{} << QList<int>{3, 2};
        QTest::newRow("over a tenth of the disk: the newest two stay")
            << QList<qint64>{3 * G, 3 * G} << 3 * G << 30 * G << 16 * G << true << QList<int>{}
            << QList<int>{1};
        QTest::newRow("within a tenth of the disk: five stay")
            << fiveLarge << 3 * G << 100 * G << T << true << QList<int>{} << QList<int>{4};
        QTest::newRow("room and total together")
            << fourLarge << 3 * G << 4 * G << 64 * G << true << QList<int>{3} << QList<int>{2, 1};
    }

    void plan()
    {
        QFETCH(QList<qint64>, kept);
        QFETCH(qint64, copy);
        QFETCH(qint64, available);
        QFETCH(qint64, disk);
        QFETCH(bool, copies);
        QFETCH(QList<int>, removeBefore);
        QFETCH(QList<int>, removeAfter);
        const Backups::Plan p = Backups::plan(std::vector<qint64>(kept.cbegin(), kept.cend()), copy, available, disk);
        const auto asList = [](const std::vector<size_t> &indexes) {
            QList<int> list;
            for (size_t k : indexes)
                list << int(k);
            return list;
        };
        QCOMPARE(p.copy, copies);
        QCOMPARE(asList(p.removeBefore), removeBefore);
        QCOMPARE(asList(p.removeAfter), removeAfter);
        QCOMPARE(p.needed, 2 * copy + (qint64(256) << 20)); // what the window tells
    }

    // The copy holds the photos, which are inside the collection file.
    void copyHoldsThePhotos()
    {
        const QString collection = dir + QStringLiteral("/Photos.TRV");
        QVERIFY(makeCollection(collection, {QStringLiteral("Angel")}));
        QVERIFY(addEntryWithPhoto(collection, QStringLiteral("Bell"), 300 * 1024));
        QVERIFY(addEntryWithPhoto(collection, QStringLiteral("Candle"), 200 * 1024));
        const QMap<QString, QByteArray> photos = photosIn(collection);
        QCOMPARE(photos.keys(), (QStringList{QStringLiteral("Bell"), QStringLiteral("Candle")}));
        copyNow(collection);
        const std::vector<Backups::Backup> kept = Backups::of(collection);
        QCOMPARE(kept.size(), size_t(1));
        QVERIFY(kept.front().bytes > 500 * 1024);
        QCOMPARE(photosIn(kept.front().path), photos);
    }

    // A collection larger than the room its copy would leave (grown sparse to the free
    // space of the backups' disk, so that it takes no room itself): no copy, the newest
    // backup kept as it was, and keepCopyOf() says why with the numbers. Once the file is
    // back to its size, the next open makes a copy again.
    void noRoomNoCopy()
    {
        const QString collection = dir + QStringLiteral("/Large.TRV");
        QVERIFY(makeCollection(collection, {QStringLiteral("Angel")}));
        copyNow(collection);
        const Backups::Backup newest = Backups::of(collection).front();
        const QByteArray kept = digest(newest.path);
        QTest::qWait(5);
        QVERIFY(addEntries(collection, {QStringLiteral("Bell")}));
        const qint64 size = QFileInfo(collection).size();
        const qint64 available = QStorageInfo(Backups::folderFor(collection)).bytesAvailable();
        QVERIFY(available > 0);
        QFile file(collection);
        if (!file.resize(size + available))
            QSKIP("This filesystem takes no sparse file as large as its free space");

        moment = moment.addSecs(1);
        Clock::setFixed(moment);
        const Backups::Started started = Backups::keepCopyOf(collection);
        Backups::finishCopies();
        QCOMPARE(started.outcome, Backups::Started::NoRoom);
        QCOMPARE(started.folder, Backups::folderFor(collection));
        QCOMPARE(started.needed, 2 * (size + available) + Backups::Margin);
        QVERIFY(started.available > 0 && started.available < started.needed);
        QCOMPARE(QDir(Backups::folderFor(collection)).entryList(QDir::Files),
                 QStringList{QFileInfo(newest.path).fileName()});
        QCOMPARE(digest(newest.path), kept);

        QVERIFY(file.resize(size));
        QTest::qWait(5);
        copyNow(collection);
        const std::vector<Backups::Backup> now = Backups::of(collection);
        QCOMPARE(now.size(), size_t(2));
        QCOMPARE(namesIn(now.front().path), (QStringList{QStringLiteral("Angel"), QStringLiteral("Bell")}));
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
