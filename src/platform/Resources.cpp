/*
 * Finds the program's images among its compiled-in resources by bare name and loads them as icons
 * or pixmaps. Both loaders rely on the same lookup, so a name without an image gives an empty path
 * there and a null icon or pixmap here.
 */
#include "Resources.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

QString resourceFile(const QString &name)
{
    // Folder, last extension and case do not count: "Art/Save.ICO" looks for save.svg, then
    // save.png.
    const QString base = QFileInfo(name).completeBaseName().toLower();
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
    QSvgRenderer renderer(path);
    const QSize target = size.isValid() ? size : renderer.defaultSize();
    QPixmap pixmap(target);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}
