#pragma once
// Comma-separated text as spreadsheets write it (RFC 4180): fields separated by a comma, a
// semicolon or a tab, quoted where they hold one of those, a quote or a line break, a
// doubled quote for a quote. Read from UTF-8 (with or without its byte order mark) or, when
// the bytes are not UTF-8, from Windows-1252.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

namespace Exchange {

// One record of a CSV file: its fields and the line it starts on. A record that cannot be
// read whole (broken quoting, far too long) has `problem` set and its fields are not to be
// used.
struct CsvRow {
    int line = 0;
    QStringList fields;
    int columns = 0; // fields the record has
    QString problem;
};

class CsvReader {
public:
    // Records longer than this are reported rather than read: no entry comes near it.
    static constexpr qsizetype MaxRecordBytes = 1024 * 1024;

    // Larger files are refused: a collection's spreadsheet is a small part of this.
    static constexpr qint64 MaxFileBytes = 256 * 1024 * 1024;

    // Reads the file and decides its encoding and separator. False, with the reason in
    // *error, for a file that cannot be read, is empty, or holds binary data.
    bool open(const QString &path, QString *error);

    // The next record (blank lines are passed over); false at the end. Without decoding,
    // the record is only passed over: its fields stay empty, its problem is found.
    bool next(CsvRow &row, bool decodeFields = true);
    // Back to the first record.
    void rewind();

    char separator() const { return separator_; }
    QString encodingName() const;
    // How far through the file reading is, 0 to 1000.
    int progress() const;

private:
    QString decode(const char *p, qsizetype n) const;
    QFile file_;
    QByteArray owned_;          // the file's bytes
    QByteArray field_;          // a field with doubled quotes, put together
    const char *data_ = nullptr;
    qsizetype size_ = 0;
    qsizetype start_ = 0;       // after the byte order mark
    qsizetype at_ = 0;
    int line_ = 1;
    char separator_ = ',';
    bool utf8_ = true;
};

// Writes records: fields quoted only where they must be, lines ended by CR LF. Protecting
// formulas, a field that a spreadsheet would evaluate (one starting with = + - @, a tab or a
// carriage return, other than a plain number such as -12.50) is written after an
// apostrophe, which makes the spreadsheet show it as text.
class CsvWriter {
public:
    explicit CsvWriter(QIODevice &out, bool protectFormulas = false)
        : out_(out), protectFormulas_(protectFormulas)
    {
    }
    void writeRow(const QStringList &fields);
    void writeRow(const std::vector<QByteArray> &utf8Fields);
    bool failed() const { return failed_; }

private:
    QIODevice &out_;
    QByteArray line_;
    QByteArray guarded_; // a field after its apostrophe
    bool protectFormulas_;
    bool failed_ = false;
};

// True when a spreadsheet opening the field would take it for a formula.
bool startsFormula(const QByteArray &utf8);

// True when the bytes are well-formed UTF-8.
bool isUtf8(const char *p, qsizetype n);
// Windows-1252 text as Unicode.
QString fromWindows1252(const char *p, qsizetype n);

} // namespace Exchange
