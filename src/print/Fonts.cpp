/*
 * Maps the face names used by the layouts to installed families and builds a QFont from them on
 * top of a base font.
 */
#include "Fonts.h"

#include <QFontDatabase>

QString resolvedFamily(const QString &family)
{
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0
        || family.compare(QLatin1String("Ariel"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (family.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0)
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return family;
}

QFont resolveFont(const FontSpec &spec, const QFont &base)
{
    QFont font = base;
    if (!spec.family.isEmpty())
        font.setFamily(resolvedFamily(spec.family));
    if (spec.points > 0)
        font.setPointSize(spec.points);
    // Unlike family and size, bold and italic have no unset state: a bold base turns regular here.
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    return font;
}
