#pragma once
// Page images for the preview tests: one SVG file per page, laid out as the report engine
// writes them (one user unit per thousandth of an inch, the page size in inches). Each page
// is filled with a colour of its own and carries its number in large type, so a test can
// tell from a thumbnail's pixels which page it shows.
#include "TestSupport.h"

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
    const int w = static_cast<int>(inches.width() * 1000);
    const int h = static_cast<int>(inches.height() * 1000);
    const QString svg =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1in\" height=\"%2in\" "
                       "viewBox=\"0 0 %3 %4\">\n"
                       "<rect x=\"0\" y=\"0\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n"
                       "<text x=\"%6\" y=\"%7\" font-family=\"Liberation Sans\" font-size=\"%8\" "
                       "text-anchor=\"middle\">%9</text>\n"
                       "</svg>\n")
            .arg(inches.width())
            .arg(inches.height())
            .arg(w)
            .arg(h)
            .arg(pageColour(page).name())
            .arg(w / 2)
            .arg(h / 3)
            .arg(qMin(w, h) / 3)
            .arg(page);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(svg.toUtf8());
    return path;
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
            writePage(folder + QStringLiteral("/page%1.svg").arg(page, 4, 10, QLatin1Char('0')), page, inches);
        queue.append(image);
    }
    return queue;
}

} // namespace PreviewFixture
