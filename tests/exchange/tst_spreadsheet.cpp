// The spreadsheet export on real collection files, read back by openpyxl: the header row
// frozen and filtered, amounts as numbers in the currency's format, dates as dates, every
// other cell as text, and never a formula, whatever the entries hold.
#include "TestSupport.h"

#include "core/Clock.h"
#include "core/DisplayKeys.h"
#include "core/DisplayLocale.h"
#include "core/Trovel.h"
#include "exchange/Collection.h"
#include "exchange/ExchangeFields.h"
#include "exchange/Export.h"
#include "exchange/Spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

using namespace Exchange;

namespace
{

// Raised before each use, so the directories run case1, case2 and so on. Test functions and data
// rows in one run therefore never share files, even when they use the same names inside.
int serial = 0;

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Creates the directory as well as naming it, because the callers put the collection and the
// export straight into it.
QString freshDir()
{
    const QString dir = TestSupport::tempPath(QStringLiteral("case%1").arg(++serial));
    QDir().mkpath(dir);
    return dir;
}

// Date fields are filled as text: the day number in decimal digits, not a written date. That is
// why the "soon" row can put something into a date field that is no day at all.
QString day(int y, int m, int d)
{
    return QString::number(Clock::dayNumber(QDate(y, m, d)));
}

// Builds the collection the other helpers work on and returns its path, or an empty string when it
// could not be created; the error text is dropped then. Entries are written in the order given,
// which the tests rely on when they look for the first one in row 2.
QString makeCollection(const QString &dir, const QVector<TrovelRecord> &entries)
{
    const QString path = dir + QStringLiteral("/c.TRV");
    TrovelRecord buffer;
    // The file works through this buffer: add() takes no argument, so a record has to be copied
    // into the buffer first. The buffer is declared before the file and so is destroyed after it.
    KeyedFile file(trovelDeclaration(), buffer);
    QString error;
    if (!createCollection(file, buffer, path, &error))
        return QString();
    // Each entry is taken by value, because building the display keys changes the record and the
    // caller's list is const.
    for (TrovelRecord e : entries) {
        // The keys have to be built before the copy into the buffer, or the record would be added
        // without them.
        buildDisplayKeys(e);
        buffer = e;
        file.add();
    }
    // Closed before the path is handed back, since the tests open the same file again for the
    // export.
    file.close();
    return path;
}

// Opens the collection, writes the xlsx and closes again. A failure of either step comes back as
// false with its message in the same error string, so callers need one check. The false passed to
// openCollection is the setting used for exporting; the test that writes captions passes true.
bool exportTo(const QString &collection, const QString &out, const DisplayLocale &form,
              int *written, QString *error)
{
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    if (!openCollection(file, collection, false, error))
        return false;
    // The result is kept so that the file is closed whether the export succeeded or not.
    const bool ok = exportXlsx(file, out, form, written, error);
    file.close();
    return ok;
}

// One cell as openpyxl reads it.
struct Cell {
    QString type; // openpyxl's letter: s text, n number, d date, f formula
    QVariant value;
    QString format;
};

// A sheet as readBack() fills it. A non-empty error means the remaining members cannot be relied
// on, so tests look at it first or compare a cell type that an empty cell cannot match.
struct Sheet {
    QString name, freeze, filter;
    // Looking up a missing cell with value() gives a default Cell with an empty type, which fails
    // a type comparison. To prove that a cell is absent, use contains().
    QMap<QPair<int, int>, Cell> cells; // by (row, column), both from 1
    QString error;
};

// Runs the reader script in a separate Python process and parses the JSON it prints: an array of
// sheets, each an object with name, freeze, filter and cells. The workbook is thus judged by a
// library other than the exporter's own code.
Sheet readBack(const QString &xlsx)
{
    Sheet sheet;
    QProcess python;
    python.start(QStringLiteral(TROVELLA_PYTHON), {QStringLiteral(XLSX_READER), xlsx});
    // waitForFinished() is also false when Python could not be started or took longer than 60
    // seconds. In those cases the error may hold no more than the fixed text, as nothing was
    // written to standard error.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        sheet.error = QStringLiteral("openpyxl could not read it: ") +
                      QString::fromUtf8(python.readAllStandardError());
        return sheet;
    }
    // Output that is not JSON gives an empty array here, so it is reported as "0 sheets" instead
    // of passing for an empty sheet.
    const QJsonArray sheets = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    if (sheets.size() != 1) {
        sheet.error = QStringLiteral("%1 sheets").arg(sheets.size());
        return sheet;
    }
    const QJsonObject s = sheets.at(0).toObject();
    sheet.name = s.value(QStringLiteral("name")).toString();
    sheet.freeze = s.value(QStringLiteral("freeze")).toString();
    sheet.filter = s.value(QStringLiteral("filter")).toString();
    // A cell arrives as five values in fixed order: row, column, type letter, value, number
    // format. The reader script and these indexes have to change together.
    for (const QJsonValue &v : s.value(QStringLiteral("cells")).toArray()) {
        const QJsonArray c = v.toArray();
        sheet.cells.insert({c.at(0).toInt(), c.at(1).toInt()},
                           Cell{c.at(2).toString(), c.at(3).toVariant(), c.at(4).toString()});
    }
    return sheet;
}

// The sheet's column of an export's caption, from 1.
int column(const QString &caption)
{
    // A field's place in exchangeFields() is its column, so index 0 is column 1. The search uses
    // the built-in captions, which is why a column still has to be looked up by its old caption
    // after a collection has renamed it.
    const QVector<ExchangeField> &fields = exchangeFields();
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).caption == caption)
            return i + 1;
    // Callers use the result directly as a column or, less one, as an index, so the caption passed
    // must match one of the fields exactly.
    return -1;
}

} // namespace

class SpreadsheetTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test function, so the isolation is in place before
    // freshDir() asks for a path.
    void initTestCase() { TestSupport::isolate(); }

    // Every field of an entry in the cell its type asks for; text that looks like a
    // formula, a number or a date stays the text it is.
    void cellsAreTyped_data()
    {
        // The rows below give their values in the order of these columns, and QFETCH finds them by
        // name and type. "stored" is what goes into the record, and the last three are what the
        // cell must read back as.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        const QString money = QStringLiteral("\"$\"#,##0.00");
        // The last character lies outside the basic plane and takes two UTF-16 units in a QString.
        // It has to come back as one character, not as two broken halves.
        QTest::newRow("text") << S("Name") << QStringLiteral("\u00C9t\u00E9 \U0001F47C") << S("s")
                              << QVariant(QStringLiteral("\u00C9t\u00E9 \U0001F47C"))
                              << S("General");
        QTest::newRow("lines") << S("Description") << S("first\nsecond") << S("s")
                               << QVariant(S("first\nsecond")) << S("General");
        QTest::newRow("amount") << S("Value") << S("1250.00") << S("n") << QVariant(1250.0)
                                << money;
        // Stored with one decimal and read back as the number -3.5. The second decimal is a matter
        // of the format alone, so the value itself is not rounded or padded.
        QTest::newRow("negative amount")
            << S("Purchase Price") << S("-3.5") << S("n") << QVariant(-3.5) << money;
        // An amount field does not force a number: text that cannot be read as one is kept as
        // text, and the currency format is dropped with it.
        QTest::newRow("amount that is no number")
            << S("Value") << S("about 30") << S("s") << QVariant(S("about 30")) << S("General");
        // JSON has no date type, so the reader hands a date over as ISO text with midnight as its
        // time. The type letter d is what tells it from a text cell.
        QTest::newRow("date") << S("Purchase Date") << day(2019, 3, 15) << S("d")
                              << QVariant(S("2019-03-15T00:00:00")) << S("yyyy-mm-dd");
        // The 1900 date system counts a 29 February 1900 that never was, so serial numbers before
        // 1 March 1900 do not name the same day in every program. Such a date is written as ISO
        // text instead, with type s and no date format.
        QTest::newRow("date before March 1900") << S("Date Lent") << day(1899, 12, 31) << S("s")
                                                << QVariant(S("1899-12-31")) << S("General");
        QTest::newRow("date that is no day")
            << S("Date Given") << S("soon") << S("s") << QVariant(S("soon")) << S("General");
        // As a number, 007 would come back as 7 and lose its zeros.
        QTest::newRow("leading zeros")
            << S("Series #") << S("007") << S("s") << QVariant(S("007")) << S("General");
        // Digits alone do not make a number. The field decides, and this one holds text even when
        // a year is all it contains.
        QTest::newRow("digits") << S("Year Made") << S("1921") << S("s") << QVariant(S("1921"))
                                << S("General");
        // This row and the next three start with =, +, - and @, the characters with which
        // spreadsheet programs may begin a formula. Each must come back unchanged, with no
        // apostrophe or blank put before it.
        QTest::newRow("equals formula")
            << S("Description") << S("=HYPERLINK(\"http://example.com\",\"x\")") << S("s")
            << QVariant(S("=HYPERLINK(\"http://example.com\",\"x\")")) << S("General");
        QTest::newRow("plus, a command") << S("Series") << S("+cmd|' /C calc'!A0") << S("s")
                                         << QVariant(S("+cmd|' /C calc'!A0")) << S("General");
        // Taken as a formula this would show 1, so the unchanged text proves that nothing was
        // computed.
        QTest::newRow("minus") << S("Manufacturer") << S("-2+3") << S("s") << QVariant(S("-2+3"))
                               << S("General");
        QTest::newRow("at") << S("Lent To") << S("@SUM(A1:A2)") << S("s")
                            << QVariant(S("@SUM(A1:A2)")) << S("General");
    }

    void cellsAreTyped()
    {
        QFETCH(QString, caption);
        QFETCH(QString, stored);
        QFETCH(QString, type);
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        TrovelRecord e;
        // Gives the entry a name for the rows that test another field. In the "text" row the
        // tested field is Name itself, and setText() below replaces this one.
        e.NAME = QStringLiteral("Angel");
        // Goes from caption to column to the field number that setText() takes, so the rows can
        // name fields by the captions a user sees.
        const int field = exchangeFields().at(column(caption) - 1).field;
        e.setText(field, stored);
        const QString dir = freshDir();
        const QString collection = makeCollection(dir, {e});
        int written = 0;
        QString error;
        QVERIFY2(exportTo(collection, dir + QStringLiteral("/out.xlsx"), DisplayLocale::plain(),
                          &written, &error),
                 qPrintable(error));
        // Counts entries only; the header row is not included.
        QCOMPARE(written, 1);
        const Sheet sheet = readBack(dir + QStringLiteral("/out.xlsx"));
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        // Row 1 holds the captions, so the single entry is in row 2.
        const Cell cell = sheet.cells.value({2, column(caption)});
        QCOMPARE(cell.type, type);
        QCOMPARE(cell.value, value);
        QCOMPARE(cell.format, format);
        // Looks at the whole sheet, captions included, not just at the cell under test.
        for (const Cell &c : sheet.cells)
            QVERIFY2(c.type != QLatin1String("f"), qPrintable(c.value.toString()));
    }

    // The header row of captions, frozen and filtered over every row; the entries in record
    // order, deleted ones and earlier versions left out; the created stamp as a date and time.
    void sheetOfTheCollection()
    {
        QVector<TrovelRecord> entries;
        // Not in alphabetical order on purpose: sorted by name, Angel would come first, so Zebra
        // in row 2 shows that record order is kept.
        for (const char *name : {"Zebra", "Angel", "Bear"}) {
            TrovelRecord e;
            e.NAME = QString::fromLatin1(name);
            // Day and time are two fields of the record, and the export joins them in the one
            // Created column checked at the end.
            e.CREATEDDATE = Clock::dayNumber(QDate(2024, 3, 5));
            e.CREATEDTIME = Clock::clockValue(QTime(14, 30, 15));
            entries << e;
        }
        // Bear is still written to the file, only marked as deleted. With three records stored, a
        // count of 2 shows that the export leaves it out.
        entries[2].DELETED = 1;
        const QString dir = freshDir();
        const QString collection = makeCollection(dir, entries);
        const QString out = dir + QStringLiteral("/out.xlsx");
        int written = 0;
        QString error;
        QVERIFY2(exportTo(collection, out, DisplayLocale::plain(), &written, &error),
                 qPrintable(error));
        QCOMPARE(written, 2);
        const Sheet sheet = readBack(out);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        QCOMPARE(sheet.name, QStringLiteral("Collection"));
        // A2 is the first cell that scrolls, so row 1 stays in view and no column is frozen.
        QCOMPARE(sheet.freeze, QStringLiteral("A2"));
        const int columns = int(exchangeFields().size());
        // With 24 fields the last column is 'A' + 23, or X, and with two entries the last row is
        // 3, which gives A1:X3. The single letter holds for up to 26 columns.
        QCOMPARE(sheet.filter,
                 QStringLiteral("A1:%1%2").arg(QChar(QLatin1Char('A' + columns - 1))).arg(3));
        for (int c = 1; c <= columns; ++c) {
            QCOMPARE(sheet.cells.value({1, c}).type, QStringLiteral("s"));
            QCOMPARE(sheet.cells.value({1, c}).value.toString(),
                     exchangeFields().at(c - 1).caption);
        }
        QCOMPARE(sheet.cells.value({2, column(QStringLiteral("Name"))}).value,
                 QVariant(QStringLiteral("Zebra")));
        QCOMPARE(sheet.cells.value({3, column(QStringLiteral("Name"))}).value,
                 QVariant(QStringLiteral("Angel")));
        // Asks whether the cell exists at all, as value() would give an empty Cell either way.
        QVERIFY(!sheet.cells.contains({4, column(QStringLiteral("Name"))}));
        const Cell created = sheet.cells.value({2, column(QStringLiteral("Created"))});
        QCOMPARE(created.type, QStringLiteral("d"));
        QCOMPARE(created.value, QVariant(QStringLiteral("2024-03-05T14:30:15")));
    }

    // The custom fields a collection renamed head their columns under its names, in the
    // spreadsheet and in CSV alike; the others keep theirs.
    void renamedFieldsHeadTheirColumns()
    {
        TrovelRecord e;
        e.NAME = QStringLiteral("Angel");
        // The record's CUSTOM2 is the field captioned Custom1, as the checks below show: the value
        // D is expected in that column. Names in the record and captions are one apart here.
        e.CUSTOM2 = QStringLiteral("D");
        const QString dir = freshDir();
        const QString collection = makeCollection(dir, {e});
        {
            // This first opening passes true because the captions are written into the collection.
            // It is closed again before the export opens the file, so the new name has to come
            // from the disk.
            TrovelRecord buffer;
            KeyedFile file(trovelDeclaration(), buffer);
            QString error;
            QVERIFY2(openCollection(file, collection, true, &error), qPrintable(error));
            FieldCaptions captions;
            // Index 1 belongs to the field captioned Custom1. Only this entry is set, so that
            // Custom2 can show that an unnamed field keeps its built-in caption.
            captions.own[1] = QStringLiteral("Mint mark");
            QVERIFY(captions.write(file, buffer));
            file.close();
        }
        const QString out = dir + QStringLiteral("/out.xlsx");
        int written = 0;
        QString error;
        QVERIFY2(exportTo(collection, out, DisplayLocale::plain(), &written, &error),
                 qPrintable(error));
        const Sheet sheet = readBack(out);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        QCOMPARE(sheet.cells.value({1, column(QStringLiteral("Custom1"))}).value.toString(),
                 QStringLiteral("Mint mark"));
        QCOMPARE(sheet.cells.value({2, column(QStringLiteral("Custom1"))}).value.toString(),
                 QStringLiteral("D"));
        QCOMPARE(sheet.cells.value({1, column(QStringLiteral("Custom2"))}).value.toString(),
                 QStringLiteral("Custom2"));

        // exportTo() writes xlsx only, so for CSV the collection is opened here and exportCsv()
        // called directly.
        TrovelRecord buffer;
        KeyedFile file(trovelDeclaration(), buffer);
        QVERIFY2(openCollection(file, collection, false, &error), qPrintable(error));
        const QString csv = dir + QStringLiteral("/out.csv");
        QVERIFY2(exportCsv(file, csv, &written, &error), qPrintable(error));
        file.close();
        QFile read(csv);
        QVERIFY(read.open(QIODevice::ReadOnly));
        // Only the first line is read, so a value in the entry cannot be mistaken for a caption.
        const QString header = QString::fromUtf8(read.readLine());
        // The commas on both sides make this match a whole caption. It works because the custom
        // columns are neither first nor last in the row.
        QVERIFY2(header.contains(QStringLiteral(",Mint mark,")), qPrintable(header));
        QVERIFY(header.contains(QStringLiteral(",Custom2,")));
        QVERIFY(!header.contains(QStringLiteral(",Custom1,")));
    }

    // Amounts carry the user's currency symbol, on its side, with or without a blank.
    void currencyFollowsTheForm_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("after");
        QTest::addColumn<bool>("spaced");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("format");
        QTest::newRow("dollar") << S("$") << false << false << true << S("\"$\"#,##0.00");
        QTest::newRow("euro after")
            << S("\u20AC") << true << true << true << S("#,##0.00\" \u20AC\"");
        QTest::newRow("franc before, spaced")
            << S("CHF") << false << true << true << S("\"CHF \"#,##0.00");
        QTest::newRow("not grouped") << S("kr") << true << false << false << S("0.00\"kr\"");
        QTest::newRow("no symbol") << S("") << false << false << true << S("#,##0.00");
        // A quote inside the symbol would end the literal part too early, so it is dropped: a"b
        // becomes "ab".
        QTest::newRow("a quote in the symbol")
            << S("a\"b") << false << false << true << S("\"ab\"#,##0.00");
    }

    void currencyFollowsTheForm()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, after);
        QFETCH(bool, spaced);
        QFETCH(bool, grouped);
        QFETCH(QString, format);
        DisplayLocale form;
        form.currencySymbol = symbol;
        form.symbolAfter = after;
        form.symbolSpaced = spaced;
        // Grouping is switched off by a null separator. With it the format is #,##0.00, without it
        // 0.00.
        form.groupSeparator = grouped ? QLatin1Char(',') : QChar();
        // The format is checked twice: here as the function returns it, and below as it comes back
        // from the workbook, where its quotes must have survived being written as XML.
        QCOMPARE(currencyFormat(form), format);
        TrovelRecord e;
        e.NAME = QStringLiteral("Angel");
        e.VALUE = QStringLiteral("12.50");
        const QString dir = freshDir();
        const QString collection = makeCollection(dir, {e});
        int written = 0;
        QString error;
        QVERIFY2(exportTo(collection, dir + QStringLiteral("/out.xlsx"), form, &written, &error),
                 qPrintable(error));
        // A failed read is not reported separately here; it leaves an empty Cell, which the type
        // comparison then rejects.
        const Cell cell = readBack(dir + QStringLiteral("/out.xlsx"))
                              .cells.value({2, column(QStringLiteral("Value"))});
        QCOMPARE(cell.type, QStringLiteral("n"));
        QCOMPARE(cell.format, format);
    }

    // LibreOffice reads the same values as they are meant to show: amounts in their
    // currency's format, dates as dates, and text that looks like a formula as that text,
    // never run (a formula would show what it computes).
    void readByLibreOffice()
    {
        // A missing LibreOffice fails the test instead of skipping it, so a machine without it
        // cannot pass unnoticed.
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        QVERIFY2(!office.isEmpty(),
                 "LibreOffice (soffice) is not installed: run scripts/install-deps.sh");
        TrovelRecord e;
        e.NAME = QStringLiteral("=HYPERLINK(\"http://x.io\")");
        e.CATEGORY = QStringLiteral("Toys");
        e.SERIES = QStringLiteral("-2+3");
        e.VALUE = QStringLiteral("1250.00");
        e.PURPRICE = QStringLiteral("-3.5");
        e.PURDATE = day(2019, 3, 15);
        e.DESCRIPTION = QStringLiteral("+cmd|' /C calc'!A0");
        e.LENTTO = QStringLiteral("@SUM(A1:A2)");
        e.CREATEDDATE = Clock::dayNumber(QDate(2024, 3, 5));
        e.CREATEDTIME = Clock::clockValue(QTime(14, 30, 15));
        // The Changed stamp repeats the Created one, so both last columns of the expected row show
        // the same text.
        e.CHANGEDDATE = e.CREATEDDATE;
        e.CHANGEDTIME = e.CREATEDTIME;
        const QString dir = freshDir();
        const QString collection = makeCollection(dir, {e});
        int written = 0;
        QString error;
        QVERIFY2(exportTo(collection, dir + QStringLiteral("/out.xlsx"), DisplayLocale::plain(),
                          &written, &error),
                 qPrintable(error));
        // Converted to CSV with every cell as shown, in a profile of its own.
        QProcess convert;
        // Puts errors and normal output in one stream, so the message of a failed check below
        // holds everything LibreOffice said.
        convert.setProcessChannelMode(QProcess::MergedChannels);
        // The separate profile keeps the conversion independent of a LibreOffice the user has
        // open, which could otherwise take over the request. In the filter options, 44 and 34 are
        // the character codes of the comma and the double quote seen in the expected lines.
        convert.start(
            office,
            {QStringLiteral("-env:UserInstallation=") +
                 QUrl::fromLocalFile(dir + QStringLiteral("/profile")).toString(),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true"),
             QStringLiteral("--outdir"), dir + QStringLiteral("/converted"),
             dir + QStringLiteral("/out.xlsx")});
        QVERIFY(convert.waitForFinished(120000));
        const QByteArray said = convert.readAll();
        // The converter names its result after the input, so out.xlsx becomes out.csv in the
        // output directory. Whether this file opens is the real test of the conversion, as the
        // exit code is not looked at.
        QFile csv(dir + QStringLiteral("/converted/out.csv"));
        QVERIFY2(csv.open(QIODevice::ReadOnly), said.constData());
        // Splitting at line feeds is enough because no field of this entry contains one, so the
        // entry takes up exactly one line.
        const QList<QByteArray> lines = csv.readAll().split('\n');
        // Spells the captions out in their order, where the other tests take them from
        // exchangeFields(). Adding, renaming or moving a field has to be followed here.
        QCOMPARE(
            lines.value(0).trimmed(),
            QByteArray(
                "Name,Category,Series,Series #,Manufacturer,Condition,Artist,Value,Year "
                "Made,Location,"
                "Purchase Date,Stock #,Purchased From,Custom1,Purchase Price,Custom2,Description,"
                "Librarian,Date Lent,Lent To,Date Given,Given To,Created,Changed"));
        // Only cells with a comma or a quote are quoted. So 1250.00 shows as "$1,250.00" in
        // quotes, -3.5 as plain -$3.50, and the quotes inside the name are doubled.
        QCOMPARE(lines.value(1).trimmed(),
                 QByteArray(
                     "\"=HYPERLINK(\"\"http://"
                     "x.io\"\")\",Toys,-2+3,,,,,\"$1,250.00\",,,2019-03-15,,,,-$3.50,,"
                     "+cmd|' /C calc'!A0,,,@SUM(A1:A2),,,2024-03-05 14:30:15,2024-03-05 14:30:15"));
    }

    // A place that cannot take the file gets a message naming it, and a file already there
    // is left as it was.
    void placesThatCannotBeWritten_data()
    {
        // Targets are relative to the case's own directory, where the test sets up both the folder
        // and the file.txt that stand in the way.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << S("folder") << S("it is a folder");
        QTest::newRow("no such folder") << S("none/out.xlsx") << S("");
        QTest::newRow("below a file") << S("file.txt/out.xlsx") << S("");
    }

    void placesThatCannotBeWritten()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        TrovelRecord e;
        e.NAME = QStringLiteral("Angel");
        const QString dir = freshDir();
        const QString collection = makeCollection(dir, {e});
        QDir(dir).mkdir(QStringLiteral("folder"));
        QFile file(dir + QStringLiteral("/file.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("keep") == 4);
        file.close();
        int written = 0;
        QString error;
        const QString out = dir + QLatin1Char('/') + target;
        QVERIFY(!exportTo(collection, out, DisplayLocale::plain(), &written, &error));
        // The message starts with the path in the platform's own separators, so the comparison has
        // to convert it the same way.
        QVERIFY2(error.startsWith(QDir::toNativeSeparators(out) +
                                  QStringLiteral(" cannot be written: ")),
                 qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(QFileInfo(dir + QStringLiteral("/folder")).isDir());
        // The same QFile is opened again after its close() above. Its four bytes show that the
        // failed export did not touch the file standing in the path.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }
};

// Nothing here needs a GUI: the workbooks are written and read as files, so a core application is
// enough.
QTEST_GUILESS_MAIN(SpreadsheetTest)
#include "tst_spreadsheet.moc"
