/*
 * Builds both display keys from the clipped name and series and stores them in the same record, so
 * it has to run again after either source changes.
 */
#include "DisplayKeys.h"

#include "Trovel.h"

#include "Text.h"

void buildDisplayKeys(TrovelRecord &r)
{
    static const int nameKey = trovelDeclaration().fieldIndex(QLatin1String("NAMEKEY"));
    static const int seriesKey = trovelDeclaration().fieldIndex(QLatin1String("SERIESKEY"));
    const QString name = clipped(r.NAME);
    const QString series = clipped(r.SERIES);
    const QString bracketedName = QStringLiteral(" (") + name + QLatin1Char(')');
    // setText cuts to the field's width without splitting a character.
    if (isBlank(series)) {
        r.setText(nameKey, name);
        // bracketedName starts with a blank, so for the name Dune the text set here is " (Dune)".
        r.setText(seriesKey, bracketedName);
    } else {
        r.setText(nameKey, name + QStringLiteral(" (") + series + QLatin1Char(')'));
        r.setText(seriesKey, series + bracketedName);
    }
    r.NAMEKEY = clipped(r.NAMEKEY);
    r.SERIESKEY = clipped(r.SERIESKEY);
}
