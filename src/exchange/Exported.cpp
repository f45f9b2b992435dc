/*
 * Supplies what an export needs to turn stored records into text: a scan that passes over records
 * that are not live entries, conversions of stored days and times to ISO form, and the wording of
 * error messages. The conversions build on dateOfDay, which settles which day numbers count as
 * dates. Stored text may be handed on without copying, so results of utf8Of and isoDayText are
 * tied to the visit in which they were made.
 */
#include "Exported.h"

#include "Collection.h"
#include "Csv.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Text.h"
#include "core/Trovel.h"

#include <QDir>

#include <limits>

namespace Exchange
{

namespace
{

// Two digits or more of a number, as an ISO date or time writes them.
void appendPadded(QByteArray &out, int number, int digits)
{
    // Digits come out lowest first and are then added in reverse after the zeros: 7 in two digits
    // gives "07", and 0 gives "00" because the loop runs at least once. The number must not be
    // negative.
    char text[12];
    int n = 0;
    do {
        text[n++] = char('0' + number % 10);
        number /= 10;
    } while (number > 0 && n < 11);
    for (int k = n; k < digits; ++k)
        out += '0';
    while (n > 0)
        out += text[--n];
}

} // namespace

void scanLiveEntries(KeyedFile &file,
                     const std::function<bool(qint64, const KeyedFile::StoredField *)> &visit)
{
    QVector<int> every(trovelDeclaration().fields.size());
    for (int i = 0; i < every.size(); ++i)
        every[i] = i;
    scanLiveEntries(file, every, visit);
}

void scanLiveEntries(KeyedFile &file, QVector<int> wanted,
                     const std::function<bool(qint64, const KeyedFile::StoredField *)> &visit)
{
    static const int deleted = trovelDeclaration().fieldIndex(QLatin1String("DELETED"));
    static const int name = trovelDeclaration().fieldIndex(QLatin1String("NAME"));
    // Both fields are tested below, so they are read even if the caller did not ask for them. The
    // visitor finds values by their index in the declaration, not by their place in this list.
    for (const int needed : {deleted, name})
        if (!wanted.contains(needed))
            wanted.push_back(needed);
    bool header = true;
    file.scan(wanted, [&](qint64 position, const KeyedFile::StoredField *stored) {
        // The first record delivered is the header, whatever it holds. Returning true passes over
        // a record and lets the scan go on.
        if (header) {
            header = false;
            return true;
        }
        if (stored[deleted].number != 0 || isBlank(stored[name].text()))
            return true;
        return visit(position, stored);
    });
}

QByteArray utf8Of(const KeyedFile::StoredField &stored)
{
    if (stored.bytes <= 0 || !stored.utf8)
        return QByteArray();
    // Copying the returned QByteArray still shares the scan's bytes; a caller that keeps them
    // longer needs a deep copy.
    if (isUtf8(stored.utf8, stored.bytes))
        return QByteArray::fromRawData(stored.utf8, stored.bytes); // read within the scan's visit
    return stored.text().toUtf8();
}

QDate dateOfDay(qint64 day)
{
    // The range is checked before narrowing to 32 bits, where 4294967297 would turn into day 1.
    // Years are held to 1 to 9999 so that they fit ISO's four digits.
    const QDate date = day > 0 && day <= std::numeric_limits<qint32>::max()
                           ? Clock::dateOfDay(qint32(day))
                           : QDate();
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return QDate();
    return date;
}

QDate dateOfStoredDay(const KeyedFile::StoredField &stored)
{
    bool ok = false;
    const qint64 day = utf8Of(stored).trimmed().toLongLong(&ok);
    return ok ? dateOfDay(day) : QDate();
}

QTime timeOfClock(qint64 clock)
{
    // One day in hundredths of a second, counted from 1: 24 * 360000 = 8640000. Zero means no
    // time.
    if (clock <= 0 || clock > 8640000)
        return QTime();
    return Clock::timeOfClock(qint32(clock));
}

QByteArray isoDay(qint64 day)
{
    const QDate date = dateOfDay(day);
    QByteArray iso;
    if (!date.isValid())
        return iso;
    iso.reserve(10);
    appendPadded(iso, date.year(), 4);
    iso += '-';
    appendPadded(iso, date.month(), 2);
    iso += '-';
    appendPadded(iso, date.day(), 2);
    return iso;
}

QByteArray isoDayText(const KeyedFile::StoredField &stored)
{
    const QByteArray text = utf8Of(stored);
    bool ok = false;
    const qint64 day = text.trimmed().toLongLong(&ok);
    // Text that is not a number, and a number that is no valid day, such as "0", are exported as
    // stored so that nothing is lost.
    if (!ok)
        return text;
    const QByteArray iso = isoDay(day);
    return iso.isEmpty() ? text : iso;
}

QByteArray isoStamp(qint64 day, qint64 clock)
{
    QByteArray text = isoDay(day);
    if (text.isEmpty() || clock <= 0 || clock > 8640000)
        return text;
    // The count starts at 1, so 1 is midnight exactly. For 4500001, h is 4500000, giving
    // T12:30:00.00; the highest value, 8640000, gives T23:59:59.99.
    const int h = int(clock - 1);
    text += 'T';
    appendPadded(text, h / 360000, 2);
    text += ':';
    appendPadded(text, h / 6000 % 60, 2);
    text += ':';
    appendPadded(text, h / 100 % 60, 2);
    text += '.';
    appendPadded(text, h % 100, 2);
    return text;
}

QString photoExtension(const QByteArray &format)
{
    return format == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(format).toLower();
}

QString fileError(const QString &path, const QString &reason)
{
    // Both values are filled in by one call, so a "%2" within the path is not taken for a
    // placeholder. The reason comes without a full stop.
    return QStringLiteral("%1 cannot be written: %2.").arg(QDir::toNativeSeparators(path), reason);
}

QString readError()
{
    // Reads the current state of Errors, so it has to be called before another operation changes
    // it.
    return QStringLiteral("The collection cannot be read: %1 (%2).")
        .arg(Errors::code() == Errors::FileSystemError ? Errors::fileText() : Errors::text())
        .arg(Errors::code());
}

QString photoReadError(const KeyedFile::StoredField &name)
{
    return QStringLiteral("The photo of %1 cannot be read: %2.")
        .arg(name.text().trimmed(),
             Errors::code() == Errors::FileSystemError ? Errors::fileText() : Errors::text());
}

} // namespace Exchange
