// Reading and writing CSV text: quoting, separators, encodings, and what a broken file
// gives.
#include "TestSupport.h"

#include "exchange/Csv.h"

#include <QBuffer>
#include <QFile>
#include <QtTest>

using Exchange::CsvReader;
using Exchange::CsvRow;

namespace {

// Turns UTF-8 literals into the string list that readAll gives, so expected records with accents
// compare as text.
QStringList rows(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << QString::fromUtf8(t);
    return out;
}

// Gives the path of the written file, or a null string when the file cannot be opened or is
// written short. The QFile is closed as it goes out of scope, which flushes its buffer before the
// caller opens the path.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = TestSupport::tempPath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Every record of the bytes, each as its fields joined by "|", or "!" and the problem.
QStringList readAll(const QByteArray &bytes, QString *error = nullptr, CsvReader *keep = nullptr)
{
    // The counter gives every call a file of its own, so a reader kept from an earlier call is not
    // left with its file overwritten by the next.
    static int serial = 0;
    CsvReader own;
    // With keep, the caller's reader does the work and can be asked afterwards for the separator
    // and encoding it found.
    CsvReader &reader = keep ? *keep : own;
    QString why;
    if (!reader.open(writeFile(QStringLiteral("read%1.csv").arg(++serial), bytes), &why)) {
        if (error)
            *error = why;
        return {QStringLiteral("open failed")};
    }
    QStringList out;
    CsvRow row;
    // A record with a problem does not end the loop: next() still returns true and the reason
    // stands in for the fields. The number is the line where the record starts, so a quoted field
    // with a line break moves the next record's number on by two.
    while (reader.next(row))
        out << QString::number(row.line) + QLatin1Char(':')
                + (row.problem.isEmpty() ? row.fields.join(QLatin1Char('|')) : QLatin1Char('!') + row.problem);
    return out;
}

} // namespace

// Each test writes bytes to a file and reads them back through readAll, or writes a row to a
// buffer and compares the bytes. Qt Test runs a slot once for every row of the slot of the same
// name ending in _data.
class CsvTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<char>("separator");
        QTest::newRow("plain") << QByteArray("a,b\n1,2\n") << rows({"1:a|b", "2:1|2"}) << ',';
        QTest::newRow("quotes, doubled quotes, line breaks")
            << QByteArray("a,b\n\"x, y\",\"say \"\"hi\"\"\"\n\"two\nlines\",z\n")
            << rows({"1:a|b", "2:x, y|say \"hi\"", "3:two\nlines|z"}) << ',';
        QTest::newRow("CR LF, blank lines, no last line end")
            << QByteArray("a,b\r\n\r\n1,\r\n,2") << rows({"1:a|b", "3:1|", "4:|2"}) << ',';
        // The comma in "1,5" stays inside its field, as the file's separator is the semicolon.
        QTest::newRow("semicolons") << QByteArray("a;b;c\n1,5;2;3\n") << rows({"1:a|b|c", "2:1,5|2|3"}) << ';';
        QTest::newRow("tabs") << QByteArray("a\tb\n1, 2\t3\n") << rows({"1:a|b", "2:1, 2|3"}) << '\t';
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFName,b\n\xC3\xA9,2\n")
                                         << rows({"1:Name|b", u8"2:\u00E9|2"}) << ',';
        // The literal is split after \x93 because a hex escape takes every hex digit that follows,
        // and the C, a and f of "Caf" are such digits.
        QTest::newRow("Windows-1252") << QByteArray("Name\n\x93" "Caf\xE9\x94 \x80 5\n")
                                      << rows({"1:Name", u8"2:\u201CCaf\u00E9\u201D \u20AC 5"}) << ',';
        QTest::newRow("quote never closed")
            << QByteArray("a,b\n1,2\n\"open,3\n4,5\n") << rows({"1:a|b", "2:1|2", "3:!a quoted field is never closed"}) << ',';
        // Here the reader picks up again at the next line, unlike after a quote that is never
        // closed.
        QTest::newRow("text after a closing quote")
            << QByteArray("a,b\n\"x\"y,2\n3,4\n") << rows({"1:a|b", "2:!text follows a closing quote", "3:3|4"}) << ',';
    }

    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, records);
        QFETCH(char, separator);
        CsvReader reader;
        QCOMPARE(readAll(bytes, nullptr, &reader), records);
        QCOMPARE(reader.separator(), separator);
    }

    void windows1252IsNamed()
    {
        CsvReader reader;
        // The same reader opens two files in turn, so the second check also shows that the
        // encoding found for the first is not carried over.
        readAll("a\n\xE9\n", nullptr, &reader);
        QCOMPARE(reader.encodingName(), QStringLiteral("Windows-1252"));
        readAll("a\n\xC3\xA9\n", nullptr, &reader);
        QCOMPARE(reader.encodingName(), QStringLiteral("UTF-8"));
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("The file is empty");
        QTest::newRow("only blank lines") << QByteArray("\r\n\n  \n") << QStringLiteral("The file is empty");
        // The length is given because the literal holds a zero byte, at which a QByteArray made
        // from the pointer alone would end.
        QByteArray binary("PNG\x89\x00\x01\x02", 7);
        binary.append(QByteArray(1000, '\x7F'));
        QTest::newRow("binary") << binary << QStringLiteral("binary data");
    }

    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QString error;
        QCOMPARE(readAll(bytes, &error), QStringList{QStringLiteral("open failed")});
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // A record of 10 MB is reported, and the records after it are read as ever.
    void hugeRecordIsReportedAndPassedOver()
    {
        QByteArray bytes("a,b\n1,2\n");
        bytes += "x," + QByteArray(10 * 1024 * 1024, 'y') + "\n";
        bytes += "\"" + QByteArray(3 * 1024 * 1024, 'q') + "\",z\n";
        bytes += "3,4\n";
        QCOMPARE(readAll(bytes), rows({"1:a|b", "2:1|2", "3:!the row is longer than 1 MB",
                                              "4:!the row is longer than 1 MB", "5:3|4"}));
    }

    void writingQuotesWhereNeeded()
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        Exchange::CsvWriter writer(out);
        writer.writeRow({QStringLiteral("plain"), QStringLiteral("a,b"), QStringLiteral("say \"hi\""),
                         QStringLiteral("two\nlines"), QString(), QStringLiteral(" padded "), QStringLiteral("\u00E9")});
        QVERIFY(!writer.failed());
        // Outer blanks are quoted as well as separators, quotes and line breaks. An empty field is
        // written as nothing, and the record ends in CR LF while the break inside a field stays as
        // it was.
        QCOMPARE(out.data(), QByteArray("plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",,\" padded \",\xC3\xA9\r\n"));
    }

    // Protecting formulas, a field that a spreadsheet would evaluate gets an apostrophe;
    // numbers and other text are written as they are, and without protection everything is.
    void formulasProtected_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("protectedLine");
        // The apostrophe goes in front of the field before quoting, so it lands inside the quotes.
        QTest::newRow("equals") << QByteArray("=HYPERLINK(\"http://x\",\"y\")")
                                << QByteArray("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"\r\n");
        QTest::newRow("plus, DDE")
            << QByteArray("+cmd|' /C calc'!A0") << QByteArray("'+cmd|' /C calc'!A0\r\n");
        QTest::newRow("minus sum") << QByteArray("-2+3") << QByteArray("'-2+3\r\n");
        QTest::newRow("at") << QByteArray("@SUM(A1:A2)") << QByteArray("'@SUM(A1:A2)\r\n");
        QTest::newRow("tab") << QByteArray("\t=1") << QByteArray("\"'\t=1\"\r\n");
        QTest::newRow("carriage return") << QByteArray("\r=1") << QByteArray("\"'\r=1\"\r\n");
        QTest::newRow("lone minus") << QByteArray("-") << QByteArray("'-\r\n");
        // A whole number with its sign is left alone, where "-2+3" and a lone "-" are not.
        QTest::newRow("negative amount") << QByteArray("-12.50") << QByteArray("-12.50\r\n");
        QTest::newRow("signed whole number") << QByteArray("+7") << QByteArray("+7\r\n");
        QTest::newRow("equals later") << QByteArray("a=b") << QByteArray("a=b\r\n");
        QTest::newRow("blank first") << QByteArray(" =1") << QByteArray("\" =1\"\r\n");
        QTest::newRow("empty") << QByteArray() << QByteArray("\r\n");
    }

    void formulasProtected()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, protectedLine);
        for (const bool protect : {false, true}) {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            Exchange::CsvWriter writer(out, protect);
            writer.writeRow(std::vector<QByteArray>{field});
            if (protect) {
                QCOMPARE(out.data(), protectedLine);
            } else if (!field.isEmpty()) {
                // Unprotected, the field reads back exactly.
                QCOMPARE(readAll("h\r\n" + out.data()).value(1),
                         QStringLiteral("2:") + QString::fromUtf8(field));
            }
        }
    }
};

QTEST_GUILESS_MAIN(CsvTest)
#include "tst_csv.moc"
