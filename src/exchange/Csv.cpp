/*
 * Reads CSV files record by record and writes rows in the same format. CsvReader::open() loads the
 * whole file, settles its encoding and separator and sets the position to the start; it must
 * succeed before next() is called. Each next() moves the shared position and line number past one
 * record and reports a malformed one in the row, so that reading can go on. The writer turns cells
 * into UTF-8, guards those that look like formulas if asked to, and quotes where a reader would
 * otherwise misread them.
 */
#include "Csv.h"

#include <array>
#include <cstring>

namespace Exchange {

namespace {

// Characters 0x80 to 0x9F of Windows-1252 (the rest are Latin-1); 0 where none is assigned.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// The separator of the first lines: the candidate found the same number of times on each
// of them (outside quotes), the most often; else the one the header has most of.
char detectSeparator(const char *p, qsizetype n)
{
    // The order settles ties, as a later candidate must be strictly more frequent to win: comma
    // first, then semicolon, then tab.
    const char candidates[] = {',', ';', '\t'};
    constexpr int SampleLines = 5;
    int counts[SampleLines][3] = {};
    int lines = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < n && lines < SampleLines; ++i) {
        const char c = p[i];
        if (c == '"') {
            // A doubled quote flips this twice and so changes nothing. Separators and line breaks
            // inside quotes are not counted.
            quoted = !quoted;
        } else if (!quoted && c == '\n') {
            ++lines;
        } else if (!quoted) {
            for (int k = 0; k < 3; ++k)
                if (c == candidates[k])
                    ++counts[lines][k];
        }
    }
    if (lines < SampleLines)
        ++lines; // the last line, unended
    lines = qMin(lines, SampleLines);
    int best = -1;
    // In five lines with the header a;b;c and rows like 1,5;2;3 the comma is missing from the
    // header and drops out, while the semicolon occurs twice on each line and is chosen.
    for (int k = 0; k < 3; ++k) {
        bool steady = counts[0][k] > 0;
        for (int l = 1; l < lines && steady; ++l)
            steady = counts[l][k] == counts[0][k];
        if (steady && (best < 0 || counts[0][k] > counts[0][best]))
            best = k;
    }
    // No candidate was steady, so the header alone decides. With none of them in it, as in a file
    // of one column, the comma stays.
    if (best < 0) {
        best = 0;
        for (int k = 1; k < 3; ++k)
            if (counts[0][k] > counts[0][best])
                best = k;
    }
    return candidates[best];
}

} // namespace

bool isUtf8(const char *p, qsizetype n)
{
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    qsizetype i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= n) {
            // Copied rather than read through a cast pointer, since the position need not be
            // aligned for a 64-bit value. A high bit set in any of the eight bytes sends them to
            // the bytewise test.
            quint64 chunk;
            std::memcpy(&chunk, s + i, 8);
            if ((chunk & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned min;
        // C0 and C1 could start nothing but overlong forms, and F5 and above would pass the end of
        // Unicode. Those and stray continuation bytes (80 to BF) fall through to the refusal.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            min = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the data is refused, before the loop below could read
        // past it.
        if (i + extra >= n)
            return false;
        // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 bytes to
        // follow. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        unsigned cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const unsigned cc = s[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms (E0 80 80 would give 0, below 0x800), surrogates and values past
        // the last code point.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

QString fromWindows1252(const char *p, qsizetype n)
{
    // One byte gives exactly one UTF-16 unit, so the length is known beforehand and every unit is
    // set by the loop.
    QString out(n, Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        char16_t u = c;
        // 0x80 becomes 0x20AC, the euro sign; 0x81 has no character and becomes the replacement
        // character.
        if (c >= 0x80 && c < 0xA0)
            u = windows1252High[c - 0x80] ? windows1252High[c - 0x80] : char16_t(0xFFFD);
        d[i] = QChar(u);
    }
    return out;
}

bool CsvReader::open(const QString &path, QString *error)
{
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The file cannot be read: %1.").arg(file_.errorString());
        return false;
    }
    // The bytes are read, not mapped: another program cutting the file short while it is
    // imported must not take the program down.
    if (file_.size() > MaxFileBytes) {
        *error =
            QStringLiteral("The file is %1 MB, larger than the %2 MB a CSV file can have to be "
                           "imported.")
                .arg(file_.size() / (1024 * 1024))
                .arg(MaxFileBytes / (1024 * 1024));
        return false;
    }
    owned_ = file_.readAll();
    // Checked again on the bytes really read, because the file can grow between the size test and
    // the read.
    if (owned_.size() > MaxFileBytes) {
        owned_.clear();
        *error =
            QStringLiteral("The file grew beyond the %1 MB a CSV file can have to be imported.")
                .arg(MaxFileBytes / (1024 * 1024));
        return false;
    }
    // readAll() returns what it got even when reading broke off, so a partial file shows up here
    // and not in its result.
    if (file_.error() != QFileDevice::NoError) {
        *error = QStringLiteral("The file cannot be read: %1.").arg(file_.errorString());
        return false;
    }
    file_.close();
    // Points into owned_, which must stay unchanged for as long as records are read.
    data_ = owned_.constData();
    size_ = owned_.size();
    // A UTF-8 byte order mark is skipped, or it would become part of the first column's name.
    start_ = size_ >= 3 && std::memcmp(data_, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    bool blank = true;
    for (qsizetype i = start_; i < size_ && blank; ++i)
        blank = data_[i] == ' ' || data_[i] == '\r' || data_[i] == '\n' || data_[i] == '\t';
    if (blank) {
        *error = QStringLiteral("The file is empty: it holds no header row and no entries.");
        return false;
    }
    // At least one byte that is not blank follows start_ here. UTF-16 text is refused as well,
    // since its ASCII characters contain zero bytes.
    if (std::memchr(data_ + start_, '\0', size_t(size_ - start_))) {
        *error = QStringLiteral("The file holds binary data, not text: it is not a CSV file.");
        return false;
    }
    // Text that is not valid UTF-8 throughout is taken as Windows-1252, where any byte can be
    // decoded. Plain ASCII counts as UTF-8 and reads the same either way.
    utf8_ = isUtf8(data_ + start_, size_ - start_);
    separator_ = detectSeparator(data_ + start_, qMin<qsizetype>(size_ - start_, 64 * 1024));
    rewind();
    return true;
}

void CsvReader::rewind()
{
    at_ = start_;
    line_ = 1;
}

QString CsvReader::encodingName() const
{
    return utf8_ ? QStringLiteral("UTF-8") : QStringLiteral("Windows-1252");
}

int CsvReader::progress() const
{
    // In thousandths of the file: byte 500 of 2000 gives 250.
    return size_ > 0 ? int(at_ * 1000 / size_) : 1000;
}

QString CsvReader::decode(const char *p, qsizetype n) const
{
    if (n == 0)
        return QString();
    return utf8_ ? QString::fromUtf8(p, n) : fromWindows1252(p, n);
}

// False means the end of the file. A malformed record still returns true, with its problem set and
// no fields, so callers must look at the problem first.
bool CsvReader::next(CsvRow &row, bool decodeFields)
{
    // Blank lines between records are passed over.
    while (at_ < size_ && (data_[at_] == '\n' || data_[at_] == '\r')) {
        if (data_[at_] == '\n')
            ++line_;
        ++at_;
    }
    if (at_ >= size_)
        return false;

    // The line on which the record starts; quoted line breaks can move line_ on before the record
    // ends.
    row.line = line_;
    row.fields.clear();
    row.columns = 0;
    row.problem.clear();
    const qsizetype recordStart = at_;
    bool keep = true; // false once the record is known bad: the rest is only passed over
    // Marks the record but does not stop the scan, which must reach the record's end for the next
    // call to start at the right place. A problem found earlier is kept.
    auto tooLong = [&] {
        if (keep && at_ - recordStart > MaxRecordBytes) {
            row.problem = QStringLiteral("the row is longer than 1 MB");
            keep = false;
        }
    };
    // A field is decoded straight from the file's bytes; only one with doubled quotes is
    // put together first.
    const char *piece = nullptr;
    qsizetype pieceBytes = 0;
    bool joined = false;
    // The first piece is just remembered by its address; a second one copies both into field_. A
    // field written as "a""b" arrives as a, a quote and b, and is joined to a"b.
    auto take = [&](const char *p, qsizetype n) {
        if (!keep || !decodeFields)
            return;
        if (!joined && !piece) {
            piece = p;
            pieceBytes = n;
            return;
        }
        if (!joined) {
            field_.clear();
            field_.append(piece, pieceBytes);
            joined = true;
        }
        field_.append(p, n);
    };
    for (;;) {
        piece = nullptr;
        pieceBytes = 0;
        joined = false;
        // A quote opens a quoted field at its very start alone; further on in an unquoted field it
        // is an ordinary character.
        if (at_ < size_ && data_[at_] == '"') {
            ++at_;
            bool closed = false;
            while (at_ < size_) {
                const char *q = static_cast<const char *>(std::memchr(data_ + at_, '"', size_t(size_ - at_)));
                const qsizetype end = q ? q - data_ : size_;
                // Line breaks inside the quotes belong to the field, yet they must be counted or
                // the line numbers of later rows would be too low.
                for (const char *nl = data_ + at_; (nl = static_cast<const char *>(std::memchr(nl, '\n', size_t(data_ + end - nl))));
                     ++nl)
                    ++line_;
                take(data_ + at_, end - at_);
                at_ = end;
                tooLong();
                if (!q)
                    break;
                if (at_ + 1 < size_ && data_[at_ + 1] == '"') {
                    take(data_ + at_, 1);
                    at_ += 2;
                    continue;
                }
                ++at_;
                closed = true;
                break;
            }
            // The search for the closing quote has used up the whole file, so there is nothing
            // left to resume from and the next call returns false.
            if (!closed) {
                if (keep)
                    row.problem = QStringLiteral("a quoted field is never closed");
                row.fields.clear();
                return true;
            }
            // Only a separator or the end of the line may follow the closing quote.
            if (at_ < size_ && data_[at_] != separator_ && data_[at_] != '\n' && data_[at_] != '\r') {
                if (keep)
                    row.problem = QStringLiteral("text follows a closing quote");
                keep = false;
                // Goes on at the next separator or line end, so the remaining columns are still
                // counted and the next record is found.
                while (at_ < size_ && data_[at_] != separator_ && data_[at_] != '\n')
                    ++at_;
            }
        } else {
            const qsizetype from = at_;
            while (at_ < size_ && data_[at_] != separator_ && data_[at_] != '\n')
                ++at_;
            qsizetype to = at_;
            // The \r of a \r\n ending is not part of the field; one in the middle of the text is
            // kept.
            if (to > from && data_[to - 1] == '\r' && (at_ >= size_ || data_[at_] == '\n'))
                --to;
            take(data_ + from, to - from);
            tooLong();
        }
        // Counted for bad records and without decoding too, unlike row.fields.
        ++row.columns;
        if (keep && decodeFields)
            row.fields.append(joined ? decode(field_.constData(), field_.size()) : decode(piece, pieceBytes));
        // A separator always announces another field, even an empty one: the line a,b, has three
        // columns.
        if (at_ < size_ && data_[at_] == separator_) {
            ++at_;
            continue;
        }
        // Matters after a quoted field, which stops before the \r; an unquoted one has already run
        // past it.
        if (at_ < size_ && data_[at_] == '\r')
            ++at_;
        if (at_ < size_ && data_[at_] == '\n') {
            ++at_;
            ++line_;
        }
        break;
    }
    if (!keep)
        row.fields.clear();
    return true;
}

void CsvWriter::writeRow(const QStringList &fields)
{
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(fields.size()));
    for (const QString &f : fields)
        utf8.push_back(f.toUtf8());
    writeRow(utf8);
}

bool startsFormula(const QByteArray &utf8)
{
    if (utf8.isEmpty())
        return false;
    const char first = utf8.front();
    if (first == '=' || first == '@' || first == '\t' || first == '\r')
        return true;
    if (first != '+' && first != '-')
        return false;
    // A plain number with its sign (an amount such as -12.50) is a number, not a formula.
    int digits = 0;
    bool point = false;
    for (qsizetype i = 1; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && !point && digits > 0)
            point = true;
        else
            return true;
    }
    // Reached when only digits and at most one point follow the sign. -12.50 passes as a number; a
    // lone sign and -12. count as formulas, as do -5+3 and -.5 by the return in the loop.
    return digits == 0 || utf8.back() == '.';
}

void CsvWriter::writeRow(const std::vector<QByteArray> &fields)
{
    // The bytes that make a field quoted: a separator any reader may take, a quote, a line break.
    static const auto needsQuotes = [] {
        // Indexed by byte value. The bytes of a multi-byte UTF-8 character are all 0x80 or above,
        // so they cannot be mistaken for one of these.
        std::array<bool, 256> table{};
        for (const unsigned char c : {',', '"', '\n', '\r', ';', '\t'})
            table[c] = true;
        return table;
    }();
    line_.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line_ += ',';
        const QByteArray *cell = &fields[i];
        if (protectFormulas_ && startsFormula(*cell)) {
            // =A1 becomes '=A1. The guard comes before the quoting tests, so in a quoted cell the
            // apostrophe stands inside the quotes. The caller's cell is unchanged.
            guarded_ = '\'' + *cell;
            cell = &guarded_;
        }
        const QByteArray &utf8 = *cell;
        bool quote = false;
        for (const char c : utf8)
            if (needsQuotes[static_cast<unsigned char>(c)]) {
                quote = true;
                break;
            }
        // Leading or trailing blanks are kept by quoting, as spreadsheets would trim them.
        if (!utf8.isEmpty() && (utf8.front() == ' ' || utf8.back() == ' '))
            quote = true;
        if (!quote) {
            line_ += utf8;
            continue;
        }
        line_ += '"';
        for (const char c : utf8) {
            // Quotes inside the cell are doubled, the form that next() joins again: say "hi" is
            // written as "say ""hi""".
            if (c == '"')
                line_ += '"';
            line_ += c;
        }
        line_ += '"';
    }
    line_ += "\r\n";
    // A short write counts as a failure. Nothing is returned and later rows do not reset the flag,
    // so it can be checked once at the end.
    if (out_.write(line_) != line_.size())
        failed_ = true;
}

} // namespace Exchange
