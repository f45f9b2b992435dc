// The preview's page pictures: drawn from page image files off the interface thread, kept
// per page and size, and what shows for a page image that cannot be read.
#include "PreviewFixture.h"
#include "TestSupport.h"

#include "reports/PreviewPages.h"

#include <QImage>
#include <QPainter>
#include <QThread>
#include <QtTest>

#include <memory>

using PreviewFixture::makePages;
using PreviewFixture::pageColour;

namespace {

bool closeColour(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6
        && qAbs(a.blue() - b.blue()) <= 6;
}

// Where the page's own colour shows (below its number).
QColor sample(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() * 4 / 5);
}

std::vector<PageRequest> requests(const PreviewQueue &queue, QSize pixels, int first = 1, int last = 0)
{
    std::vector<PageRequest> out;
    for (int n = first; n <= (last ? last : queue.count()); ++n)
        out.push_back({queue.at(n).PRINTPREVIEWIMAGE, pixels});
    return out;
}

} // namespace

class TestPreviewPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }

    void drawsThePageAtTheSizeAsked_data();
    void drawsThePageAtTheSizeAsked();
    void pagesThatCannotBeReadShowCrossedOut_data();
    void pagesThatCannotBeReadShowCrossedOut();
    void wantedPagesArriveAndAreKept();
    void laterWishesReplaceEarlierOnes();
    void closingWhileDrawingIsSafe();
    void thumbnailFollowsItsControl();
};

void TestPreviewPages::drawsThePageAtTheSizeAsked_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::newRow("thumbnail") << QSize(40, 52);
    QTest::newRow("page width") << QSize(900, 1165);
    QTest::newRow("other shape") << QSize(300, 100);
}

void TestPreviewPages::drawsThePageAtTheSizeAsked()
{
    QFETCH(QSize, pixels);
    const PreviewQueue queue = makePages(3);
    const QImage image = PageRenderer::draw(queue.at(2).PRINTPREVIEWIMAGE, pixels);
    QCOMPARE(image.size(), pixels);
    QVERIFY2(closeColour(sample(image), pageColour(2)), qPrintable(sample(image).name()));
}

void TestPreviewPages::pagesThatCannotBeReadShowCrossedOut_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a picture") << QByteArray("<svg unfinished");
    QTest::newRow("empty file") << QByteArray("");
}

void TestPreviewPages::pagesThatCannotBeReadShowCrossedOut()
{
    QFETCH(QByteArray, content);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString path = TestSupport::tempPath(QStringLiteral("lost-%1.page").arg(tag));
    QFile::remove(path);
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QImage image = PageRenderer::draw(path, QSize(200, 260));
    QCOMPARE(image.size(), QSize(200, 260));
    QVERIFY(closeColour(image.pixelColor(100, 130), QColor(0xA0, 0xA0, 0xA0))); // the cross
    QVERIFY(closeColour(image.pixelColor(100, 20), Qt::white));
}

void TestPreviewPages::wantedPagesArriveAndAreKept()
{
    const PreviewQueue queue = makePages(12);
    PageRenderer renderer;
    int arrived = 0;
    connect(&renderer, &PageRenderer::ready, this, [&arrived] { ++arrived; });
    const QSize small(60, 78), large(120, 156);
    renderer.want(requests(queue, small));
    QVERIFY(renderer.waitUntilIdle(20000));
    QCOMPARE(arrived, 12);
    QCOMPARE(renderer.cachedCount(), 12);
    for (int n = 1; n <= 12; ++n) {
        const QImage image = renderer.find(queue.at(n).PRINTPREVIEWIMAGE, small);
        QCOMPARE(image.size(), small);
        QVERIFY2(closeColour(sample(image), pageColour(n)), qPrintable(QString::number(n)));
    }
    QVERIFY(!renderer.isReady(queue.at(1).PRINTPREVIEWIMAGE, large));

    // Asked again, drawn pages are not drawn again; another size is a page of its own.
    renderer.want(requests(queue, small));
    QVERIFY(renderer.isIdle());
    renderer.want(requests(queue, large, 1, 2));
    QVERIFY(renderer.waitUntilIdle(20000));
    QCOMPARE(arrived, 14);
    QCOMPARE(renderer.cachedCount(), 14);
    QVERIFY(renderer.isReady(queue.at(1).PRINTPREVIEWIMAGE, small));
    QVERIFY(renderer.isReady(queue.at(2).PRINTPREVIEWIMAGE, large));

    renderer.clear();
    QCOMPARE(renderer.cachedCount(), 0);
    QVERIFY(renderer.find(queue.at(1).PRINTPREVIEWIMAGE, small).isNull());
}

void TestPreviewPages::laterWishesReplaceEarlierOnes()
{
    // Paging on quickly: the pages no longer shown are dropped unless already started.
    const PreviewQueue queue = makePages(60);
    PageRenderer renderer;
    // Large enough that a page takes a while to draw, so the second wish finds most of
    // the first still waiting.
    const QSize pixels(1700, 2200);
    renderer.want(requests(queue, pixels, 1, 58));
    renderer.want(requests(queue, pixels, 59, 60));
    QVERIFY(renderer.waitUntilIdle(20000));
    QVERIFY(renderer.isReady(queue.at(59).PRINTPREVIEWIMAGE, pixels));
    QVERIFY(renderer.isReady(queue.at(60).PRINTPREVIEWIMAGE, pixels));
    QVERIFY2(renderer.cachedCount() <= 2 + renderer.threadCount(),
             qPrintable(QString::number(renderer.cachedCount())));
}

void TestPreviewPages::closingWhileDrawingIsSafe()
{
    const PreviewQueue queue = makePages(40);
    auto renderer = std::make_unique<PageRenderer>();
    QObject receiver;
    int arrived = 0;
    connect(renderer.get(), &PageRenderer::ready, &receiver, [&arrived] { ++arrived; });
    renderer->want(requests(queue, QSize(300, 388)));
    // Pages drawn meanwhile wait in the event queue for delivery.
    QThread::msleep(100);
    renderer.reset(); // waits for the pages being drawn, drops the rest
    QCoreApplication::processEvents(); // no delivery reaches the renderer that has gone
    QCOMPARE(arrived, 0);
}

void TestPreviewPages::thumbnailFollowsItsControl()
{
    const PreviewQueue queue = makePages(2);
    PageRenderer renderer;
    QWidget control;
    control.resize(50, 65);
    auto *thumb = new PageThumbnail(&renderer, &control);
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    thumb->setPage(queue.at(2).PRINTPREVIEWIMAGE);
    QCOMPARE(thumb->pixelSize(), QSize(50, 65) * control.devicePixelRatioF());
    QVERIFY(!thumb->isDrawn());
    QVERIFY(closeColour(sample(control.grab().toImage()), Qt::white)); // blank until drawn

    renderer.want({{thumb->page(), thumb->pixelSize()}});
    QVERIFY(renderer.waitUntilIdle(20000));
    QVERIFY(thumb->isDrawn());
    QVERIFY(closeColour(sample(control.grab().toImage()), pageColour(2)));

    // A resize keeps showing the page, scaled, until it is drawn at the new size.
    control.resize(100, 130);
    QCoreApplication::processEvents();
    QVERIFY(!thumb->isDrawn());
    const QImage scaled = control.grab().toImage();
    QCOMPARE(scaled.size(), QSize(100, 130) * control.devicePixelRatioF());
    QVERIFY(closeColour(sample(scaled), pageColour(2)));

    // Another page: blank until that page arrives, never the old one.
    thumb->setPage(queue.at(1).PRINTPREVIEWIMAGE);
    QVERIFY(closeColour(sample(control.grab().toImage()), Qt::white));

    // It goes with its control.
    auto *other = new QWidget;
    QPointer<PageThumbnail> owned(new PageThumbnail(&renderer, other));
    delete other;
    QVERIFY(owned.isNull());
}

QTEST_MAIN(TestPreviewPages)
#include "tst_previewpages.moc"
