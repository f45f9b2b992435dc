/*
 * Converts captions between the FieldCaptions array and the "caption.FIELD=Caption" lines of the
 * header record's description, and reads and writes that record in an open file. Both directions
 * pass each caption through keptCaption(), so the same limits hold for typed and for stored text.
 * Writing goes through the file's shared record buffer, which is why write() saves the buffer
 * first and puts it back on every way out after that.
 */
#include "FieldCaptions.h"

#include "Errors.h"
#include "Text.h"
#include "Trovel.h"

#include <QStringList>

namespace
{

const QString prefix = QStringLiteral("caption.");

// A caption as kept: one line, its blanks at the ends dropped, at most Width characters.
QString keptCaption(const QString &caption)
{
    QString line = caption;
    // A line break inside a caption would split its line in the description, and the rest would be
    // read back as a separate line.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    line = line.trimmed();
    if (line.size() > FieldCaptions::Width) {
        int n = FieldCaptions::Width;
        // Width counts UTF-16 units. If the 35th is the first half of a surrogate pair, the cut
        // moves to 34 so that no half character is stored.
        if (line.at(n - 1).isHighSurrogate())
            --n;
        // Trimmed again because the cut may fall just after a blank.
        line = line.left(n).trimmed();
    }
    return line;
}

// Index of a renamable field, or -1 for any other name; the match is exact, including case.
int fieldNumber(const QString &field)
{
    for (int i = 0; i < FieldCaptions::Count; ++i)
        if (field == QLatin1String(FieldCaptions::fields()[size_t(i)]))
            return i;
    return -1;
}

} // namespace

const std::array<const char *, FieldCaptions::Count> &FieldCaptions::fields()
{
    static const std::array<const char *, Count> names = {"CUSTOM1", "CUSTOM2", "CUSTOM3"};
    return names;
}

const std::array<const char *, FieldCaptions::Count> &FieldCaptions::defaults()
{
    static const std::array<const char *, Count> captions = {"Stock #", "Custom1", "Custom2"};
    return captions;
}

QString FieldCaptions::of(const QString &field, const QString &fallback) const
{
    const int i = fieldNumber(field);
    return i >= 0 && !own[size_t(i)].isEmpty() ? own[size_t(i)] : fallback;
}

FieldCaptions FieldCaptions::fromDescription(const QString &description)
{
    FieldCaptions captions;
    for (const QString &line : description.split(QLatin1Char('\n'))) {
        if (!line.startsWith(prefix))
            continue;
        // The first equals sign ends the field name, so a caption may contain others: in
        // "caption.CUSTOM1=A=B" it is at 15, the name is the 7 characters from 8, and the caption
        // is "A=B".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const int i = fieldNumber(line.mid(prefix.size(), equals - prefix.size()));
        // When a field has several lines the last one counts, even if its caption is empty.
        if (i >= 0)
            captions.own[size_t(i)] = keptCaption(line.mid(equals + 1));
    }
    return captions;
}

QString FieldCaptions::intoDescription(const QString &description) const
{
    QStringList lines;
    for (const QString &line : description.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Only lines for known fields are taken out, to be written anew at the end; a line such as
        // "caption.OTHER=x" stays. Empty lines are dropped by the split.
        const bool ours = line.startsWith(prefix) && equals > 0 &&
                          fieldNumber(line.mid(prefix.size(), equals - prefix.size())) >= 0;
        if (!ours)
            lines << line;
    }
    for (int i = 0; i < Count; ++i) {
        const QString caption = keptCaption(own[size_t(i)]);
        // A blank caption gets no line, which is how a field returns to its fallback name.
        if (!caption.isEmpty())
            lines << prefix + QLatin1String(fields()[size_t(i)]) + QLatin1Char('=') + caption;
    }
    return lines.join(QLatin1Char('\n'));
}

FieldCaptions FieldCaptions::read(KeyedFile &file)
{
    FieldCaptions captions;
    const int description = file.declaration().fieldIndex(QLatin1String("DESCRIPTION"));
    if (description < 0 || !file.isOpen())
        return captions;
    file.scan(QVector<int>{description}, [&](qint64, const KeyedFile::StoredField *f) {
        captions = fromDescription(f[description].text());
        return false; // the header record is the first
    });
    return captions;
}

bool FieldCaptions::write(KeyedFile &file, TrovelRecord &buffer) const
{
    const int description = file.declaration().fieldIndex(QLatin1String("DESCRIPTION"));
    if (description < 0 || !file.isOpen()) {
        Errors::set(Errors::FileNotOpen);
        return false;
    }
    // Stays 0 if the scan meets no record, and is then taken to mean that there is no header.
    qint64 header = 0;
    file.scan(QVector<int>{description}, [&](qint64 position, const KeyedFile::StoredField *) {
        header = position;
        return false;
    });
    if (header == 0) {
        Errors::set(Errors::RecordNotAvailable);
        return false;
    }
    // The buffer holds the entry shown, maybe with edits not yet saved: it is put back.
    const TrovelRecord kept = buffer;
    auto failed = [&] {
        // The error is saved before the rollback, which may set a state of its own, and restored
        // last so that the caller sees the original failure.
        const Errors::Saved error = Errors::save();
        if (file.inTransaction())
            file.rollback();
        buffer = kept;
        error.restore();
        return false;
    };
    file.begin(1);
    // No transaction was started, so there is nothing to roll back and the error from begin()
    // stands.
    if (Errors::code() != Errors::NoError) {
        buffer = kept;
        return false;
    }
    file.get(header);
    if (Errors::code() != Errors::NoError)
        return failed();
    // The buffer now holds the header record, so changing this one field and putting it back
    // leaves the other fields as they were read.
    buffer.setText(description, intoDescription(buffer.text(description)));
    file.put();
    if (Errors::code() != Errors::NoError)
        return failed();
    file.commit();
    if (Errors::code() != Errors::NoError)
        return failed();
    buffer = kept;
    return true;
}
