// The photos of entries in the catalogue window, on real collection files: they stay
// with the entry through Save, Copy, Delete and the undo of each, and go with the records
// that the open purges.
#include "EntryFixture.h"

#include "core/Clock.h"
#include "core/Photos.h"
#include "windows/DetailWindows.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using EntryFixture::Entry;
using EntryFixture::L;
using EntryFixture::Stored;
using C = CatalogueWindow::Ctl;

namespace {

Photo photoOf(char fill, int bytes = 4000)
{
    Photo p;
    p.format = "jpeg";
    p.width = 30;
    p.height = 20;
    p.preview = QByteArray(32, fill);
    p.image = QByteArray(bytes, fill);
    return p;
}

// The main photo of a record, read beside the window that holds the file.
QByteArray imageAt(const QString &path, qint64 position)
{
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    file.open(0x40);
    const QByteArray image = Photos(file).read(position).image;
    file.close();
    return image;
}

qint64 storedImages(const QString &path)
{
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    file.open(0x40);
    QSet<QByteArray> images;
    Photos photos(file);
    for (qint64 p : photos.positions())
        images.insert(photos.read(p).image);
    file.close();
    return images.size();
}

} // namespace

class TestEntryPhotos : public QObject {
    Q_OBJECT

    ScriptedDialogs *dialogs = nullptr;
    std::unique_ptr<CatalogueWindow> window;
    QString dir;
    int serial = 0;

    QString path() const { return dir + QStringLiteral("/collection.TRV"); }

    // A file holding `names`, the first two with a photo each ('a', 'b'), and the window
    // open on it.
    void openOn(const QStringList &names)
    {
        QVector<Entry> entries;
        for (const QString &name : names) {
            Entry e;
            e.name = name;
            entries << e;
        }
        QVERIFY(EntryFixture::makeCollection(path(), entries));
        {
            TrovelRecord rec;
            KeyedFile file(trovelDeclaration(), rec);
            file.setName(path());
            file.open(0x22);
            Photos(file).put(positionOf(names.at(0)), photoOf('a'));
            Photos(file).put(positionOf(names.at(1)), photoOf('b'));
            QCOMPARE(Errors::code(), 0);
        }
        window = EntryFixture::openWindow(path());
        QVERIFY(window->fileIsOpen());
    }

    qint64 positionOf(const QString &name) const
    {
        for (const Stored &s : EntryFixture::readAll(path()))
            if (s.record.NAME == name && !s.record.DELETED)
                return s.position;
        return 0;
    }

    void choose(const QString &rowText)
    {
        const int row = EntryFixture::rowShowing(*window, rowText);
        QVERIFY2(row > 0, qPrintable(rowText));
        EntryFixture::clickRow(*window, row);
    }

private slots:
    void initTestCase()
    {
        TestSupport::isolate();
        setSplashEnabled(false);
    }

    void init()
    {
        dialogs = &TestSupport::scriptDialogs();
        dir = TestSupport::tempPath(QStringLiteral("entryphotos%1").arg(++serial));
        QDir().mkpath(dir);
    }

    void cleanup() { EntryFixture::finish(window); }

    // A save writes a new version that shows the photo, sharing its image; the undo of the
    // save shows the photo as it is now, also one replaced after the save.
    void saveAndItsUndo_data()
    {
        QTest::addColumn<bool>("replacedAfterSave");
        QTest::newRow("photo as it was") << false;
        QTest::newRow("photo replaced after the save") << true;
    }
    void saveAndItsUndo()
    {
        QFETCH(bool, replacedAfterSave);
        openOn(L({"Angel", "Bear", "Cat"}));
        choose(QStringLiteral("Bear"));
        const qint64 old = window->CURRENTPOINTER;
        EntryFixture::typeInto(*window, C::TL_NAME, QStringLiteral("Brown Bear"));
        EntryFixture::press(*window, C::SAVE);
        const qint64 saved = positionOf(QStringLiteral("Brown Bear"));
        QVERIFY(saved > old);
        QCOMPARE(imageAt(path(), saved), photoOf('b').image);
        QCOMPARE(storedImages(path()), 2);

        if (replacedAfterSave) {
            Photos(TROVEL::file()).put(saved, photoOf('n'));
            QCOMPARE(Errors::code(), 0);
        }
        const QByteArray current = replacedAfterSave ? photoOf('n').image : photoOf('b').image;
        EntryFixture::press(*window, C::UNDO);
        QCOMPARE(window->CURRENTPOINTER, old);
        QCOMPARE(imageAt(path(), old), current);
        QVERIFY(dialogs->messages.empty());

        // Saved again after the undo, the entry still shows it; the purge on the next open
        // keeps what a live record shows.
        EntryFixture::typeInto(*window, C::TL_NAME, QStringLiteral("Black Bear"));
        EntryFixture::press(*window, C::SAVE);
        EntryFixture::finish(window);
        window = EntryFixture::openWindow(path());
        QCOMPARE(imageAt(path(), positionOf(QStringLiteral("Black Bear"))), current);
        QCOMPARE(imageAt(path(), positionOf(QStringLiteral("Angel"))), photoOf('a').image);
        QCOMPARE(storedImages(path()), 2);
    }

    // A copy shows the photo of the entry it was copied from; each keeps its own from then
    // on, and an undone copy leaves nothing behind.
    void copyGetsItsOwn()
    {
        openOn(L({"Angel", "Bear"}));
        choose(QStringLiteral("Angel"));
        const qint64 angel = window->CURRENTPOINTER;
        EntryFixture::press(*window, C::DUPLICATE);
        const qint64 pending = window->PENDINGADD;
        QVERIFY(pending > angel);
        QCOMPARE(imageAt(path(), pending), photoOf('a').image);
        EntryFixture::typeInto(*window, C::TL_NAME, QStringLiteral("Angel II"));
        EntryFixture::press(*window, C::SAVE);
        const qint64 copy = positionOf(QStringLiteral("Angel II"));
        QCOMPARE(imageAt(path(), copy), photoOf('a').image);

        Photos(TROVEL::file()).put(copy, photoOf('c'));
        QCOMPARE(imageAt(path(), angel), photoOf('a').image);
        Photos(TROVEL::file()).remove(angel);
        QCOMPARE(imageAt(path(), copy), photoOf('c').image);

        // A copy undone at once takes its photo link along.
        choose(QStringLiteral("Bear"));
        EntryFixture::press(*window, C::DUPLICATE);
        const qint64 undone = window->PENDINGADD;
        QCOMPARE(imageAt(path(), undone), photoOf('b').image);
        EntryFixture::press(*window, C::UNDO);
        QVERIFY(imageAt(path(), undone).isEmpty());
        QCOMPARE(imageAt(path(), positionOf(QStringLiteral("Bear"))), photoOf('b').image);
        QVERIFY(dialogs->messages.empty());
    }

    // Delete keeps the photo for its undo; a deleted entry's photo goes with its record at
    // the next open, and the file does not keep growing with entries added and deleted.
    void deleteUndoAndPurge()
    {
        openOn(L({"Angel", "Bear", "Cat"}));
        choose(QStringLiteral("Bear"));
        const qint64 bear = window->CURRENTPOINTER;
        EntryFixture::press(*window, C::DELETE);
        EntryFixture::press(*window, C::UNDO);
        QCOMPARE(window->CURRENTPOINTER, bear);
        QCOMPARE(imageAt(path(), bear), photoOf('b').image);

        EntryFixture::press(*window, C::DELETE);
        EntryFixture::finish(window);
        window = EntryFixture::openWindow(path());
        QVERIFY(imageAt(path(), bear).isEmpty());
        QCOMPARE(storedImages(path()), 1);

        // Measured closed, the log copied into the file.
        const auto fileSize = [this] {
            EntryFixture::finish(window);
            const qint64 size = QFileInfo(path()).size() + QFileInfo(path() + QStringLiteral("-wal")).size();
            window = EntryFixture::openWindow(path());
            return size;
        };
        const qint64 before = fileSize();
        for (int round = 0; round < 4; ++round) {
            choose(QStringLiteral("Angel"));
            EntryFixture::press(*window, C::DUPLICATE);
            EntryFixture::typeInto(*window, C::TL_NAME, QStringLiteral("Angel %1").arg(round));
            EntryFixture::press(*window, C::SAVE);
            Photos(TROVEL::file()).put(window->CURRENTPOINTER, photoOf(char('k' + round), 300000));
            EntryFixture::press(*window, C::DELETE);
            EntryFixture::finish(window);
            window = EntryFixture::openWindow(path());
        }
        QCOMPARE(storedImages(path()), 1);
        const qint64 after = fileSize();
        QVERIFY2(after < before + 2 * 300000, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        QVERIFY(dialogs->messages.empty());
    }
};

QTEST_MAIN(TestEntryPhotos)
#include "tst_entryphotos.moc"
