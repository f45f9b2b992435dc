/*
 * Fills a record's two display keys, one led by the name and one by the series, each with the
 * other text in brackets after it.
 */
#include "DisplayKeys.h"

#include "Trovel.h"

#include "platform/Text.h"

namespace {

int fieldNamed(const char *name)
{
    const FileDecl &decl = trovelDeclaration();
    for (int i = 0; i < decl.fields.size(); ++i)
        if (decl.fields.at(i).name == QLatin1String(name))
            return i;
    return -1;
}

} // namespace

void buildDisplayKeys(TrovelRecord &r)
{
    // Searched by name once, on the first call, then kept for later records.
    static const int nameKey = fieldNamed("NAMEKEY");
    static const int seriesKey = fieldNamed("SERIESKEY");
    const QString name = clipped(r.NAME);
    const QString series = clipped(r.SERIES);
    const QString bracketedName = QStringLiteral(" (") + name + QLatin1Char(')');
    // setText cuts to the field's width without splitting a character.
    if (isBlank(series)) {
        r.setText(nameKey, name);
        r.setText(seriesKey, bracketedName);
    } else {
        // Name "Lamp" in series "Brass" gives "Lamp (Brass)" and "Brass (Lamp)".
        r.setText(nameKey, name + QStringLiteral(" (") + series + QLatin1Char(')'));
        r.setText(seriesKey, series + bracketedName);
    }
    r.NAMEKEY = clipped(r.NAMEKEY);
    r.SERIESKEY = clipped(r.SERIESKEY);
}
