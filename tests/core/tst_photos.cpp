// The photos of a collection's records, on real collection files: kept in the file beside
// the records, shared between the versions of an entry, dropped with the records purged,
// refused when the photo tables are not ours, and what the version of the store before
// photos does with a file that holds them.
#include "CollectionFixture.h"
#include "TestSupport.h"

#include "core/Errors.h"
#include "core/Photos.h"
#include "core/Trovel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <sqlite3.h>

namespace {

QString freshPath(const QString &stem)
{
    static int counter = 0;
    return TestSupport::tempPath(QStringLiteral("%1-%2.TRV").arg(stem).arg(++counter));
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// The file and everything beside it, to show that an open changed nothing.
QStringList folderListing(const QString &path)
{
    return QFileInfo(path).dir().entryList(QDir::Files, QDir::Name);
}

using CollectionFixture::rawNumber;

bool rawExec(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

qint64 storedImages(const QString &path) { return rawNumber(path, "SELECT count(*) FROM PHOTO"); }

Photo photoOf(char fill, int bytes, const QByteArray &format = "jpeg")
{
    Photo p;
    p.format = format;
    p.width = 40;
    p.height = 30;
    p.preview = QByteArray(64, char(fill + 1));
    p.image = QByteArray(bytes, fill);
    return p;
}

// A collection file open for writing: the header record and `entries` named records.
struct Collection {
    TrovelRecord rec;
    KeyedFile file{trovelDeclaration(), rec};
    QVector<qint64> positions; // of the named records

    explicit Collection(const QString &path, int entries = 0)
    {
        file.setName(path);
        if (!QFileInfo::exists(path)) {
            file.create();
            file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
            rec.clear();
            file.add();
            for (int i = 0; i < entries; ++i)
                add(QStringLiteral("Entry %1").arg(i + 1));
        } else {
            file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        }
    }
    qint64 add(const QString &name)
    {
        rec.clear();
        rec.NAME = name;
        rec.NAMEKEY = name;
        file.add();
        positions << file.position();
        return file.position();
    }
    void remove(qint64 position)
    {
        file.get(position);
        file.deleteRecord();
    }
};

} // namespace

class TestPhotos : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }

    // A file made before photos is read, asked and tidied without a byte changing; the
    // tables come with the first photo.
    void fileWithoutPhotosStaysAsItWas()
    {
        const QString path = freshPath(QStringLiteral("plain"));
        { Collection c(path, 2); }
        const QByteArray before = digest(path);
        {
            Collection c(path);
            QCOMPARE(Errors::code(), 0);
            Photos photos(c.file);
            QVERIFY(photos.read(2).isNull());
            QCOMPARE(Errors::code(), 0);
            QVERIFY(photos.readPreview(2).isEmpty());
            QVERIFY(photos.positions().isEmpty());
            QVERIFY(photos.slotsOf(2).isEmpty());
            photos.remove(2);
            QCOMPARE(Errors::code(), 0);
            photos.follow(2, 3);
            photos.removeAll(2);
            QCOMPARE(Errors::code(), 0);
        }
        QCOMPARE(digest(path), before);
        QCOMPARE(rawNumber(path, "SELECT count(*) FROM sqlite_schema WHERE name IN ('PHOTO', 'ENTRYPHOTO')"), 0);

        Collection c(path);
        Photos(c.file).put(2, photoOf('a', 1000));
        QCOMPARE(Errors::code(), 0);
        QCOMPARE(rawNumber(path, "SELECT count(*) FROM sqlite_schema WHERE name IN ('PHOTO', 'ENTRYPHOTO')"), 2);
    }

    // Put, read back after a reopen, replace and remove; a replaced image leaves the file.
    void putReadReplaceRemove()
    {
        const QString path = freshPath(QStringLiteral("round"));
        {
            Collection c(path, 2);
            Photos(c.file).put(c.positions[0], photoOf('a', 5000, "png"));
            QCOMPARE(Errors::code(), 0);
        }
        Collection c(path);
        QCOMPARE(Errors::code(), 0);
        Photos photos(c.file);
        const qint64 first = 2, second = 3;
        const Photo read = photos.read(first);
        QCOMPARE(read.format, QByteArray("png"));
        QCOMPARE(read.width, 40);
        QCOMPARE(read.height, 30);
        QCOMPARE(read.image, photoOf('a', 5000).image);
        QCOMPARE(read.preview, photoOf('a', 5000).preview);
        QCOMPARE(photos.readPreview(first), read.preview);
        QVERIFY(photos.read(second).isNull());
        QCOMPARE(photos.slotsOf(first), QVector<int>{0});
        QCOMPARE(photos.positions(), QVector<qint64>{first});

        photos.put(first, photoOf('b', 3000));
        QCOMPARE(photos.read(first).image, photoOf('b', 3000).image);
        QCOMPARE(storedImages(path), 1);

        photos.put(first, photoOf('c', 100), 1);
        QCOMPARE(photos.slotsOf(first), (QVector<int>{0, 1}));
        photos.remove(first);
        QCOMPARE(Errors::code(), 0);
        QVERIFY(photos.read(first).isNull());
        QCOMPARE(photos.read(first, 1).image, photoOf('c', 100).image);
        photos.removeAll(first);
        QVERIFY(photos.positions().isEmpty());
        QCOMPARE(storedImages(path), 0);
    }

    // What a photo cannot be put on: a record not in the file (nothing made), a file open
    // only for reading.
    void refusedPuts()
    {
        const QString path = freshPath(QStringLiteral("refused"));
        {
            Collection c(path, 1);
            Photos(c.file).put(99, photoOf('a', 10));
            QCOMPARE(Errors::code(), int(Errors::RecordNotFound));
        }
        QCOMPARE(rawNumber(path, "SELECT count(*) FROM sqlite_schema WHERE name IN ('PHOTO', 'ENTRYPHOTO')"), 0);

        TrovelRecord rec;
        KeyedFile reader(trovelDeclaration(), rec);
        reader.setName(path);
        reader.open(KeyedFile::Read | KeyedFile::DenyNone);
        QCOMPARE(Errors::code(), 0);
        Photos(reader).put(2, photoOf('a', 10));
        QCOMPARE(Errors::code(), int(Errors::AccessDenied));
        QVERIFY(Photos(reader).read(2).isNull());
    }

    // Inside the store's transaction a photo is part of it: a rollback takes it back, the
    // tables it made included.
    void photoFollowsTheTransaction()
    {
        const QString path = freshPath(QStringLiteral("txn"));
        Collection c(path, 1);
        c.file.begin(1);
        Photos(c.file).put(2, photoOf('a', 10));
        QCOMPARE(Errors::code(), 0);
        QVERIFY(!Photos(c.file).read(2).isNull());
        c.file.rollback();
        QVERIFY(Photos(c.file).read(2).isNull());
        QCOMPARE(rawNumber(path, "SELECT count(*) FROM sqlite_schema WHERE name IN ('PHOTO', 'ENTRYPHOTO')"), 0);

        c.file.begin(1);
        Photos(c.file).put(2, photoOf('b', 10));
        c.file.commit();
        QCOMPARE(Photos(c.file).read(2).image, photoOf('b', 10).image);
    }

    // A new version of an entry shows the old one's photos without a second copy; each
    // version's own changes stay its own, and the image goes with the last record naming it.
    void versionsShareImages()
    {
        const QString path = freshPath(QStringLiteral("share"));
        Collection c(path, 1);
        Photos photos(c.file);
        const qint64 old = c.positions[0];
        photos.put(old, photoOf('a', 20000));
        photos.put(old, photoOf('s', 50), 1);
        const qint64 fresh = c.add(QStringLiteral("New version"));
        photos.follow(old, fresh);
        QCOMPARE(Errors::code(), 0);
        QCOMPARE(photos.read(fresh).image, photoOf('a', 20000).image);
        QCOMPARE(photos.slotsOf(fresh), (QVector<int>{0, 1}));
        QCOMPARE(storedImages(path), 2);

        // Following replaces what the record showed before.
        const qint64 other = c.add(QStringLiteral("Other"));
        photos.put(other, photoOf('o', 10));
        photos.follow(old, other);
        QCOMPARE(photos.read(other).image, photoOf('a', 20000).image);
        QCOMPARE(storedImages(path), 2);

        photos.put(fresh, photoOf('b', 10));
        QCOMPARE(photos.read(old).image, photoOf('a', 20000).image);
        photos.removeAll(old);
        QCOMPARE(photos.read(other).image, photoOf('a', 20000).image);
        photos.removeAll(other);
        QCOMPARE(photos.read(fresh).image, photoOf('b', 10).image);
        QCOMPARE(photos.read(fresh, 1).image, photoOf('s', 50).image);
        QCOMPARE(storedImages(path), 2);
    }

    // The photos of records removed from the file go with them, images still named by
    // another record stay, and the space is used again: adding and dropping photos does not
    // grow the file.
    void photosGoWithTheirRecords()
    {
        const QString path = freshPath(QStringLiteral("orphans"));
        Collection c(path, 3);
        Photos photos(c.file);
        for (qint64 p : c.positions)
            photos.put(p, photoOf(char('a' + p), 200000));
        photos.follow(c.positions[0], c.positions[1]); // the second shares the first's
        for (qint64 p : {c.positions[0], c.positions[2]}) {
            c.remove(p);
            photos.removeAll(p);
            QCOMPARE(Errors::code(), 0);
        }
        QCOMPARE(photos.positions(), QVector<qint64>{c.positions[1]});
        QCOMPARE(photos.read(c.positions[1]).image, photoOf(char('a' + c.positions[0]), 200000).image);
        QCOMPARE(storedImages(path), 1);

        c.file.close();
        c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        const qint64 size = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
        for (int round = 0; round < 5; ++round) {
            const qint64 p = c.add(QStringLiteral("Round %1").arg(round));
            photos.put(p, photoOf('r', 200000));
            c.remove(p);
            photos.removeAll(p);
        }
        c.file.close();
        c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        const qint64 after = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
        QVERIFY2(after < size + 2 * 200000, qPrintable(QStringLiteral("%1 -> %2 bytes").arg(size).arg(after)));
    }

    // A copy of the file takes the photos along.
    void copyTakesPhotos()
    {
        const QString path = freshPath(QStringLiteral("copied"));
        const QString target = freshPath(QStringLiteral("copy"));
        {
            Collection c(path, 1);
            Photos(c.file).put(2, photoOf('a', 70000));
            c.file.copy(target);
            QCOMPARE(Errors::code(), 0);
        }
        Collection copy(target);
        QCOMPARE(Errors::code(), 0);
        QCOMPARE(Photos(copy.file).read(2).image, photoOf('a', 70000).image);
    }

    // A file rebuilt from its records (the repair of damaged keys) keeps its photos, the
    // images still shared.
    void rebuildKeepsPhotos()
    {
        const QString path = freshPath(QStringLiteral("rebuilt"));
        {
            Collection c(path, 2);
            Photos photos(c.file);
            photos.put(2, photoOf('a', 100000));
            photos.follow(2, 3);
            photos.put(3, photoOf('b', 10), 1);
        }
        QVERIFY(rawExec(path, QStringLiteral("DROP INDEX NAMEKEYKEY")));
        TrovelRecord rec;
        KeyedFile file(trovelDeclaration(), rec);
        file.setName(path);
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(Errors::code(), int(Errors::KeysMustBeRebuilt));
        file.buildKeys();
        QCOMPARE(Errors::code(), 0);
        QCOMPARE(file.rebuildReport().kept, qint64(3));
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(Errors::code(), 0);
        Photos photos(file);
        QCOMPARE(photos.read(2).image, photoOf('a', 100000).image);
        QCOMPARE(photos.read(3).image, photoOf('a', 100000).image);
        QCOMPARE(photos.read(3, 1).image, photoOf('b', 10).image);
        file.close();
        QCOMPARE(storedImages(path), 2);
    }

    // Photo tables that are not exactly ours make the file one that is not a collection
    // (47), and the open leaves it as it was.
    void foreignPhotoTablesRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("image table with another column")
            << QStringLiteral("DROP TABLE PHOTO; CREATE TABLE PHOTO (ID INTEGER PRIMARY KEY, FORMAT TEXT NOT NULL, "
                              "WIDTH INTEGER NOT NULL, HEIGHT INTEGER NOT NULL, PREVIEW BLOB NOT NULL, IMAGE BLOB NOT "
                              "NULL, NOTE TEXT)");
        QTest::newRow("index on the links") << QStringLiteral("CREATE INDEX BYPHOTO ON ENTRYPHOTO (PHOTO)");
        QTest::newRow("trigger on the images")
            << QStringLiteral("CREATE TRIGGER T AFTER INSERT ON PHOTO BEGIN DELETE FROM TROVEL; END");
        QTest::newRow("link table alone") << QStringLiteral("DROP TABLE PHOTO; CREATE TABLE PHOTOS (ID INTEGER)");
    }
    void foreignPhotoTablesRefused()
    {
        QFETCH(QString, sql);
        const QString path = freshPath(QStringLiteral("foreign"));
        {
            Collection c(path, 1);
            Photos(c.file).put(2, photoOf('a', 10));
        }
        QVERIFY(rawExec(path, sql));
        const QByteArray before = digest(path);
        const QStringList listing = folderListing(path);
        TrovelRecord rec;
        KeyedFile file(trovelDeclaration(), rec);
        file.setName(path);
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(Errors::code(), int(Errors::InvalidRecordDeclaration));
        QCOMPARE(digest(path), before);
        QCOMPARE(folderListing(path), listing);
    }

    // The store of the version before photos, built from the project's history, opens a file
    // with photos that today's store made: it refuses it as not a collection (47) and leaves
    // the file and the folder as they were; today's store still opens it with its photos.
    void previousVersionRefusesPhotoFile()
    {
#ifndef PREVIOUS_STORE_OPEN
        QSKIP("the build found no history of the version before photos to build its store from");
#else
        const QString path = freshPath(QStringLiteral("previous"));
        {
            Collection c(path, 2);
            Photos(c.file).put(2, photoOf('a', 300000));
            QCOMPARE(Errors::code(), 0);
        }
        const QByteArray before = digest(path);
        const QStringList listing = folderListing(path);
        QProcess previous;
        previous.start(QStringLiteral(PREVIOUS_STORE_OPEN), {path});
        QVERIFY(previous.waitForFinished(60000));
        QCOMPARE(previous.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(previous.readAllStandardOutput()).trimmed(), QStringLiteral("47"));
        QCOMPARE(digest(path), before);
        QCOMPARE(folderListing(path), listing);

        Collection c(path);
        QCOMPARE(Errors::code(), 0);
        QCOMPARE(Photos(c.file).read(2).image, photoOf('a', 300000).image);

        // And a file without photos it opens as before, so the refusal is the photos'.
        const QString plain = freshPath(QStringLiteral("previous-plain"));
        { Collection p(plain, 1); }
        QProcess again;
        again.start(QStringLiteral(PREVIOUS_STORE_OPEN), {plain});
        QVERIFY(again.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(again.readAllStandardOutput()).trimmed(), QStringLiteral("0"));
#endif
    }
};

QTEST_GUILESS_MAIN(TestPhotos)
#include "tst_photos.moc"
