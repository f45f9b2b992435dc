// The pictures the program draws itself: the captions under the catalogue window's command
// buttons are words, and every word must fit its picture, or its first and last letters
// are cut off on the screen.
#include "TestSupport.h"

#include "ui/Resources.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }
    void captionFitsItsPicture_data();
    void captionFitsItsPicture();
};

void TestPictures::captionFitsItsPicture_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"add.bmp", "copy.bmp", "delete.bmp", "save.bmp", "undo.bmp", "find.bmp",
                             "notes.bmp", "library.bmp"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestPictures::captionFitsItsPicture()
{
    QFETCH(QString, name);
    const QPixmap natural = resourcePixmap(name);
    QVERIFY2(!natural.isNull(), qPrintable(name));
    // Drawn four times as large, so that a letter cut at the edge shows in the edge column.
    const QImage picture = resourcePixmap(name, natural.size() * 4).toImage();
    int left = picture.width(), right = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 40) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
    QVERIFY2(right >= left, "the caption draws nothing");
    QVERIFY2(left > 0 && right < picture.width() - 1,
             qPrintable(QStringLiteral("ink from %1 to %2 of %3").arg(left).arg(right).arg(picture.width())));
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
