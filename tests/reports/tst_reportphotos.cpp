// The photos in the reports: the all-fields report and the valuation report print each
// entry's main photo in its band, from the small copy, and give the room only to entries
// that have one; the PDF carries them as images.
#include "ReportTestSupport.h"
#include "TestSupport.h"

#include "core/Photos.h"
#include "print/PhotoImage.h"
#include "reports/Reports.h"

#include <QBuffer>
#include <QImageWriter>
#include <QProcess>
#include <QtTest>

using namespace ReportTest;

namespace {

// A photo whose small copy is a real JPEG of `width` x `height` pixels.
Photo photoOf(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    Photo p;
    p.format = "jpeg";
    p.width = width;
    p.height = height;
    p.preview = jpeg;
    p.image = jpeg;
    return p;
}

struct PlacedImage {
    QRectF at;
    QByteArray bytes;
};

std::vector<PlacedImage> imagesOf(const QByteArray &pageBytes)
{
    std::vector<PlacedImage> found;
    ReportPage page;
    QString error;
    if (pageFromBytes(pageBytes, page, error))
        for (const PageItem &item : page.items)
            if (item.kind == PageItem::Image)
                found.push_back({QRectF(item.x, item.y, item.w, item.h), item.image});
    return found;
}

} // namespace

class TestReportPhotos : public QObject {
    Q_OBJECT

    QString path_;
    ScriptedDialogs *dialogs_ = nullptr;

    // Three entries, the first and the last with a photo.
    void makeCollectionWithPhotos()
    {
        QVERIFY(makeCollection(path_, {[](TrovelRecord &r) { r.NAME = QStringLiteral("Amber Vase"); r.CATEGORY = QStringLiteral("Glass"); r.NAMEKEY = r.NAME; },
                                       [](TrovelRecord &r) { r.NAME = QStringLiteral("Brass Lamp"); r.CATEGORY = QStringLiteral("Glass"); r.NAMEKEY = r.NAME; },
                                       [](TrovelRecord &r) { r.NAME = QStringLiteral("Copper Pot"); r.CATEGORY = QStringLiteral("Glass"); r.NAMEKEY = r.NAME; }}));
        KeyedFile &file = TROVEL::file();
        file.setName(path_);
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        Photos(file).put(2, photoOf(360, 270, qRgb(200, 40, 40)));
        Photos(file).put(4, photoOf(200, 300, qRgb(40, 40, 200)));
        QCOMPARE(Errors::code(), 0);
        file.close();
    }

private slots:
    void initTestCase() { TestSupport::isolate(); }
    void init()
    {
        dialogs_ = &TestSupport::scriptDialogs();
        path_ = TestSupport::tempPath(QStringLiteral("photos.TRV"));
        TROVEL::USED = 0;
    }
    void cleanup()
    {
        ReportRun::hooks() = ReportRun::Hooks();
        if (TROVEL::file().isOpen())
            TROVEL::file().close();
    }

    // Each photo below its entry's name, within its band (the next entry starts below it),
    // its proportions kept by the page's drawing; no room for the entry without one.
    void photosInTheirBands_data()
    {
        QTest::addColumn<int>("control");
        QTest::newRow("all fields") << 22;
        QTest::newRow("valuation") << 630;
    }
    void photosInTheirBands()
    {
        QFETCH(int, control);
        makeCollectionWithPhotos();
        PreviewAnswer preview;
        TROVEL::file().setName(path_);
        QVERIFY(runReportOfMenuItem(control));
        QCOMPARE(preview.calls, 1);
        QVERIFY(dialogs_->messages.empty());
        QVERIFY(!preview.pages.empty());

        std::vector<PlacedImage> images;
        std::vector<PageText> texts;
        for (const QByteArray &page : preview.pages) {
            const auto found = imagesOf(page);
            images.insert(images.end(), found.begin(), found.end());
        }
        texts = textsOf(preview.pages.front());
        QCOMPARE(images.size(), size_t(2));
        QCOMPARE(images[0].bytes, photoOf(360, 270, qRgb(200, 40, 40)).preview);
        QCOMPARE(images[1].bytes, photoOf(200, 300, qRgb(40, 40, 200)).preview);
        const PageText *amber = findText(texts, QStringLiteral("Amber Vase"));
        const PageText *brass = findText(texts, QStringLiteral("Brass Lamp"));
        const PageText *copper = findText(texts, QStringLiteral("Copper Pot"));
        QVERIFY(amber && brass && copper);
        // Amber's photo lies between its name and the next entry.
        QVERIFY(images[0].at.top() > amber->y);
        QVERIFY(brass->y > images[0].at.bottom());
        // Brass has none: Copper follows it at the distance of a band without a photo, and
        // Copper's photo lies below Copper's name.
        QVERIFY(copper->y - brass->y < brass->y - amber->y);
        QVERIFY(images[1].at.top() > copper->y);
        for (const PlacedImage &image : images) {
            QVERIFY(image.at.width() >= 700 && image.at.height() >= 500); // readable: over half an inch
        }
    }

    // The page file keeps the image's bytes and refuses an image item that claims more
    // bytes than the page holds.
    void imageItemsReadBack()
    {
        ReportPage page;
        page.size = QSize(8500, 11000);
        PageItem image;
        image.kind = PageItem::Image;
        image.x = 100;
        image.y = 200;
        image.w = 1800;
        image.h = 1350;
        image.image = photoOf(40, 30, qRgb(1, 2, 3)).preview;
        page.items.push_back(image);
        QByteArray bytes = pageBytes(page);
        ReportPage back;
        QString error;
        QVERIFY2(pageFromBytes(bytes, back, error), qPrintable(error));
        QCOMPARE(back.items.size(), size_t(1));
        QCOMPARE(back.items[0].image, image.image);
        QCOMPARE(QRectF(back.items[0].x, back.items[0].y, back.items[0].w, back.items[0].h), QRectF(100, 200, 1800, 1350));
        bytes.chop(10);
        QVERIFY(!pageFromBytes(bytes, back, error));
    }

    // The PDF of the all-fields report holds the two photos as images.
    void pdfCarriesThePhotos()
    {
        makeCollectionWithPhotos();
        const QString pdf = TestSupport::tempPath(QStringLiteral("photos.pdf"));
        QString error;
        QVERIFY2(exportReportToPdf(path_, QStringLiteral("Print Sorted by Name - All Fields Included"), pdf, error),
                 qPrintable(error));
        QProcess list;
        list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        QVERIFY(list.waitForFinished(30000));
        const QStringList lines = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Two lines of headings, then one line an image.
        QCOMPARE(lines.size() - 2, 2);
    }
};

QTEST_MAIN(TestReportPhotos)
#include "tst_reportphotos.moc"
