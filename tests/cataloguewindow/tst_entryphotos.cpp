// The photos of entries in the catalogue window, on real collection files: they stay
// with the entry through Save, Copy, Delete and the undo of each, and go with the records
// that the open purges; the photo panel adds them from the file dialog, a drop or the
// clipboard, replaces and removes them after a question, and refuses what is no photo.
#include "EntryFixture.h"
#include "PhotoFiles.h"

#include "cataloguewindow/PhotoPanel.h"

#include "core/Clock.h"
#include "core/Photos.h"
#include "windows/DetailWindows.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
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
    file.open(KeyedFile::Read | KeyedFile::DenyNone);
    const QByteArray image = Photos(file).read(position).image;
    file.close();
    return image;
}

qint64 storedImages(const QString &path)
{
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    file.open(KeyedFile::Read | KeyedFile::DenyNone);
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
            file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
            Photos(file).put(positionOf(names.at(0)), photoOf('a'));
            Photos(file).put(positionOf(names.at(1)), photoOf('b'));
            QCOMPARE(Errors::code(), 0);
        }
        window = EntryFixture::openWindow(path());
        QVERIFY(window->catalogue().fileIsOpen());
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
        const qint64 old = window->catalogue().shownEntry().CURRENTPOINTER();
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
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), old);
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
        const qint64 angel = window->catalogue().shownEntry().CURRENTPOINTER();
        EntryFixture::press(*window, C::DUPLICATE);
        const qint64 pending = window->catalogue().shownEntry().PENDINGADD();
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
        const qint64 undone = window->catalogue().shownEntry().PENDINGADD();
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
        const qint64 bear = window->catalogue().shownEntry().CURRENTPOINTER();
        EntryFixture::press(*window, C::DELETE);
        EntryFixture::press(*window, C::UNDO);
        QCOMPARE(window->catalogue().shownEntry().CURRENTPOINTER(), bear);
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
            Photos(TROVEL::file()).put(window->catalogue().shownEntry().CURRENTPOINTER(), photoOf(char('k' + round), 300000));
            EntryFixture::press(*window, C::DELETE);
            EntryFixture::finish(window);
            window = EntryFixture::openWindow(path());
        }
        QCOMPARE(storedImages(path()), 1);
        const qint64 after = fileSize();
        QVERIFY2(after < before + 2 * 300000, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        QVERIFY(dialogs->messages.empty());
    }

    // ---- the photo panel ----

    // Image files added through the file dialog: stored as they came within the bounds,
    // scaled down beyond them, turned as their EXIF orientation says; the file chosen is
    // never written to.
    void addFromFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("shown");     // the decoded photo's size
        QTest::addColumn<bool>("storedAsItCame");
        QTest::newRow("small JPEG") << QStringLiteral("jpeg") << QSize(400, 300) << true;
        QTest::newRow("PNG with transparency") << QStringLiteral("png") << QSize(300, 200) << true;
        QTest::newRow("WebP") << QStringLiteral("webp") << QSize(320, 240) << true;
        QTest::newRow("JPEG turned by EXIF") << QStringLiteral("exif") << QSize(300, 400) << true;
        QTest::newRow("wider than the bound") << QStringLiteral("wide") << QSize(3000, 1000) << false;
        QTest::newRow("more bytes than the bound") << QStringLiteral("noisy") << QSize(1200, 1200) << false;
    }
    void addFromFile()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, shown);
        QFETCH(bool, storedAsItCame);
        openOn(L({"Angel", "Bear", "Cat"}));
        choose(QStringLiteral("Cat"));
        const qint64 cat = window->catalogue().shownEntry().CURRENTPOINTER();
        const QString image = PhotoFiles::make(dir, kind);
        const QByteArray original = PhotoFiles::bytesOf(image);
        QVERIFY(!original.isEmpty());
        dialogs->fileAnswers.push_back(image);
        window->photoPanel()->addFromFile();
        QCOMPARE(dialogs->fileDialogs.size(), size_t(1));
        QVERIFY(dialogs->fileDialogs.front().filter.contains(QLatin1String("*.jpeg")));
        QVERIFY2(dialogs->messages.empty(), dialogs->messages.empty() ? "" : qPrintable(dialogs->messages.front().box.text));

        const Photo stored = Photos(TROVEL::file()).read(cat);
        QVERIFY(!stored.isNull());
        QCOMPARE(stored.image == original, storedAsItCame);
        QVERIFY(stored.image.size() <= PhotoImage::LargestStored);
        QCOMPARE(PhotoImage::decode(stored.image).size(), shown);
        QCOMPARE(QSize(stored.width, stored.height), shown);
        const QImage preview = PhotoImage::decode(stored.preview);
        QVERIFY(qMax(preview.width(), preview.height()) <= PhotoImage::PreviewSide);
        QCOMPARE(PhotoFiles::bytesOf(image), original);
        QVERIFY(window->photoPanel()->pixmap().width() > 0);
        QCOMPARE(TL.NAME, QStringLiteral("Cat"));
    }

    // Input that is no photo: a clear message naming the file, memory bounded (nothing of
    // the image's claimed size is allocated), the entry and its photo as they were.
    void addRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("not an image") << QStringLiteral("text") << QStringLiteral("is not an image");
        QTest::newRow("empty file") << QStringLiteral("empty") << QStringLiteral("is empty");
        QTest::newRow("truncated JPEG") << QStringLiteral("truncated") << QStringLiteral("not a whole image");
        QTest::newRow("20,000 x 20,000 PNG") << QStringLiteral("huge") << QStringLiteral("20000 x 20000 pixels");
        QTest::newRow("image bomb") << QStringLiteral("bomb") << QStringLiteral("too large to read");
    }
    void addRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        openOn(L({"Angel", "Bear"}));
        choose(QStringLiteral("Bear"));
        const qint64 bear = window->catalogue().shownEntry().CURRENTPOINTER();
        const TrovelRecord before = TL;
        const QString image = PhotoFiles::make(dir, kind);
        const QByteArray original = PhotoFiles::bytesOf(image);
        const qint64 peakBefore = PhotoFiles::peakMemoryKb();
        dialogs->fileAnswers.push_back(image);
        window->photoPanel()->addFromFile();
        QVERIFY(PhotoFiles::peakMemoryKb() - peakBefore < 200 * 1024);
        QCOMPARE(dialogs->messages.size(), size_t(1));
        const MessageBox &box = dialogs->messages.front().box;
        QCOMPARE(box.title, QStringLiteral("Can't Add Photo"));
        QVERIFY2(box.text.contains(said), qPrintable(box.text));
        QVERIFY2(box.text.contains(QFileInfo(image).fileName()), qPrintable(box.text));
        QCOMPARE(Photos(TROVEL::file()).read(bear).image, photoOf('b').image);
        QCOMPARE(EntryFixture::recordAt(path(), bear).record, before);
        QCOMPARE(PhotoFiles::bytesOf(image), original);
    }

    // Replacing and removing ask first; No keeps the photo.
    void replaceAndRemoveAsk_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(Button::Yes);
        QTest::newRow("no") << int(Button::No);
    }
    void replaceAndRemoveAsk()
    {
        QFETCH(int, answer);
        openOn(L({"Angel", "Bear"}));
        choose(QStringLiteral("Angel"));
        const qint64 angel = window->catalogue().shownEntry().CURRENTPOINTER();
        QVERIFY(window->photoPanel()->showsPhoto());
        const QString image = PhotoFiles::make(dir, QStringLiteral("jpeg"));
        dialogs->fileAnswers.push_back(image);
        dialogs->messageAnswers.push_back(answer);
        window->photoPanel()->addFromFile();
        QCOMPARE(dialogs->messages.size(), size_t(1));
        QCOMPARE(dialogs->messages.front().box.title, QStringLiteral("Replace Photo"));
        QVERIFY(dialogs->messages.front().box.text.contains(QLatin1String("Angel")));
        const QByteArray expected = answer == Button::Yes ? PhotoFiles::bytesOf(image) : photoOf('a').image;
        QCOMPARE(Photos(TROVEL::file()).read(angel).image, expected);

        dialogs->messageAnswers.push_back(answer);
        window->photoPanel()->remove();
        QCOMPARE(dialogs->messages.size(), size_t(2));
        QCOMPARE(dialogs->messages.back().box.title, QStringLiteral("Remove Photo"));
        QCOMPARE(dialogs->messages.back().box.defaultButton, int(Button::No));
        QCOMPARE(Photos(TROVEL::file()).read(angel).isNull(), answer == Button::Yes);
        QCOMPARE(window->photoPanel()->showsPhoto(), answer != Button::Yes);
    }

    // An image file dropped onto the panel and an image pasted into it become the photo of
    // the entry shown; the panel follows the entry chosen.
    void dropAndPaste()
    {
        openOn(L({"Angel", "Bear", "Cat"}));
        choose(QStringLiteral("Cat"));
        const qint64 cat = window->catalogue().shownEntry().CURRENTPOINTER();
        QVERIFY(!window->photoPanel()->showsPhoto());
        PhotoPanel *panel = window->photoPanel();
        QVERIFY(panel->isVisible() && panel->height() > 10);

        const QString image = PhotoFiles::make(dir, QStringLiteral("png"));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(image)});
        const QPoint centre = panel->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(centre), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &drop);
        QCOMPARE(Photos(TROVEL::file()).read(cat).image, PhotoFiles::bytesOf(image));
        QVERIFY(panel->showsPhoto());

        choose(QStringLiteral("Bear"));
        QVERIFY(panel->showsPhoto());
        QImage pasted(500, 200, QImage::Format_RGB32);
        pasted.fill(Qt::darkGreen);
        QGuiApplication::clipboard()->setImage(pasted);
        dialogs->messageAnswers.push_back(Button::Yes);
        panel->setFocus();
        QTest::keySequence(panel, QKeySequence::Paste);
        QCOMPARE(dialogs->messages.size(), size_t(1)); // the question: it replaces Bear's
        const Photo stored = Photos(TROVEL::file()).read(window->catalogue().shownEntry().CURRENTPOINTER());
        QCOMPARE(PhotoImage::decode(stored.image).size(), QSize(500, 200));
        QCOMPARE(stored.format, QByteArray("jpeg"));

        panel->showLarger();
        QVERIFY(panel->largerView() && panel->largerView()->isVisible());
        choose(QStringLiteral("Angel"));
        QCOMPARE(Photos(TROVEL::file()).read(window->catalogue().shownEntry().CURRENTPOINTER()).image, photoOf('a').image);
    }
};

QTEST_MAIN(TestEntryPhotos)
#include "tst_entryphotos.moc"
