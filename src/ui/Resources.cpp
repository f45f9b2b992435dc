/*
 * Finds the drawing for a file name among the program's built-in resources and turns it into an
 * icon or a pixmap. Both makers go through resourceFile(), and a name without a drawing gives a
 * null icon or pixmap, not an error.
 */
#include "Resources.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

QString resourceFile(const QString &name)
{
    const QFileInfo info(name);
    const QString base = info.completeBaseName().toLower();
    // Two files of one base name ("save.ICO" and "save.bmp") are told apart as
    // <base>-<extension>.svg; otherwise <base>.svg serves every extension.
    if (!info.suffix().isEmpty()) {
        const QString own = QStringLiteral(":/images/") + base + QLatin1Char('-') + info.suffix().toLower();
        // The order for "save.ICO" is save-ico.svg, save-ico.png, save.svg, save.png; the first
        // that exists wins.
        for (const char *ext : {".svg", ".png"})
            if (QFile::exists(own + QLatin1String(ext)))
                return own + QLatin1String(ext);
    }
    for (const char *ext : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/images/") + base + QLatin1String(ext);
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

QIcon resourceIcon(const QString &name)
{
    const QString path = resourceFile(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QPixmap resourcePixmap(const QString &name, const QSize &size)
{
    const QString path = resourceFile(name);
    if (path.isEmpty())
        return QPixmap();
    if (!path.endsWith(QLatin1String(".svg"))) {
        QPixmap pixmap(path);
        return size.isValid() ? pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              : pixmap;
    }
    // A vector drawing is rendered straight at the target size, which keeps it sharp, where the
    // bitmap above is stretched.
    QSvgRenderer renderer(path);
    const QSize target = size.isValid() ? size : renderer.defaultSize();
    QPixmap pixmap(target);
    // A new pixmap has undefined contents, so without this the uncovered parts would show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}
