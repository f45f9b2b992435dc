#pragma once
// Page files for the preview tests, written as the report engine writes them. Each page
// is filled with a colour of its own and carries its number in large type, so a test can
// tell from a thumbnail's pixels which page it shows.
#include "TestSupport.h"

#include "print/ReportPage.h"
#include "reports/PreviewQueue.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QSizeF>
#include <QString>

namespace PreviewFixture {

// The colour page n is filled with.
inline QColor pageColour(int page)
{
    return QColor::fromHsv((page * 47) % 360, 160, 230);
}

inline QString writePage(const QString &path, int page, QSizeF inches)
{
    ReportPage sheet;
    sheet.size = QSize(static_cast<int>(inches.width() * 1000), static_cast<int>(inches.height() * 1000));
    PageItem ground;
    ground.kind = PageItem::Rect;
    ground.w = sheet.size.width();
    ground.h = sheet.size.height();
    ground.fill = pageColour(page);
    sheet.items.push_back(ground);
    const int points = qMin(sheet.size.width(), sheet.size.height()) / 3 * 72 / 1000;
    PageItem number;
    number.kind = PageItem::Text;
    number.font = sheet.fontIndex(PageFont{QStringLiteral("Liberation Sans"), qreal(points)});
    number.text = QString::number(page);
    number.x = sheet.size.width() / 2.0;
    number.y = sheet.size.height() / 3.0;
    sheet.items.push_back(number);
    QString error;
    return writeReportPage(sheet, path, error) ? path : QString();
}

// A queue of `count` pages in a folder of its own under the test's temporary directory.
inline PreviewQueue makePages(int count, QSizeF inches = QSizeF(8.5, 11))
{
    static int run = 0;
    const QString folder = TestSupport::tempPath(QStringLiteral("pages-%1").arg(++run));
    QDir().mkpath(folder);
    PreviewQueue queue;
    for (int page = 1; page <= count; ++page) {
        PreviewImage image;
        image.PRINTPREVIEWIMAGE =
            writePage(folder + QStringLiteral("/page%1.page").arg(page, 4, 10, QLatin1Char('0')), page, inches);
        queue.append(image);
    }
    return queue;
}

} // namespace PreviewFixture
