// Import and export on real collection files: column matching, values read as typing
// reads them, the rows that cannot be read, one transaction, Tellico collections, photos,
// and a collection that goes out and comes back unchanged.
#include "CollectionFixture.h"
#include "PhotoFiles.h"
#include "TestSupport.h"

#include "exchange/Collection.h"
#include "exchange/Csv.h"
#include "exchange/Export.h"
#include "exchange/Import.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Photos.h"
#include "core/Picture.h"
#include "core/DisplayKeys.h"
#include "core/Trovel.h"
#include "print/PhotoImage.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <random>
#include <zip.h>

using namespace Exchange;

namespace {

// Counts the folders handed out by freshPath; every helper that makes a file goes through it or is
// given a path under such a folder.
int serial = 0;

// Makes a new folder for every call and gives the path of the name inside it, without creating the
// file. Two files of the same name therefore do not meet, and a file beside another is there only
// if a test put it there. Tests that need several files together take the folder of one path and
// use writeInto.
QString freshPath(const QString &name)
{
    const QString dir = TestSupport::tempPath(QStringLiteral("case%1").arg(++serial));
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// Puts the bytes in a folder of their own and gives the path, or a null string when the file
// cannot be opened or is written short. A collection copied this way leaves behind whatever lay
// beside it, which the missing cover test relies on.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = freshPath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// A collection with its header record and the given entries, closed.
QByteArray readFile(const QString &path)
{
    // The whole file as bytes, with nothing converted, so two states of a collection can be
    // compared byte for byte. A file that cannot be opened gives an empty array.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates a collection in a new folder, adds the entries in the order given and closes it, so that
// a test can open it for writing afterwards. Callers that pass entries run buildDisplayKeys on
// them first. The path returned is null when the collection cannot be created.
QString makeCollection(const QVector<TrovelRecord> &entries = {})
{
    const QString path = freshPath(QStringLiteral("c.TRV"));
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    QString error;
    if (!createCollection(file, buffer, path, &error))
        return QString();
    for (const TrovelRecord &e : entries) {
        // The file was constructed over this buffer and add() takes the record from it, so the
        // entry has to be copied in before the call.
        buffer = e;
        file.add();
    }
    file.close();
    return path;
}

// The live entries of a collection, in record order, and whether it opened with its keys whole.
QVector<TrovelRecord> entriesOf(const QString &path, bool *keysWhole = nullptr)
{
    QVector<TrovelRecord> out;
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    // The file is opened for reading and denies nothing to others.
    file.open(KeyedFile::Read | KeyedFile::DenyNone);
    // Errors::code() tells how the latest operation went, so it is read directly after open(),
    // before another call on the file can replace it.
    if (keysWhole)
        *keysWhole = Errors::code() == 0;
    if (Errors::code() != 0)
        return out;
    file.setToStart();
    // The first record of a collection is its header and no entry; the flag passes over it. The
    // walk ends when next() leaves a code other than 0, as it does past the last record.
    bool header = true;
    for (file.next(); Errors::code() == 0; file.next()) {
        // Records with DELETED set are earlier versions or removed entries. They stay in the file,
        // so they must be left out here for the counts in the tests to hold.
        if (!header && buffer.DELETED == 0)
            out.push_back(buffer);
        header = false;
    }
    file.close();
    return out;
}

// What one import gave, step by step. The initial values stand for steps that were not reached: if
// planning or opening the collection fails, end is still Failed, added is 0 and error says why.
struct Imported {
    bool planned = false;
    QString error;
    ImportCheck check;
    ImportEnd end = ImportEnd::Failed;
    int added = 0;
    QVector<RowProblem> photoProblems;
};

// Imported as the window and the command line import: with the program's photo reader.
Imported importInto(const QString &collection, const QString &input, const DateOrder *order = nullptr,
                    const std::function<bool(int)> &progress = nullptr)
{
    Imported r;
    ImportPlan plan;
    // Planning comes first and reads the input; nothing has been done to the collection when it
    // fails.
    r.planned = planImport(input, &plan, &r.error, &PhotoImage::fromFile);
    if (!r.planned)
        return r;
    // A chosen order has to replace the planned one before the check, as both the check and the
    // run convert dates by the plan's mapping.
    if (order)
        plan.mapping.dateOrder = *order;
    // The check converts the rows without a collection, so its problems are known before the file
    // is opened for writing.
    r.check = checkImport(plan);
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    // The third argument asks for writing, which is refused while another holder denies it.
    if (!openCollection(file, collection, true, &r.error))
        return r;
    // The count, the error and the photo problems are filled in by the run. The file is closed
    // whatever the end is, so the caller can open the collection again to see what was left in it.
    r.end = runImport(plan, file, buffer, progress, &r.added, &r.error, &r.photoProblems);
    file.close();
    return r;
}

// The main photo of every live entry, by the entry's name (a null photo for none).
QMap<QString, Photo> photosByName(const QString &path)
{
    // Works in two passes over one open file: the first walks the records and notes the position
    // and name of the live entries, the second reads the photos by position. The map is keyed by
    // name, so entries of the same name would fall together; the tests that call this give their
    // entries different names.
    QMap<QString, Photo> out;
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    file.setName(path);
    file.open(KeyedFile::Read | KeyedFile::DenyNone);
    if (Errors::code() != 0)
        return out;
    QVector<QPair<qint64, QString>> named;
    file.setToStart();
    bool header = true;
    for (file.next(); Errors::code() == 0; file.next()) {
        if (!header && buffer.DELETED == 0)
            named.push_back({file.position(), buffer.NAME});
        header = false;
    }
    // Photos works on the open file, so the photos are read before it is closed.
    Photos photos(file);
    for (const auto &n : named)
        out.insert(n.second, photos.read(n.first));
    file.close();
    return out;
}

using CollectionFixture::rawNumber;

// Unlike writeFile, this writes to the exact path given and makes the missing folders on the way.
// It is how a CSV file and the photos it names come to lie in the same folder.
QString writeInto(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// A small image, made different from every other by its number.
QByteArray numberedImage(int number, const char *format)
{
    // The size varies with the number and so does the corner pixel, whose red and green hold the
    // low and high byte. Number 300 gives 44 x 19 pixels with red 44 and green 1. Below 65536 no
    // two numbers share that pixel before the image is encoded.
    QImage image = PhotoFiles::gradient(24 + number % 40, 16 + number % 9);
    image.setPixel(0, 0, qRgb(number % 256, number / 256 % 256, 7));
    return PhotoFiles::encoded(image, format);
}

// The date fields of an entry that are text, such as PURDATE and DATELENT, hold the day number in
// digits; this gives that form for comparing. CREATEDDATE is a number and is compared with
// Clock::dayNumber directly.
QString day(int y, int m, int d) { return QString::number(Clock::dayNumber(QDate(y, m, d))); }

// Builds an archive with one member and gives its bytes. The name defaults to the member that a
// Tellico archive must have; another name makes an archive that lacks it.
QByteArray zipped(const QByteArray &xml, const char *name = "tellico.xml")
{
    const QString path = freshPath(QStringLiteral("built.zip"));
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // With 0 as its last argument libzip neither copies nor frees the buffer, so the bytes must
    // stay alive until the archive is closed.
    zip_source_t *src = zip_source_buffer(z, xml.constData(), zip_uint64_t(xml.size()), 0);
    zip_file_add(z, name, src, ZIP_FL_OVERWRITE);
    // Closing is what writes the archive to disk; the file can be read back only after it.
    zip_close(z);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A zip archive of the members, stored in that order.
QByteArray zippedMembers(const QVector<QPair<const char *, QByteArray>> &members)
{
    const QString path = freshPath(QStringLiteral("members.zip"));
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // The sources point into the caller's vector, which therefore has to live until zip_close
    // below has written them.
    for (const auto &m : members)
        zip_file_add(z, m.first,
                     zip_source_buffer(z, m.second.constData(), zip_uint64_t(m.second.size()), 0),
                     ZIP_FL_OVERWRITE);
    zip_close(z);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A Tellico collection's start, up to its first field (the title).
const QByteArray tellicoStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE tellico PUBLIC \"-//Robby Stephenson/DTD Tellico V11.0//EN\" \"http://periapsis.org/tellico/dtd/v11/tellico.dtd\">\n"
    "<tellico xmlns=\"http://periapsis.org/tellico/\" syntaxVersion=\"11\">\n"
    " <collection title=\"My Coins\" type=\"8\">\n"
    "  <fields>\n"
    "   <field flags=\"8\" title=\"Title\" category=\"General\" format=\"1\" type=\"1\" name=\"title\"/>\n";

// The first entry holds a value for each kind of conversion: a price with its currency sign, a
// date in three elements, escaped characters, a field with several values and a country, which has
// no field of its own. The second entry leaves most of them out, to show what a missing value
// becomes. The text starts with tellicoStart, which must stay defined above it in this file, since
// constants are constructed in the order of their definitions.
const QByteArray tellicoXml = tellicoStart +
    "   <field flags=\"6\" title=\"Year\" category=\"General\" format=\"4\" type=\"6\" name=\"year\"/>\n"
    "   <field flags=\"6\" title=\"Country\" category=\"General\" format=\"0\" type=\"1\" name=\"country\"/>\n"
    "   <field flags=\"0\" title=\"Purchase Price\" category=\"Personal\" format=\"4\" type=\"1\" name=\"pur_price\"/>\n"
    "   <field flags=\"0\" title=\"Purchase Date\" category=\"Personal\" format=\"4\" type=\"12\" name=\"pur_date\"/>\n"
    "   <field flags=\"3\" title=\"Grade\" category=\"General\" format=\"4\" type=\"3\" name=\"grade\"/>\n"
    "   <field flags=\"7\" title=\"Comments\" category=\"Personal\" format=\"4\" type=\"2\" name=\"comments\"/>\n"
    "   <field flags=\"7\" title=\"Mints\" category=\"General\" format=\"4\" type=\"1\" name=\"mint\"/>\n"
    "  </fields>\n"
    "  <entry id=\"1\">\n"
    "   <title>Buffalo Nickel</title>\n"
    "   <year>1913</year>\n"
    "   <country>USA</country>\n"
    "   <pur_price>$12.50</pur_price>\n"
    "   <pur_date><year>2004</year><month>3</month><day>9</day></pur_date>\n"
    "   <grade>Fine</grade>\n"
    "   <comments>From &lt;grandfather&gt;'s tin</comments>\n"
    "   <mints><mint>Denver</mint><mint>San Francisco</mint></mints>\n"
    "  </entry>\n"
    "  <entry id=\"2\">\n"
    "   <title>Morgan Dollar</title>\n"
    "   <year>1921</year>\n"
    "  </entry>\n"
    " </collection>\n"
    "</tellico>\n";

// A small collection as Tellico saves it: its loans kept after the collection, each naming
// its entry by the entry's id.
const QByteArray tellicoWithLoans = tellicoStart +
    "   <field flags=\"0\" title=\"Loaned\" category=\"Personal\" format=\"4\" type=\"4\" name=\"loaned\"/>\n"
    "  </fields>\n"
    "  <entry id=\"1\">\n"
    "   <title>Buffalo Nickel</title>\n"
    "   <loaned>true</loaned>\n"
    "  </entry>\n"
    "  <entry id=\"2\">\n"
    "   <title>Morgan Dollar</title>\n"
    "  </entry>\n"
    "  <entry id=\"5\">\n"
    "   <title>Peace Dollar</title>\n"
    "   <loaned>true</loaned>\n"
    "  </entry>\n"
    " </collection>\n"
    " <borrowers>\n"
    "  <borrower name=\"Ann Example\" uid=\"KABC:1\">\n"
    "   <loan uid=\"a1\" entryRef=\"1\" loanDate=\"2024-02-03\" dueDate=\"2024-03-01\">for the show</loan>\n"
    "   <loan uid=\"a2\" entryRef=\"5\" loanDate=\"2021-06-30\"/>\n"
    "  </borrower>\n"
    "  <borrower name=\"Ben Sample\" uid=\"KABC:2\">\n"
    "   <loan uid=\"b1\" entryRef=\"5\" loanDate=\"2023-11-12\"/>\n"
    "   <loan uid=\"b2\" entryRef=\"9\" loanDate=\"2023-11-12\"/>\n"
    "  </borrower>\n"
    " </borrowers>\n"
    "</tellico>\n";

} // namespace

// The tests follow an import through its stages: planImport reads the input and matches columns to
// fields, checkImport converts the rows and lists those it cannot read, and runImport adds the
// rest to an open collection in one transaction. Most go through importInto, which does the three
// in that order, and then open the collection afresh with entriesOf or photosByName, so that what
// was stored is compared and not what was in memory. Each test makes its own files, so none
// depends on another having run.
class ImportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestSupport::isolate();
        // The fixed clock makes the stamps of imported entries predictable: valuesReadAsTyped
        // expects the day number of 5 March 2024.
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15, 250)));
    }

    // The second column is the declared name of the field that the column should reach, empty
    // where nothing matches.
    void columnsMatchByCaptionOrName_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("field");
        QTest::newRow("caption") << QStringLiteral("Purchase Price") << QStringLiteral("PURPRICE");
        QTest::newRow("case and blanks") << QStringLiteral("  purchased FROM ") << QStringLiteral("PURFROM");
        // The number sign carries meaning and is not dropped like other punctuation: without it
        // "Series #" would be the same as "series", which goes to another field.
        QTest::newRow("number sign") << QStringLiteral("Series #") << QStringLiteral("SERIESNUM");
        QTest::newRow("number spelled") << QStringLiteral("Series Number") << QStringLiteral("SERIESNUM");
        QTest::newRow("series alone") << QStringLiteral("series") << QStringLiteral("SERIES");
        QTest::newRow("stock") << QStringLiteral("Stock #") << QStringLiteral("CUSTOM1");
        // A caption wins over a field's name. "Custom1" is also the name of the field that "Stock
        // #" reaches, yet it has to go to CUSTOM2.
        QTest::newRow("caption before name") << QStringLiteral("Custom1") << QStringLiteral("CUSTOM2");
        QTest::newRow("field name") << QStringLiteral("MANUF") << QStringLiteral("MANUF");
        // Hyphens and colons do not count, so the column matches as "Lent To" would.
        QTest::newRow("punctuation") << QStringLiteral("Lent-To:") << QStringLiteral("LENTTO");
        QTest::newRow("description") << QStringLiteral("Description") << QStringLiteral("DESCRIPTION");
        QTest::newRow("unknown") << QStringLiteral("Colour") << QString();
        // As people name their own columns, and other programs' exports.
        const char *named[][2] = {
            {"No.", "CUSTOM1"},
            {"Worth now", "VALUE"},
            {"Bought on", "PURDATE"},
            {"Shelf", "LOCATION"},
            {"Titel", "NAME"},
            {"Bezeichnung", "NAME"},
            {"Kategorie", "CATEGORY"},
            {"Wert", "VALUE"},
            {"Kaufpreis", "PURPRICE"},
            {"Kaufdatum", "PURDATE"},
            {"Hersteller", "MANUF"},
            {"Zustand", "CONDITION"},
            {"Standort", "LOCATION"},
            {"Titre", "NAME"},
            {"Catégorie", "CATEGORY"},
            {"Valeur", "VALUE"},
            {"Prix d'achat", "PURPRICE"},
            {"Date d'achat", "PURDATE"},
            {"Fabricant", "MANUF"},
            {"État", "CONDITION"},
            {"Emplacement", "LOCATION"},
            {"Título", "NAME"},
            {"Categoría", "CATEGORY"},
            {"Valor", "VALUE"},
            {"Precio de compra", "PURPRICE"},
            {"Fecha de compra", "PURDATE"},
            {"Fabricante", "MANUF"},
            {"Estado", "CONDITION"},
            {"Ubicación", "LOCATION"},
            {"Titolo", "NAME"},
            {"Categoria", "CATEGORY"},
            {"Valore", "VALUE"},
            {"Prezzo di acquisto", "PURPRICE"},
            {"Data di acquisto", "PURDATE"},
            {"Produttore", "MANUF"},
            {"Condizione", "CONDITION"},
            {"Posizione", "LOCATION"},
            // Discogs' collection export
            {"Catalog#", "CUSTOM1"},
            {"Label", "MANUF"},
            {"Format", "CATEGORY"},
            {"Released", "YEAR"},
            {"Date Added", "CREATEDDATE"},
            {"Collection Media Condition", "CONDITION"},
            {"Collection Notes", "DESCRIPTION"},
            // CLZ's and Libib's
            {"Issue", "SERIESNUM"},
            {"Added Date", "CREATEDDATE"},
            {"Modified Date", "CHANGEDDATE"},
            {"item_type", "CATEGORY"},
            {"creators", "ARTIST"},
        };
        // The column's own text serves as the name of the test row, so a new entry must not repeat
        // one above. It is read as UTF-8 for its accents.
        for (const auto &n : named)
            QTest::newRow(n[0]) << QString::fromUtf8(n[0]) << QString::fromLatin1(n[1]);
    }

    void columnsMatchByCaptionOrName()
    {
        QFETCH(QString, column);
        QFETCH(QString, field);
        // matchColumn gives an index into exchangeFields(), not into the declaration. The entry
        // found there holds the declaration's field number, and that leads to the name. A negative
        // result means that no field matches and is shown as an empty name.
        const int t = matchColumn(column);
        QCOMPARE(t < 0 ? QString() : trovelDeclaration().fields.at(exchangeFields().at(t).field).name, field);
    }

    // Values as the window reads them when typed; dates in the order chosen.
    void valuesReadAsTyped_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("stored"); // or "!" and a part of the reason
        // The orders travel through the table as int and are turned back into DateOrder in the
        // test.
        const int mdy = int(DateOrder::MonthDayYear), dmy = int(DateOrder::DayMonthYear), ymd = int(DateOrder::YearMonthDay);
        QTest::newRow("amount with separators") << QStringLiteral("Value") << QStringLiteral("1,250.00") << mdy << QStringLiteral("1250.00");
        QTest::newRow("amount with dollar") << QStringLiteral("Value") << QStringLiteral("$1,250.00") << mdy << QStringLiteral("1250.00");
        QTest::newRow("amount plain") << QStringLiteral("Purchase Price") << QStringLiteral("1250") << mdy << QStringLiteral("1250.00");
        QTest::newRow("amount bad") << QStringLiteral("Value") << QStringLiteral("12 euros") << mdy << QStringLiteral("!Value: Not a valid amount");
        // With a decimal point, a comma can only part groups of three digits, so "1,25" is refused
        // and not read as 125 or 1.25.
        QTest::newRow("amount misplaced comma") << QStringLiteral("Value") << QStringLiteral("1,25") << mdy << QStringLiteral("!misplaced");
        QTest::newRow("date m/d/y") << QStringLiteral("Purchase Date") << QStringLiteral("12/25/1999") << mdy << day(1999, 12, 25);
        // The two-digit year 99 is taken as 1999.
        QTest::newRow("date two-digit year") << QStringLiteral("Purchase Date") << QStringLiteral("12/25/99") << mdy << day(1999, 12, 25);
        QTest::newRow("date d/m/y") << QStringLiteral("Date Lent") << QStringLiteral("25.12.2003") << dmy << day(2003, 12, 25);
        QTest::newRow("date y-m-d") << QStringLiteral("Date Given") << QStringLiteral("2003/12/25") << ymd << day(2003, 12, 25);
        // A date that starts with a four-digit year and uses hyphens is read the same way whatever
        // order was chosen; here the order is day first.
        QTest::newRow("ISO in any order") << QStringLiteral("Purchase Date") << QStringLiteral("2003-12-25") << dmy << day(2003, 12, 25);
        // A blank cell is no error: the field is left empty.
        QTest::newRow("date blank") << QStringLiteral("Purchase Date") << QStringLiteral("  ") << mdy << QString();
        // Read month first, 25 stands where the month belongs. The row is refused; the two numbers
        // are not swapped to make a date of them.
        QTest::newRow("date bad month") << QStringLiteral("Purchase Date") << QStringLiteral("25/12/2003") << mdy << QStringLiteral("!month must be 1 to 12");
        // The reason names the order that was chosen, so the user sees which form was expected.
        QTest::newRow("date bad form") << QStringLiteral("Purchase Date") << QStringLiteral("Christmas") << dmy << QStringLiteral("!use day/month/year");
        QTest::newRow("text trailing blanks") << QStringLiteral("Condition") << QStringLiteral("Mint   ") << mdy << QStringLiteral("Mint");
    }

    void valuesReadAsTyped()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(int, order);
        QFETCH(QString, stored);
        // The plan is put together by hand, so convertRow is tested without a file. The name
        // column is needed because a row without a name is refused whatever else it holds. Targets
        // and decimal marks run parallel to the columns and need one item for each.
        ImportPlan plan;
        plan.columns = QStringList{QStringLiteral("Name"), column};
        plan.mapping.targets = {matchColumn(plan.columns.at(0)), matchColumn(column)};
        plan.mapping.dateOrder = DateOrder(order);
        plan.mapping.decimalMarks = {DecimalMark::Point, DecimalMark::Point};
        CsvRow row;
        row.line = 2;
        row.fields = QStringList{QStringLiteral("Angel"), value};
        // The row's own count of columns has to agree with the header's two, as a row with more is
        // refused.
        row.columns = 2;
        TrovelRecord entry;
        QString reason;
        const bool read = convertRow(plan, row, entry, &reason);
        // A leading "!" means that the row must be refused; the text after it is looked for in the
        // reason.
        if (stored.startsWith(QLatin1Char('!'))) {
            QVERIFY(!read);
            QVERIFY2(reason.contains(stored.mid(1)), qPrintable(reason));
            return;
        }
        QVERIFY2(read, qPrintable(reason));
        // The value is fetched from the field that the second column was matched to, so the test
        // need not know the field.
        QCOMPARE(entry.text(exchangeFields().at(plan.mapping.targets.at(1)).field), stored);
        // Converting a row also builds its display key and stamps it with the present day, though
        // the row has no column for either. With no series the key is the bare name.
        QCOMPARE(entry.NAMEKEY, QStringLiteral("Angel"));
        QCOMPARE(entry.CREATEDDATE, Clock::dayNumber(QDate(2024, 3, 5)));
    }

    // Amounts as spreadsheets and shops write them, read with the column's decimal mark.
    void amountForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("comma");     // the decimal mark: comma, else point
        QTest::addColumn<QString>("stored"); // or "!" and a part of the reason
        // Three characters that look like a blank but are different code points, as they occur
        // between groups of thousands.
        const QString nbsp(QChar(0x00A0)), thin(QChar(0x2009)), narrow(QChar(0x202F));
        QTest::newRow("German LibreOffice")
            << QStringLiteral("1.250,00 €") << true << QStringLiteral("1250.00");
        QTest::newRow("comma and euro after")
            << QStringLiteral("12,50 €") << true << QStringLiteral("12.50");
        QTest::newRow("euro before")
            << QStringLiteral("€12.50") << false << QStringLiteral("12.50");
        QTest::newRow("pound") << QStringLiteral("£3.00") << false << QStringLiteral("3.00");
        QTest::newRow("yen") << QStringLiteral("¥500") << false << QStringLiteral("500.00");
        QTest::newRow("code before")
            << QStringLiteral("CHF 12.50") << false << QStringLiteral("12.50");
        QTest::newRow("code before, euro")
            << QStringLiteral("EUR 12.50") << false << QStringLiteral("12.50");
        QTest::newRow("code after")
            << QStringLiteral("12,50 EUR") << true << QStringLiteral("12.50");
        QTest::newRow("dollar with thousands")
            << QStringLiteral("$1,250.00") << false << QStringLiteral("1250.00");
        QTest::newRow("US dollar") << QStringLiteral("US$3") << false << QStringLiteral("3.00");
        QTest::newRow("kronor") << QStringLiteral("1 250,00 kr") << true
                                << QStringLiteral("1250.00");
        // Bookkeepers' parentheses mean a negative amount.
        QTest::newRow("parentheses")
            << QStringLiteral("(3.00)") << false << QStringLiteral("-3.00");
        QTest::newRow("minus") << QStringLiteral("-3,50 €") << true << QStringLiteral("-3.50");
        QTest::newRow("minus after currency")
            << QStringLiteral("€-3.50") << false << QStringLiteral("-3.50");
        QTest::newRow("Swiss apostrophe")
            << QStringLiteral("CHF 1'250.50") << false << QStringLiteral("1250.50");
        // Blanks may part several groups, as long as the groups after the first have three digits.
        QTest::newRow("space thousands")
            << QStringLiteral("1 250 000,00") << true << QStringLiteral("1250000.00");
        QTest::newRow("no-break space") << QStringLiteral("1") + nbsp + QStringLiteral("250,00")
                                        << true << QStringLiteral("1250.00");
        QTest::newRow("thin space") << QStringLiteral("1") + thin + QStringLiteral("250.00")
                                    << false << QStringLiteral("1250.00");
        QTest::newRow("narrow no-break space")
            << QStringLiteral("1") + narrow + QStringLiteral("250,00 €") << true
            << QStringLiteral("1250.00");
        // With the comma as decimal mark the point can only part thousands, so this is one
        // thousand two hundred and fifty and not one and a quarter. The next case is its mirror
        // image.
        QTest::newRow("thousands point, no cents")
            << QStringLiteral("1.250") << true << QStringLiteral("1250.00");
        QTest::newRow("thousands comma, no cents")
            << QStringLiteral("1,250") << false << QStringLiteral("1250.00");
        QTest::newRow("plain") << QStringLiteral("1250") << true << QStringLiteral("1250.00");
        // A blank amount is read without error and gives an empty text, not "0.00".
        QTest::newRow("blank") << QStringLiteral("  ") << true << QString();
        QTest::newRow("words") << QStringLiteral("12 euros") << false
                               << QStringLiteral("!Not a valid amount");
        // One currency is allowed, before or after the number; one on each side is refused.
        QTest::newRow("two currencies")
            << QStringLiteral("€ 12.50 $") << false << QStringLiteral("!Not a valid amount");
        // Both the point and the blank could part thousands here, but one amount may not use two
        // different marks for it.
        QTest::newRow("mixed thousands")
            << QStringLiteral("1.250 000,00") << true << QStringLiteral("!misplaced");
        // The middle group has two digits, so the commas do not part thousands in threes.
        QTest::newRow("short group")
            << QStringLiteral("1,25,000.00") << false << QStringLiteral("!misplaced");
        QTest::newRow("two decimal marks")
            << QStringLiteral("1,250,00") << true << QStringLiteral("!misplaced");
        // A currency without digits is no amount, where a wholly blank cell is.
        QTest::newRow("only a sign")
            << QStringLiteral("€") << false << QStringLiteral("!Not a valid amount");
    }

    void amountForms()
    {
        QFETCH(QString, text);
        QFETCH(bool, comma);
        QFETCH(QString, stored);
        QString read, reason;
        // The mark is given by the caller and not guessed from the text: the same "1,250" is
        // 1250.00 with a point as decimal mark and 1.25 with a comma.
        const bool ok =
            readAmount(text, comma ? DecimalMark::Comma : DecimalMark::Point, &read, &reason);
        if (stored.startsWith(QLatin1Char('!'))) {
            QVERIFY2(!ok, qPrintable(read));
            QVERIFY2(reason.contains(stored.mid(1)), qPrintable(reason));
            return;
        }
        QVERIFY2(ok, qPrintable(reason));
        QCOMPARE(read, stored);
    }

    // The date order and each amount column's decimal mark are decided from every value of
    // the file, stamps among them; what nothing settles is left open with the values that
    // would read either way.
    void formsDecidedFromTheWholeFile_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("dates");   // "dmy", "mdy" or "open"
        QTest::addColumn<QString>("amounts"); // of the last column: "point", "comma" or "open"
        // Three hundred rows that could be read either way: 7 and 9 can both be months, and
        // "1,250" is a thousand or a decimal. No number of such rows settles anything.
        QByteArray late = "Name,Purchase Date,Value\n";
        for (int i = 0; i < 300; ++i)
            late += "Entry " + QByteArray::number(i) + ",07/09/2009,\"1,250\"\n";
        QTest::newRow("undecided throughout")
            << late << QStringLiteral("open") << QStringLiteral("open");
        // One row at the very end is enough. 23 cannot be a month, so days come first, and "3,50"
        // has two digits after its comma, so the comma is the decimal mark. The three hundred rows
        // before it are read accordingly.
        QTest::newRow("a late row settles both")
            << late + "Last,23/04/2023,\"3,50\"\n"
            << QStringLiteral("dmy") << QStringLiteral("comma");
        // 25 in the second place cannot be a month, which puts the month first. B's blank value
        // says nothing; the point comes from A's 12.50.
        QTest::newRow("month first")
            << QByteArray("Name,Purchase Date,Value\nA,07/09/2009,12.50\nB,12/25/2009,\n")
            << QStringLiteral("mdy") << QStringLiteral("point");
        // The Purchase Date alone is open, but the Created column holds a 23 in the first place.
        // The order is decided for the file and not for each column.
        QTest::newRow("a stamp settles the dates")
            << QByteArray("Name,Purchase Date,Created,Value\nA,07/09/2009,23/04/2023 "
                          "10:15,\"1.250,00 €\"\n")
            << QStringLiteral("dmy") << QStringLiteral("comma");
        // The last column holds no amounts here. Asked about it, amountDecision finds nothing that
        // could be read two ways and keeps the point.
        QTest::newRow("Discogs' Date Added")
            << QByteArray("Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,"
                          "CollectionFolder,Date Added,"
                          "Collection Media Condition\n"
                          "WCD 050,Buena Vista Social Club,Buena Vista Social Club,World "
                          "Circuit,CD,,1997,1,"
                          "Uncategorized,23/04/2023 18:02,Near Mint (NM or M-)\n")
            << QStringLiteral("dmy") << QStringLiteral("point");
        // No value here can be misread, so there is nothing to ask: the decisions count as settled
        // and keep month first and the point.
        QTest::newRow("ISO dates and plain amounts")
            << QByteArray("Name,Purchase Date,Value\nA,2009-09-07,12\n") << QStringLiteral("mdy")
            << QStringLiteral("point");
    }

    void formsDecidedFromTheWholeFile()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, dates);
        QFETCH(QString, amounts);
        ImportPlan plan;
        QString error;
        QVERIFY2(planImport(writeFile(QStringLiteral("forms.csv"), csv), &plan, &error),
                 qPrintable(error));
        const DateDecision d = dateDecision(plan);
        if (dates == QLatin1String("open")) {
            QVERIFY(!d.settled);
            QCOMPARE(d.examples.size(), 2);
            QCOMPARE(d.examples.first().line, 2);
            QCOMPARE(d.examples.first().value, QStringLiteral("07/09/2009"));
            QCOMPARE(dateBothWays(d.examples.first()),
                     QStringLiteral(
                         "Line 2: 07/09/2009 is 7 September 2009 as day/month/year, 9 July 2009 as "
                         "month/day/year."));
        } else {
            QVERIFY(d.settled);
            QCOMPARE(d.order, dates == QLatin1String("dmy") ? DateOrder::DayMonthYear
                                                            : DateOrder::MonthDayYear);
            // planImport has already put the decision into the mapping, so an import that follows
            // without a question uses it.
            QCOMPARE(plan.mapping.dateOrder, d.order);
        }
        // In these files the amounts, if there are some, stand in the last column.
        const int value = int(plan.columns.size()) - 1;
        const AmountDecision a = amountDecision(plan, value);
        if (amounts == QLatin1String("open")) {
            QVERIFY(!a.settled);
            QCOMPARE(a.examples.first().value, QStringLiteral("1,250"));
            // Both readings of the open value are given as they would be stored, so a person can
            // choose between them by example.
            QCOMPARE(amountReadAs(a.examples.first().value, DecimalMark::Point),
                     QStringLiteral("1250.00"));
            QCOMPARE(amountReadAs(a.examples.first().value, DecimalMark::Comma),
                     QStringLiteral("1.25"));
        } else {
            QVERIFY(a.settled);
            QCOMPARE(a.mark,
                     amounts == QLatin1String("comma") ? DecimalMark::Comma : DecimalMark::Point);
        }
    }

    // The file's rows: the ones that cannot be read are listed with their line and why (text
    // too long for its field among them, never cut); the rest go in, in one transaction.
    void rowsThatCannotBeReadAreListed()
    {
        // One file holds two rows that can be read and five that each fail for a different reason.
        const QString collection = makeCollection();
        const QByteArray csv =
            "Name,Series,Value,Purchase Date,Description\n"
            "Angel,\"Seasons, Winter\",$5.00,12/25/99,\"said \"\"hi\"\"\nthen left\"\n"
            ",Nameless,1,,\n"
            "Bear,,lots,,\n"
            "Clown,,,13/45/2001,\n"
            "Drum,too,many,columns,here,really\n" +
            QByteArray("Elephant ") + QByteArray(60, 'e') + ",,,,\n" + QByteArray("Fox ") +
            QByteArray(252, 'x') + ",,,,\n";
        const Imported r = importInto(collection, writeFile(QStringLiteral("in.csv"), csv));
        QVERIFY2(r.planned, qPrintable(r.error));
        QStringList problems;
        for (const RowProblem &p : r.check.problems)
            problems << QStringLiteral("%1 %2").arg(p.line).arg(p.reason);
        // The reasons are compared word for word and in the order of the lines. A wrong cell is
        // quoted with its column, while a wrong number of columns is counted against the header.
        QCOMPARE(
            problems,
            (QStringList{
                QStringLiteral("4 no name"),
                QStringLiteral("5 Value: Not a valid amount (\"lots\")"),
                QStringLiteral(
                    "6 Purchase Date: Not a valid date: month must be 1 to 12 (\"13/45/2001\")"),
                QStringLiteral("7 6 columns where the header has 5"),
                QStringLiteral("9 Name: too long: 256 characters where the field holds 255")}));
        QCOMPARE(r.check.problemCount, 5);
        QCOMPARE(r.check.good, 2);
        QCOMPARE(r.end, ImportEnd::Done);
        QCOMPARE(r.added, 2);
        bool keysWhole = false;
        // The keys are checked because the rows that were refused must not leave the file's
        // indexes in disorder.
        const QVector<TrovelRecord> entries = entriesOf(collection, &keysWhole);
        QVERIFY(keysWhole);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).SERIES, QStringLiteral("Seasons, Winter"));
        // The display key puts the series in parentheses after the name.
        QCOMPARE(entries.at(0).NAMEKEY, QStringLiteral("Angel (Seasons, Winter)"));
        QCOMPARE(entries.at(0).DESCRIPTION, QStringLiteral("said \"hi\"\nthen left"));
        QCOMPARE(entries.at(0).VALUE, QStringLiteral("5.00"));
        QCOMPARE(entries.at(0).PURDATE, day(1999, 12, 25));
        QCOMPARE(entries.at(1).NAME, QStringLiteral("Elephant ") + QString(60, QLatin1Char('e')));
    }

    // A file of many rows is checked and converted in batches on several threads: the rows
    // that cannot be read are listed in the order of the file, the entries
    // are added in that order, and all of them bear the one moment of the import.
    void manyRowsKeepTheirOrder()
    {
        const QString collection = makeCollection();
        // Row i stands on line i + 2, after the header. The bad rows include the first and the
        // last of the file, where a mistake in dividing it into batches would show.
        const QSet<int> bad{0, 700, 1536, 2999};
        // "Entry " and 250 letters make 256 characters, one too many for the name.
        const int tooLong = 1100;
        QByteArray csv = "Name,Value\n";
        QStringList names;
        for (int i = 0; i < 3000; ++i) {
            const QByteArray name =
                i == tooLong ? "Entry " + QByteArray(250, 'x') : "Entry " + QByteArray::number(i);
            csv += name + "," + (bad.contains(i) ? QByteArray("lots") : QByteArray::number(i)) + "\n";
            // The names expected are collected in the order of the file, without the five rows
            // that cannot be read.
            if (!bad.contains(i) && i != tooLong)
                names << QString::fromLatin1(name);
        }
        const Imported r = importInto(collection, writeFile(QStringLiteral("many.csv"), csv));
        QVERIFY2(r.planned, qPrintable(r.error));
        QVector<int> badLines;
        for (const RowProblem &p : r.check.problems)
            badLines << p.line;
        // The line of the name that is too long, 1102, stands between 702 and 1538: problems of
        // different kinds are listed together by line, and not by kind or by the thread that
        // finished first. 3000 rows less these 5 leave the 2995 below.
        QCOMPARE(badLines, (QVector<int>{2, 702, tooLong + 2, 1538, 3001}));
        QCOMPARE(r.check.good, 2995);
        QCOMPARE(r.end, ImportEnd::Done);
        QCOMPARE(r.added, 2995);
        const QVector<TrovelRecord> entries = entriesOf(collection);
        QStringList added;
        for (const TrovelRecord &e : entries)
            added << e.NAME;
        QCOMPARE(added, names);
        // Entry 0 was refused, so Entry 1 is at index 0 and Entry 2, with the value 2, at index 1.
        QCOMPARE(entries.at(1).VALUE, QStringLiteral("2.00"));
        for (const TrovelRecord &e : entries) {
            QCOMPARE(e.CREATEDDATE, entries.first().CREATEDDATE);
            QCOMPARE(e.CREATEDTIME, entries.first().CREATEDTIME);
            // A new entry counts as changed at the moment it was created.
            QCOMPARE(e.CHANGEDTIME, e.CREATEDTIME);
        }
    }

    void filesThatCannotBeImported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QStringLiteral("e.csv") << QByteArray() << QStringLiteral("The file is empty");
        QTest::newRow("header only") << QStringLiteral("h.csv") << QByteArray("Name,Value\r\n")
                                     << QStringLiteral("a header row but no entries");
        // The length counts the zero bytes at the end, which a plain literal would lose. The
        // literal is split because E would be read as another digit of \x7F.
        QTest::newRow("binary") << QStringLiteral("b.csv") << QByteArray("\x7F" "ELF\x02\x01\x00\x00\x00", 9)
                                << QStringLiteral("binary data");
        // The quote that opens in the header takes in the whole file. Without a header there are
        // no columns to plan, so this is an error of the file and not a problem of one row.
        QTest::newRow("broken header quote") << QStringLiteral("q.csv") << QByteArray("\"Name,Value\n1,2\n")
                                             << QStringLiteral("The header row (line 1) cannot be read: a quoted field is never closed");
        // The ending .tc sends the file to the Tellico reader, which accepts a zip archive or bare
        // XML and names both when it finds neither.
        QTest::newRow("Tellico not a zip") << QStringLiteral("c.tc") << QByteArray("just some text\n")
                                           << QStringLiteral("neither a zip archive nor Tellico XML");
        // The first four bytes are those of a zip archive, so the file is taken for one and fails
        // as one.
        QTest::newRow("Tellico broken zip") << QStringLiteral("d.tc") << QByteArray("PK\x03\x04garbage", 11)
                                            << QStringLiteral("cannot be read as a zip archive");
        QTest::newRow("zip without tellico.xml") << QStringLiteral("w.tc") << zipped("<x/>", "other.xml")
                                                 << QStringLiteral("holds no tellico.xml");
        QByteArray broken = tellicoXml;
        broken.replace("</entry>", "</entr>");
        QTest::newRow("Tellico broken XML") << QStringLiteral("x.tc") << zipped(broken)
                                            << QStringLiteral("The collection's XML is broken at line 24: Opening and ending tag mismatch.");
        // Cut at 600 bytes the text ends among the field declarations, before it gets to the wrong
        // tag: a bare file that simply stops is refused too.
        QTest::newRow("bare XML broken") << QStringLiteral("x.xml") << broken.left(600)
                                         << QStringLiteral("The collection's XML is broken");
        // What would take far more memory than a collection needs is refused before it is held.
        QByteArray wide = "Name";
        // 400,000 commas make 400,001 columns. The row is some 400 KB, below the limit of 1 MB for
        // a row, so it is the limit on columns that refuses it.
        for (int i = 0; i < 400000; ++i)
            wide += ",";
        QTest::newRow("400,000 columns")
            << QStringLiteral("wide.csv") << wide + "\nAngel\n"
            << QStringLiteral("The header row has 400001 columns; at most 1024");
        // Three times as long, the header passes 1 MB and fails on its length before its columns
        // are counted.
        QTest::newRow("a million columns")
            << QStringLiteral("wider.csv") << wide + wide + wide + "\nAngel\n"
            << QStringLiteral(
                   "The header row (line 1) cannot be read: the row is longer than 1 MB");
        QByteArray fields = tellicoStart;
        for (int i = 0; i < 20000; ++i)
            fields += "<field title=\"F" + QByteArray::number(i) + "\" type=\"1\" name=\"f" +
                      QByteArray::number(i) + "\"/>";
        fields += "</fields><entry id=\"1\"><title>A</title></entry></collection></tellico>";
        QTest::newRow("Tellico with 20,000 fields")
            << QStringLiteral("fields.tc") << zipped(fields)
            << QStringLiteral("declares more than 1024 fields");
        // 65 MB of blanks pack into a small archive, so the size of the file gives no warning. The
        // limit applies to what comes out of it.
        QTest::newRow("zip bomb") << QStringLiteral("bomb.tc")
                                  << zipped(tellicoStart + QByteArray(65 * 1024 * 1024, ' ') +
                                            "</fields></collection></tellico>")
                                  << QStringLiteral("larger than the 64 MB a collection can have");
    }

    void filesThatCannotBeImported()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        ImportPlan plan;
        QString error;
        // Refusal belongs to planning: no collection is made or opened for these files.
        QVERIFY(!planImport(writeFile(name, bytes), &plan, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // A CSV file larger than any collection's is refused by its size, before it is read.
    void hugeCsvIsRefusedUnread()
    {
        const QString name = writeFile(QStringLiteral("huge.csv"), "Name\nAngel\n");
        QFile f(name);
        // One byte past the largest size allowed. The contents would pass as a CSV file, so the
        // refusal can come only from the size.
        QVERIFY(f.resize(CsvReader::MaxFileBytes + 1)); // sparse: nothing is written
        ImportPlan plan;
        QString error;
        QVERIFY(!planImport(name, &plan, &error));
        QVERIFY2(error.contains(QStringLiteral("larger than the 256 MB a CSV file can have")),
                 qPrintable(error));
    }

    // A file cut short by another program after it was planned is imported as it was read.
    void csvCutShortWhileImported()
    {
        // The check and the run both come after the file is cut, so they can succeed only on what
        // planImport kept from it.
        QByteArray csv = "Name,Value\n";
        for (int i = 0; i < 3000; ++i)
            csv += "Entry " + QByteArray::number(i) + "," + QByteArray::number(i) + "\n";
        const QString input = writeFile(QStringLiteral("cut.csv"), csv);
        ImportPlan plan;
        QString error;
        QVERIFY2(planImport(input, &plan, &error), qPrintable(error));
        QFile f(input);
        // Twenty bytes leave the 11 of the header line and "Entry 0,0". An import that went back
        // to the file would find one row and not 3000.
        QVERIFY(f.resize(20));
        const ImportCheck check = checkImport(plan);
        QCOMPARE(check.good, 3000);
        const QString collection = makeCollection();
        TrovelRecord buffer;
        KeyedFile file(trovelDeclaration(), buffer);
        QVERIFY2(openCollection(file, collection, true, &error), qPrintable(error));
        int added = 0;
        QCOMPARE(runImport(plan, file, buffer, {}, &added, &error), ImportEnd::Done);
        file.close();
        QCOMPARE(added, 3000);
    }

    // Elements nested far deeper than any collection's are read without recursion.
    void deeplyNestedTellicoElements()
    {
        // The title holds 100,000 elements one inside another. Reading them by recursion would
        // need a stack frame for each and could run out of stack.
        QByteArray xml = tellicoStart + "</fields><entry id=\"1\"><title>";
        for (int i = 0; i < 100000; ++i)
            xml += "<a>";
        xml += "Deep";
        for (int i = 0; i < 100000; ++i)
            xml += "</a>";
        xml +=
            "</title></entry><entry id=\"2\"><title>Shallow</title></entry></collection></tellico>";
        // The text at the innermost level counts as the title's. The second entry shows that the
        // reader has come back to the right level after all the closing tags.
        const QString collection = makeCollection();
        const Imported r =
            importInto(collection, writeFile(QStringLiteral("deep.tc"), zipped(xml)));
        QVERIFY2(r.planned, qPrintable(r.error));
        QCOMPARE(r.end, ImportEnd::Done);
        const QVector<TrovelRecord> entries = entriesOf(collection);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).NAME, QStringLiteral("Deep"));
        QCOMPARE(entries.at(1).NAME, QStringLiteral("Shallow"));
    }

    // Rows that cannot be read are named up to a bound and counted beyond it.
    void unreadableRowsAreCounted()
    {
        QByteArray csv = "Name,Value\n";
        for (int i = 0; i < 5000; ++i)
            csv += "Entry,lots\n";
        csv += "Good,5\n";
        ImportPlan plan;
        QString error;
        QVERIFY2(planImport(writeFile(QStringLiteral("bad.csv"), csv), &plan, &error),
                 qPrintable(error));
        const ImportCheck check = checkImport(plan);
        QCOMPARE(check.problemCount, 5000);
        QCOMPARE(check.problems.size(), ImportCheck::KeptProblems);
        QCOMPARE(check.problems.first().line, 2);
        QCOMPARE(check.problems.last().line, ImportCheck::KeptProblems + 1);
        QCOMPARE(check.good, 1);
    }

    // Cancelled part way, or failing, the import leaves the file exactly as it was.
    void cancelLeavesTheFileAsItWas()
    {
        TrovelRecord old;
        old.NAME = QStringLiteral("Old one");
        // The keys are built by hand here, as this entry goes to the file without passing through
        // an import.
        buildDisplayKeys(old);
        const QString collection = makeCollection({old});
        QByteArray csv = "Name,Category\n";
        for (int i = 0; i < 5000; ++i)
            csv += "Entry " + QByteArray::number(i) + ",Cat\n";
        // The progress function stops the import by returning false, here on its third call. The
        // 5000 rows are there so that it is called that often before the import is done.
        int calls = 0;
        const Imported r = importInto(collection, writeFile(QStringLiteral("in.csv"), csv), nullptr,
                                      [&](int) { return ++calls < 3; });
        QCOMPARE(r.end, ImportEnd::Cancelled);
        // Rows had been added when the import was stopped, yet the count is 0: it tells what is in
        // the file in the end.
        QCOMPARE(r.added, 0);
        bool keysWhole = false;
        const QVector<TrovelRecord> entries = entriesOf(collection, &keysWhole);
        QVERIFY(keysWhole);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).NAME, QStringLiteral("Old one"));
    }

    // A file held by a copy of the program is refused for writing.
    void heldFileIsRefused()
    {
        const QString collection = makeCollection();
        TrovelRecord buffer;
        KeyedFile holder(trovelDeclaration(), buffer);
        // The holder opens the file as a running program would, for reading and writing, and
        // denies writing to others. Its code must be 0, or the refusal below would prove nothing.
        holder.setName(collection);
        holder.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(Errors::code(), 0);
        // Both files share one buffer, which does no harm as no record is read or added here.
        KeyedFile other(trovelDeclaration(), buffer);
        QString error;
        QVERIFY(!openCollection(other, collection, true, &error));
        QVERIFY2(error.contains(QStringLiteral("in use by another copy of Trovella")), qPrintable(error));
        // The same object can be opened again after the refusal. Reading is allowed, since the
        // holder denies writing alone.
        QVERIFY(openCollection(other, collection, false, &error));
        other.close();
        holder.close();
    }

    void tellicoCollection_data()
    {
        QTest::addColumn<bool>("zip");
        QTest::newRow("zip") << true;
        QTest::newRow("bare XML") << false;
    }

    void tellicoCollection()
    {
        QFETCH(bool, zip);
        // The same XML goes in packed and bare; the two are expected to give the same plan and
        // entries.
        const QString input = zip ? writeFile(QStringLiteral("coins.tc"), zipped(tellicoXml))
                                  : writeFile(QStringLiteral("coins.xml"), tellicoXml);
        ImportPlan plan;
        QString error;
        QVERIFY2(planImport(input, &plan, &error), qPrintable(error));
        QCOMPARE(plan.format, QStringLiteral("Tellico"));
        QCOMPARE(plan.rows, 2);
        // The fields with no field of their own go into the description.
        QCOMPARE(plan.mapping.targets.at(plan.columns.indexOf(QStringLiteral("Country"))),
                 otherColumnsTarget());
        QCOMPARE(plan.mapping.targets.at(plan.columns.indexOf(QStringLiteral("Mints"))),
                 otherColumnsTarget());
        const QString collection = makeCollection();
        const Imported r = importInto(collection, input);
        QCOMPARE(r.end, ImportEnd::Done);
        const QVector<TrovelRecord> entries = entriesOf(collection);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).NAME, QStringLiteral("Buffalo Nickel"));
        QCOMPARE(entries.at(0).YEAR, QStringLiteral("1913"));
        // The price loses its dollar sign, as a typed one does, and the three elements of the date
        // below become one day number.
        QCOMPARE(entries.at(0).PURPRICE, QStringLiteral("12.50"));
        QCOMPARE(entries.at(0).PURDATE, day(2004, 3, 9));
        QCOMPARE(entries.at(0).CONDITION, QStringLiteral("Fine"));
        // The matched Comments come first, then a line for each unmatched column with its title.
        // Several values of one field are joined by "; ".
        QCOMPARE(
            entries.at(0).DESCRIPTION,
            QStringLiteral("From <grandfather>'s tin\nCountry: USA\nMints: Denver; San Francisco"));
        // An unmatched column without a value adds no line, so an entry with none of them keeps an
        // empty description.
        QCOMPARE(entries.at(1).DESCRIPTION, QString());
        QCOMPARE(entries.at(1).NAME, QStringLiteral("Morgan Dollar"));
    }

    // A Tellico collection's loans come in as the entries' loans, an entry lent twice with its
    // latest loan; its due date and note go into the Librarian's text.
    void tellicoLoans()
    {
        // Of the four loans, one belongs to entry 1, two to entry 5 and one to an entry 9 that the
        // collection does not have.
        const QString input = writeFile(QStringLiteral("lent.tc"), zipped(tellicoWithLoans));
        ImportPlan plan;
        QString error;
        QVERIFY2(planImport(input, &plan, &error), qPrintable(error));
        // The loans are no fields of the collection. They are turned into three columns after its
        // own, with captions that match the entries' fields, so the rest of the import treats them
        // as it does others.
        QCOMPARE(plan.columns.mid(plan.columns.size() - 3),
                 (QStringList{QStringLiteral("Lent To"), QStringLiteral("Date Lent"),
                              QStringLiteral("Librarian")}));
        const QString collection = makeCollection();
        const Imported r = importInto(collection, input);
        QCOMPARE(r.end, ImportEnd::Done);
        const QVector<TrovelRecord> entries = entriesOf(collection);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).LENTTO, QStringLiteral("Ann Example"));
        QCOMPARE(entries.at(0).DATELENT, day(2024, 2, 3));
        // The due date has no field, so it is written out as a line ahead of the loan's note.
        QCOMPARE(entries.at(0).LIBRARIAN, QStringLiteral("Due back: 2024-03-01\nfor the show"));
        // The entry that was not lent has all three columns blank and stays without a loan.
        QCOMPARE(entries.at(1).LENTTO, QString());
        QCOMPARE(entries.at(1).DATELENT, QString());
        QCOMPARE(entries.at(2).NAME, QStringLiteral("Peace Dollar"));
        // Of the loans of 30 June 2021 and 12 November 2023 the later one counts, whatever the
        // order of the borrowers.
        QCOMPARE(entries.at(2).LENTTO, QStringLiteral("Ben Sample"));
        QCOMPARE(entries.at(2).DATELENT, day(2023, 11, 12));
    }

    // Collections Tellico wrote and reads back, though some are no XML (field names with ":"
    // or an emoji, a control character), come in as Tellico reads them; one of a newer
    // syntax is refused with the reason. A cover image becomes the entry's photo, from the
    // archive or from the folder beside the collection.
    void tellicoFilesTellicoWrote_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("sample"); // "Column=value" in the first row
        QTest::addColumn<QString>("name");       // of the entry imported, if one is
        QTest::addColumn<QStringList>("fields"); // "FIELD=value" of that entry
        QTest::addColumn<bool>("photo");
        QTest::newRow("coins, syntax 9")
            << QStringLiteral("coins-format9.tc") << QString()
            << QStringList{QStringLiteral("Title=1974D Jefferson Nickel 0.05"),
                           QStringLiteral("Year=1974")}
            << QStringLiteral("1974D Jefferson Nickel 0.05")
            << QStringList{QStringLiteral("CATEGORY=Jefferson Nickel"), QStringLiteral("YEAR=1974"),
                           QStringLiteral("CONDITION=Very Fine-30"),
                           QStringLiteral("DESCRIPTION=Denomination: 0.05\nMint Mark: D")}
            << false;
        // No name is given for this file, so the test stops after looking at the plan. The sample
        // shows that columns keep their colons, signs and accents.
        QTest::newRow("names with a colon")
            << QStringLiteral("bug418067.xml") << QString()
            << QStringList{QStringLiteral("Nr.=9999"), QStringLiteral("LC-No.:=7717"),
                           QStringLiteral("mein Wunschpreis (€):=5"),
                           QStringLiteral("zu veräußern?=ja"), QStringLiteral("Q-Hörtest=test")}
            << QString() << QStringList() << false;
        // A name that XML does not allow reaches the plan as a column, and as no field matches it,
        // the description as a line.
        QTest::newRow("a name with an emoji")
            << QStringLiteral("bug521148.xml") << QString()
            << QStringList{QStringLiteral("Title=test"), QString::fromUtf8("test 😭=true")}
            << QStringLiteral("test")
            << QStringList{QString::fromUtf8("DESCRIPTION=ID: 1\ntest 😭: true")} << false;
        QTest::newRow("a control character")
            << QStringLiteral("bug443845.xml") << QString()
            << QStringList{QStringLiteral("Title=Control Character")}
            << QStringLiteral("Control Character")
            << QStringList{QStringLiteral(
                   "DESCRIPTION=This has a controol character in it<br/><br/><br/><br/>")}
            << false;
        // The reason is compared in full and the remaining columns are left empty, as nothing is
        // read after the refusal.
        QTest::newRow("newer syntax")
            << QStringLiteral("future_version.xml")
            << QStringLiteral("The collection was written by a newer Tellico (syntax version 99); "
                              "collections up "
                              "to version 12 can be imported.")
            << QStringList() << QString() << QStringList() << false;
        // "DESCRIPTION=" with nothing after it asks for an empty description: the date of change,
        // which Tellico keeps for itself, is not added there as an unmatched column would be.
        QTest::newRow("the standard fields")
            << QStringLiteral("no_cdate.xml") << QString()
            << QStringList{QStringLiteral("Title=CDate Test"),
                           QStringLiteral("Date Modified=2020-05-30")}
            << QStringLiteral("CDate Test") << QStringList{QStringLiteral("DESCRIPTION=")} << false;
        // In the plan the cover is still the name of its file; the image is fetched during the
        // import.
        QTest::newRow("cover in the archive")
            << QStringLiteral("with-image.tc") << QString()
            << QStringList{QStringLiteral("Front Cover=17b54b2a742c6d342a75f122d615a793.jpeg")}
            << QStringLiteral("Catching Fire (The Second Book of the Hunger Games)")
            << QStringList{QStringLiteral("ARTIST=Collins, Suzanne"),
                           QStringLiteral("MANUF=Scholastic Press")}
            << true;
        QTest::newRow("cover beside the collection")
            << QStringLiteral("with-local-image.tc") << QString() << QStringList()
            << QStringLiteral("Catching Fire (The Second Book of the Hunger Games)")
            << QStringList{QStringLiteral("ARTIST=Collins, Suzanne")} << true;
    }

    void tellicoFilesTellicoWrote()
    {
        QFETCH(QString, file);
        QFETCH(QString, error);
        QFETCH(QStringList, sample);
        QFETCH(QString, name);
        QFETCH(QStringList, fields);
        QFETCH(bool, photo);
        // Qt finds the file from the test's source or build folder and gives an empty path if it
        // is not there, hence the check before it is used.
        const QString input = QFINDTESTDATA(QStringLiteral("data/tellico/") + file);
        QVERIFY(!input.isEmpty());
        ImportPlan plan;
        QString why;
        const bool planned = planImport(input, &plan, &why, &PhotoImage::fromFile);
        if (!error.isEmpty()) {
            QVERIFY(!planned);
            // The whole message is compared, as the user sees it.
            QCOMPARE(why, error);
            return;
        }
        QVERIFY2(planned, qPrintable(why));
        QCOMPARE(plan.format, QStringLiteral("Tellico"));
        for (const QString &pair : sample) {
            // The pair is parted at its first "=": section 0 is the column and everything from
            // section 1 on the value, so a value may hold an "=" itself.
            const QString column = pair.section(QLatin1Char('='), 0, 0);
            const int c = int(plan.columns.indexOf(column));
            QVERIFY2(c >= 0, qPrintable(column + QStringLiteral(" not in ") +
                                        plan.columns.join(QLatin1Char('|'))));
            // Just the first row of the sample is looked at, at the place where the column was
            // found by name.
            QCOMPARE(plan.sample.first().at(c), pair.section(QLatin1Char('='), 1));
        }
        if (name.isEmpty())
            return;
        // importInto plans the file again with the same photo reader, so nothing depends on the
        // plan examined above.
        const QString collection = makeCollection();
        const Imported r = importInto(collection, input);
        QCOMPARE(r.end, ImportEnd::Done);
        // A cover that could not be read would be listed here, even though its entry had come in.
        QVERIFY2(r.photoProblems.isEmpty(), qPrintable(r.photoProblems.value(0).reason));
        const QVector<TrovelRecord> entries = entriesOf(collection);
        QCOMPARE(entries.size(), 1);
        const TrovelRecord &e = entries.first();
        QCOMPARE(e.NAME, name);
        for (const QString &pair : fields) {
            // The field is found by its declared name and its text compared, so that a test row
            // can name whichever fields matter to it.
            const QByteArray fieldName = pair.section(QLatin1Char('='), 0, 0).toLatin1();
            const int field = trovelDeclaration().fieldIndex(QLatin1String(fieldName));
            QCOMPARE(e.text(field), pair.section(QLatin1Char('='), 1));
        }
        // Compared both ways: an entry that should have no photo fails the test if it has one.
        QCOMPARE(!photosByName(collection).value(name).isNull(), photo);
    }

    // A cover that is missing, or is no image, leaves its entry without a photo and is told.
    void tellicoImagesThatCannotBeRead_data()
    {
        QTest::addColumn<bool>("inArchive");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing beside the collection")
            << false << QStringLiteral("No such file or directory");
        QTest::newRow("no image in the archive") << true << QStringLiteral("not");
    }

    void tellicoImagesThatCannotBeRead()
    {
        QFETCH(bool, inArchive);
        QFETCH(QString, reason);
        // The cover's file name, as the collection refers to it. The import has to name this file
        // when it cannot read it.
        const QString id = QStringLiteral("17b54b2a742c6d342a75f122d615a793.jpeg");
        QFile real(QFINDTESTDATA(QStringLiteral("data/tellico/with-image.tc")));
        QVERIFY(real.open(QIODevice::ReadOnly));
        QString input;
        if (inArchive) {
            // The collection's own XML, beside an "image" that is text.
            QByteArray xml;
            {
                // The braces end the reading of the real archive, with its handle closed, before
                // another is written.
                int code = 0;
                zip_t *z =
                    zip_open(QFile::encodeName(real.fileName()).constData(), ZIP_RDONLY, &code);
                QVERIFY(z);
                zip_file_t *f = zip_fopen(z, "tellico.xml", 0);
                QVERIFY(f);
                char buffer[4096];
                // zip_fread gives 0 at the end of the member and a negative number on an error;
                // both end the loop.
                for (zip_int64_t n; (n = zip_fread(f, buffer, sizeof buffer)) > 0;)
                    xml.append(buffer, qsizetype(n));
                zip_fclose(f);
                zip_close(z);
            }
            input = freshPath(QStringLiteral("not-an-image.tc"));
            int code = 0;
            zip_t *z =
                zip_open(QFile::encodeName(input).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
            // The text and the XML are both read when the archive is closed, so they are declared
            // where they live until then.
            const QByteArray text = "this is no image\n";
            zip_file_add(z, "tellico.xml",
                         zip_source_buffer(z, xml.constData(), zip_uint64_t(xml.size()), 0), 0);
            // Tellico keeps the images of a collection in the folder "images" of its archive,
            // while the XML names them without it.
            const QByteArray image = "images/" + id.toUtf8();
            zip_file_add(z, image.constData(),
                         zip_source_buffer(z, text.constData(), zip_uint64_t(text.size()), 0), 0);
            // The members are written at this point, so a failure to build the archive shows here
            // and not as a puzzling import.
            QCOMPARE(zip_close(z), 0);
        } else {
            // The collection that keeps its images beside it, copied without them.
            input = writeFile(QStringLiteral("alone.tc"), [] {
                QFile f(QFINDTESTDATA(QStringLiteral("data/tellico/with-local-image.tc")));
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }());
        }
        const QString collection = makeCollection();
        const Imported r = importInto(collection, input);
        QVERIFY2(r.planned, qPrintable(r.error));
        QCOMPARE(r.end, ImportEnd::Done);
        // The entry comes in all the same, and the one problem is about its photo.
        QCOMPARE(r.added, 1);
        QCOMPARE(r.photoProblems.size(), 1);
        // The reason starts with the column's kind and the file's name, then says what was wrong.
        QVERIFY2(r.photoProblems.first().reason.startsWith(QStringLiteral("Photo: ") + id),
                 qPrintable(r.photoProblems.first().reason));
        QVERIFY2(r.photoProblems.first().reason.contains(reason),
                 qPrintable(r.photoProblems.first().reason));
        QVERIFY(photosByName(collection)
                    .value(QStringLiteral("Catching Fire (The Second Book of the Hunger Games)"))
                    .isNull());
    }

    // A German collection as LibreOffice writes it, as a workbook and as CSV: the same
    // entries from each; typed dates and amounts need no order or mark decided, the CSV's
    // are decided from its values. Nothing is cut, the merged cell's text is kept.
    void germanCollectionFromLibreOffice_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        QTest::newRow("ods") << QStringLiteral("sammlung.ods") << QStringLiteral("OpenDocument");
        QTest::newRow("xlsx") << QStringLiteral("sammlung.xlsx") << QStringLiteral("Excel");
        QTest::newRow("csv") << QStringLiteral("sammlung.csv") << QStringLiteral("CSV");
    }

    void germanCollectionFromLibreOffice()
    {
        QFETCH(QString, file);
        QFETCH(QString, format);
        const QString input = QFINDTESTDATA(QStringLiteral("data/spreadsheets/") + file);
        QVERIFY(!input.isEmpty());
        ImportPlan plan;
        QString error;
        QVERIFY2(planImport(input, &plan, &error), qPrintable(error));
        QCOMPARE(plan.format, format);
        // With no sheet asked for, a workbook gives its first. A CSV file has no sheets to list,
        // so it is left out here.
        if (format != QLatin1String("CSV")) {
            QCOMPARE(plan.sheets,
                     (QStringList{QStringLiteral("Figuren"), QString::fromUtf8("Münzen")}));
            QCOMPARE(plan.sheet, QStringLiteral("Figuren"));
        }
        // For the workbooks there is nothing to decide, as their cells hold dates as such; for the
        // CSV file the values themselves have to settle the order.
        QVERIFY(dateDecision(plan).settled);
        if (format == QLatin1String("CSV"))
            QCOMPARE(plan.mapping.dateOrder, DateOrder::DayMonthYear); // typed dates need none
        // The column is looked up by its German caption, which columnsMatchByCaptionOrName shows
        // going to the purchase price.
        const int price = int(plan.columns.indexOf(QStringLiteral("Kaufpreis")));
        QVERIFY(amountDecision(plan, price).settled);
        const QString collection = makeCollection();
        const Imported r = importInto(collection, input);
        QVERIFY2(r.check.problems.isEmpty(), qPrintable(r.check.problems.value(0).reason));
        QCOMPARE(r.end, ImportEnd::Done);
        const QVector<TrovelRecord> entries = entriesOf(collection);
        QCOMPARE(entries.size(), 3);
        const TrovelRecord &angel = entries.at(0);
        // The three files hold the same collection, so one set of expected values serves them all.
        // What differs between the formats must be gone by now.
        QCOMPARE(angel.NAME, QStringLiteral("Engel mit Laute"));
        QCOMPARE(angel.CATEGORY, QStringLiteral("Figuren"));
        QCOMPARE(angel.MANUF, QStringLiteral("Goebel"));
        QCOMPARE(angel.CONDITION, QStringLiteral("sehr gut"));
        QCOMPARE(angel.PURDATE, day(2021, 1, 14));
        QCOMPARE(angel.PURPRICE, QStringLiteral("1250.00"));
        QCOMPARE(angel.VALUE, QStringLiteral("1500.00")); // a formula's value
        QCOMPARE(angel.LOCATION, QStringLiteral("Vitrine"));
        QCOMPARE(angel.DESCRIPTION, QStringLiteral("Geschenk von Oma"));
        const TrovelRecord &record = entries.at(1);
        QCOMPARE(record.NAME,
                 QString::fromUtf8("Buena Vista Social Club – Buena Vista Social Club"));
        // A day and month that could change places: read month first, this would be 9 July. It
        // shows that the order found was also used.
        QCOMPARE(record.PURDATE, day(2009, 9, 7));
        QCOMPARE(record.PURPRICE, QStringLiteral("12.50"));
        QCOMPARE(record.LOCATION, QStringLiteral("Regal 2, oben links"));
        // Amounts keep their cents however the file writes them, and a value that the sheet leaves
        // blank stays blank.
        QCOMPARE(entries.at(2).PURPRICE, QStringLiteral("3.75"));
        QCOMPARE(entries.at(2).VALUE, QString());
    }

    // The sheet named is the one read; one the workbook lacks is refused naming those it has.
    void sheetByName()
    {
        const QString input = QFINDTESTDATA(QStringLiteral("data/spreadsheets/sammlung.xlsx"));
        ImportPlan plan;
        QString error;
        // The sheet is the last argument; the null before it stands for the photo reader, which is
        // not needed for a plan of text and numbers.
        QVERIFY2(planImport(input, &plan, &error, nullptr, QString::fromUtf8("Münzen")),
                 qPrintable(error));
        // Columns and rows are those of the second sheet. The number comes out as "4.5", with a
        // point, though the workbook is German.
        QCOMPARE(plan.columns, (QStringList{QStringLiteral("Titel"), QStringLiteral("Jahr"),
                                            QStringLiteral("Wert")}));
        QCOMPARE(plan.sample.first(), (QStringList{QStringLiteral("2 Euro Gedenkmünze"),
                                                   QStringLiteral("2006"), QStringLiteral("4.5")}));
        // The plan that was filled before is passed again; the refusal depends on the name alone.
        QVERIFY(!planImport(input, &plan, &error, nullptr, QStringLiteral("Briefmarken")));
        QCOMPARE(
            error,
            QString::fromUtf8(
                "The workbook has no sheet \"Briefmarken\"; its sheets are: Figuren, Münzen."));
    }

    // Workbooks that cannot be imported: each refused in words, the collection untouched.
    void workbooksThatCannotBeImported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a spreadsheet")
            << QStringLiteral("notes.xlsx") << QByteArray("Name,Value\nAngel,5\n")
            << QStringLiteral(
                   "The file is not an Excel workbook (.xlsx): it is not a zip archive.");
        // An encrypted workbook is an OLE compound file holding the encrypted package.
        QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        compound += QByteArray(504, '\0');
        QTest::newRow("password-protected") << QStringLiteral("secret.xlsx") << compound
                                            << QStringLiteral("protected by a password");
        QTest::newRow("zip without a workbook")
            << QStringLiteral("other.xlsx") << zipped("<x/>", "other.xml")
            << QStringLiteral("The workbook has no xl/workbook.xml");
        // The smallest workbook that names a sheet. No member with relationships is packed beside
        // it, and the sheet is still reached, as the messages of the two cases that use it speak
        // of the sheet.
        const QByteArray workbook =
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
        // As with the Tellico archive, the limit is on the unpacked size: 65 MB of blanks make a
        // small file. It holds for each sheet's own member.
        QTest::newRow("zip bomb") << QStringLiteral("bomb.xlsx")
                                  << zippedMembers({{"xl/workbook.xml", workbook},
                                                    {"xl/worksheets/sheet1.xml",
                                                     "<worksheet><sheetData>" +
                                                         QByteArray(65 * 1024 * 1024, ' ') +
                                                         "</sheetData></worksheet>"}})
                                  << QStringLiteral("larger than the 64 MB a sheet can have");
        // The file is read in place by a function called at once. If it were missing, the bytes
        // would be empty and the expected message would not come.
        QTest::newRow("no header row")
            << QStringLiteral("ohne-kopf.xlsx") <<
            [] {
                QFile f(QFINDTESTDATA(QStringLiteral("data/spreadsheets/ohne-kopf.xlsx")));
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }()
            << QStringLiteral("The first row of the sheet \"Tabelle1\" holds numbers or "
                              "dates where the names of its columns belong: the sheet "
                              "needs a header row.");
        // The sheet's elements are never closed, and the message gives the sheet by the name the
        // workbook has for it, not by its member.
        QTest::newRow("broken sheet XML")
            << QStringLiteral("broken.xlsx")
            << zippedMembers({{"xl/workbook.xml", workbook},
                              {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>"}})
            << QStringLiteral("The workbook's sheet \"Sheet1\" is broken");
    }

    void workbooksThatCannotBeImported()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        ImportPlan plan;
        QString error;
        QVERIFY(!planImport(writeFile(name, bytes), &plan, &error));
        // Part of the message is enough here, so that a test row can give just the words that tell
        // one reason from another.
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // A sheet of a million empty rows (as a spreadsheet repeats them) takes no room: only the
    // rows that hold anything are read.
    void millionEmptyRows()
    {
        // Written out, the empty rows would be 1,000,000 times 16,384 cells, over 16 billion. The
        // repeat counts must be passed over and not expanded. The header has 1 + 16,383 cells in
        // the same way.
        const QByteArray content =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<office:document-content "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:"
            "spreadsheet>"
            "<table:table table:name=\"T\">"
            "<table:table-row><table:table-cell "
            "office:value-type=\"string\"><text:p>Name</text:p></table:table-cell>"
            "<table:table-cell table:number-columns-repeated=\"16383\"/></table:table-row>"
            "<table:table-row><table:table-cell "
            "office:value-type=\"string\"><text:p>Angel</text:p></table:table-cell>"
            "</table:table-row>"
            "<table:table-row table:number-rows-repeated=\"1000000\"><table:table-cell "
            "table:number-columns-repeated=\"16384\"/></table:table-row>"
            "<table:table-row><table:table-cell "
            "office:value-type=\"string\"><text:p>Bear</text:p></table:table-cell>"
            "</table:table-row></table:table></office:spreadsheet></office:body></"
            "office:document-content>";
        const QString input =
            writeFile(QStringLiteral("empty-rows.ods"),
                      zippedMembers({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                     {"content.xml", content}}));
        ImportPlan plan;
        QString error;
        QVERIFY2(planImport(input, &plan, &error), qPrintable(error));
        // The 16,383 blank cells after "Name" make no columns, or the header would pass the limit
        // of 1024.
        QCOMPARE(plan.columns, QStringList{QStringLiteral("Name")});
        // Angel and Bear, from both sides of the million empty rows, which are neither counted nor
        // listed as rows without a name.
        QCOMPARE(plan.rows, 2);
        const ImportCheck check = checkImport(plan);
        QCOMPARE(check.good, 2);
        QVERIFY(check.problems.isEmpty());
    }

    // Exported and imported into an empty collection, every entry comes back as it was.
    void exportAndImportGiveTheSameEntries()
    {
        // The seed is fixed and the generator's sequence is laid down by the C++ standard, so a
        // run that fails can be repeated with the same entries.
        std::mt19937 rng(7);
        auto pick = [&](const QStringList &from) { return from.at(int(rng() % unsigned(from.size()))); };
        // The words are chosen for what could go wrong on the way: accents, quotes, separators, a
        // tab, characters outside the basic plane and a leading blank. None ends in a blank,
        // because blanks at the end are dropped when a value is read.
        const QStringList words{
            QStringLiteral("Angel"), QStringLiteral("\u00C9t\u00E9 \u00E0 Paris"),
            QStringLiteral("Say \"cheese\""), QStringLiteral("one, two; three"),
            QStringLiteral("\u65E5\u672C\u306E\u4EBA\u5F62"), QStringLiteral("tab\there"),
            QStringLiteral("\U0001F47C emoji"), QStringLiteral(" leading blank"),
            // read by a spreadsheet as formulas, kept as they are
            QStringLiteral("=HYPERLINK(\"http://x.io\")"), QStringLiteral("+cmd|' /C calc'!A0"),
            QStringLiteral("@SUM(A1)"), QStringLiteral("-2+3")};
        QVector<TrovelRecord> entries;
        for (int i = 0; i < 10000; ++i) {
            TrovelRecord e;
            // The number at the end makes every name different, so a mix-up of two entries cannot
            // pass unseen.
            e.NAME = pick(words) + QLatin1Char(' ') + QString::number(i);
            e.CATEGORY = pick(words);
            // Series, price, loan and gift are each left out of some entries, so blank fields are
            // carried in many combinations.
            if (i % 2)
                e.SERIES = pick(words);
            e.SERIESNUM = QString::number(i % 97);
            e.MANUF = pick(words);
            // The cents are padded to two digits: entry 5 gets "6.05".
            e.VALUE = QStringLiteral("%1.%2").arg(i + 1).arg(i % 100, 2, 10, QLatin1Char('0')); // typing stores no zero amount
            if (i % 3)
                e.PURPRICE = QStringLiteral("%1.50").arg(i % 700);
            e.PURDATE = QString::number(70000 + i);
            e.YEAR = QStringLiteral("circa 19%1").arg(i % 100);
            // Both kinds of line break stand in one field, and each has to come back as it was.
            e.DESCRIPTION = pick(words) + QStringLiteral("\nsecond line, with \"quotes\"\r\nthird");
            if (i % 5 == 0) {
                e.LENTTO = pick(words);
                e.DATELENT = QString::number(80000 + i);
            }
            if (i % 7 == 0) {
                e.GIVENTO = pick(words);
                e.DATEGIVEN = QString::number(81000 + i);
            }
            e.CREATEDDATE = 75000 + i;
            // The times lie between 1 and 8640000, so none is 0. The products still fit an int for
            // 10,000 entries; the one below would overflow past entry 20,505.
            e.CREATEDTIME = 1 + (i * 7919) % 8640000;
            // The dates of creation and change differ in two entries of three. They must come back
            // from the file and not be replaced by the moment of the import.
            e.CHANGEDDATE = e.CREATEDDATE + i % 3;
            e.CHANGEDTIME = 1 + (i * 104729) % 8640000;
            // Every field is compared at the end, the keys too, so the originals need theirs built
            // from the finished values.
            buildDisplayKeys(e);
            entries.push_back(e);
        }
        // A deleted entry, an earlier version, is not exported.
        TrovelRecord old = entries.first();
        // The old version goes into the collection with the others and is taken off the list again
        // once the file is written, so the list holds just what should come back.
        old.DELETED = 1;
        old.NAME = QStringLiteral("Earlier version");
        entries.push_back(old);
        const QString source = makeCollection(entries);
        entries.removeLast();

        TrovelRecord buffer;
        KeyedFile file(trovelDeclaration(), buffer);
        QString error;
        // Reading is enough for an export without new photos, so the file is not opened for
        // writing.
        QVERIFY(openCollection(file, source, false, &error));
        const QString csv = freshPath(QStringLiteral("out.csv"));
        int written = 0;
        QVERIFY2(exportCsv(file, csv, &written, &error), qPrintable(error));
        file.close();
        // The deleted version is the record after the 10,000 and is not counted.
        QCOMPARE(written, 10000);

        const QString target = makeCollection();
        const Imported r = importInto(target, csv);
        QVERIFY2(r.planned, qPrintable(r.error));
        QVERIFY(r.check.problems.isEmpty());
        QCOMPARE(r.end, ImportEnd::Done);
        bool keysWhole = false;
        const QVector<TrovelRecord> back = entriesOf(target, &keysWhole);
        QVERIFY(keysWhole);
        QCOMPARE(back.size(), entries.size());
        // Entries are compared by position, so a change in their order fails as well. Text and
        // number are both looked at, whichever the field uses. The first difference ends the test
        // with both values shown, which a bare comparison among so many fields would not tell.
        for (int i = 0; i < entries.size(); ++i)
            for (int f = 0; f < trovelDeclaration().fields.size(); ++f)
                if (back.at(i).text(f) != entries.at(i).text(f) || back.at(i).number(f) != entries.at(i).number(f))
                    QFAIL(qPrintable(QStringLiteral("entry %1, %2: \"%3\" %4 came back as \"%5\" %6")
                                         .arg(i)
                                         .arg(trovelDeclaration().fields.at(f).name, entries.at(i).text(f))
                                         .arg(entries.at(i).number(f))
                                         .arg(back.at(i).text(f))
                                         .arg(back.at(i).number(f))));
    }

    // A collection with photos: a last column names each entry's photo in a folder beside
    // the CSV file, which holds the photo as stored; an entry without one has the column
    // blank. A collection without photos has no such column.
    void exportWritesPhotos()
    {
        TrovelRecord angel, bear;
        angel.NAME = QStringLiteral("Angel");
        bear.NAME = QStringLiteral("Bear");
        buildDisplayKeys(angel);
        buildDisplayKeys(bear);
        const QString source = makeCollection({angel, bear});
        TrovelRecord buffer;
        KeyedFile file(trovelDeclaration(), buffer);
        QString error;
        // Opened for writing this time, since a photo is put into the file between the two
        // exports.
        QVERIFY(openCollection(file, source, true, &error));
        const QString plainCsv = freshPath(QStringLiteral("plain.csv"));
        int written = 0;
        QVERIFY2(exportCsv(file, plainCsv, &written, &error), qPrintable(error));
        // Just the header line is looked at. While no entry has a photo, the column must not be
        // there.
        QVERIFY(!readFile(plainCsv).split('\n').first().contains("Photo"));

        Photo photo;
        photo.format = "jpeg";
        photo.width = 4;
        photo.height = 3;
        photo.preview = "small";
        // These bytes are no image that could be decoded. The export has to copy them as they are,
        // which a photo read and encoded anew would not survive.
        photo.image = QByteArrayLiteral("\xFF\xD8 stored image \xFF\xD9");
        // Record 1 is the collection's header, so Angel is record 2. The exported file takes its
        // name from that number, and its ending from the format.
        Photos(file).put(2, photo);
        QCOMPARE(Errors::code(), 0);
        const QString csv = freshPath(QStringLiteral("with photos.csv"));
        QVERIFY2(exportCsv(file, csv, &written, &error), qPrintable(error));
        file.close();
        // Records end in CR LF, so trimming removes the CR that splitting at the line feed leaves.
        const QList<QByteArray> lines = readFile(csv).split('\n');
        QVERIFY(lines.at(0).trimmed().endsWith(",Photo"));
        // The folder is named after the CSV file, "with photos", with " photos" added. The cell
        // gives the path from the CSV file's own folder, so the two can be moved together.
        QVERIFY2(lines.at(1).trimmed().endsWith(",with photos photos/2.jpg"), lines.at(1).constData());
        // Bear has no photo: the cell is empty and the line ends in its comma, so the number of
        // columns stays the same.
        QVERIFY2(lines.at(2).trimmed().endsWith(","), lines.at(2).constData());
        QCOMPARE(readFile(QFileInfo(csv).absolutePath() + QStringLiteral("/with photos photos/2.jpg")), photo.image);
    }

    // A CSV column named for photos goes to the entries' photos, when the caller can read
    // them; a caller that cannot has it skipped, as any column no field matches.
    void photoColumnIsMatched_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("withReader");
        QTest::addColumn<QVector<int>>("targets");
        // Targets are numbers: 0 is the name, the first of the exchange fields, and -1 a column
        // that is left out. Photos and unmatched columns have targets of their own.
        const int photo = photoTarget();
        QTest::newRow("Photo") << QByteArray("Name,Photo") << true << QVector<int>{0, photo};
        QTest::newRow("any case, blanks") << QByteArray("Name, PHOTO ") << true << QVector<int>{0, photo};
        QTest::newRow("Picture") << QByteArray("Name,picture") << true << QVector<int>{0, photo};
        QTest::newRow("Image") << QByteArray("Name,Image") << true << QVector<int>{0, photo};
        // An entry has one main photo, so the first column gets it and the second is left out.
        QTest::newRow("the first of two") << QByteArray("Photo,Name,Photo") << true << QVector<int>{photo, 0, -1};
        // Without a reader the column is like one that no field matches, and its text goes where
        // theirs does.
        QTest::newRow("no reader")
            << QByteArray("Name,Photo") << false << QVector<int>{0, otherColumnsTarget()};
        // The name must be a photo's as a whole; starting with "Photo" is not enough.
        QTest::newRow("not a photo")
            << QByteArray("Name,Photographer") << true << QVector<int>{0, otherColumnsTarget()};
    }

    void photoColumnIsMatched()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, withReader);
        QFETCH(QVector<int>, targets);
        ImportPlan plan;
        QString error;
        // The row has three cells even under a header of two. That does not matter for planning,
        // as the width of a row is judged in the check.
        const QString csv = writeFile(QStringLiteral("in.csv"), header + "\nAngel,a.jpg,x.jpg\n");
        // An empty PhotoReader stands for a caller that cannot read images.
        QVERIFY2(planImport(csv, &plan, &error, withReader ? PhotoReader(&PhotoImage::fromFile) : PhotoReader()),
                 qPrintable(error));
        QCOMPARE(plan.mapping.targets, targets);
    }

    // Exported with its photos and imported into a new collection, every entry comes back
    // with its own photo, stored as it was, and the entries without one have none; the rows
    // span several batches, converted on several threads.
    void exportAndImportKeepPhotos()
    {
        const QString source = makeCollection();
        QMap<QString, QByteArray> expected;
        {
            TrovelRecord buffer;
            KeyedFile file(trovelDeclaration(), buffer);
            QString error;
            QVERIFY(openCollection(file, source, true, &error));
            Photos photos(file);
            // Every third entry, from Entry 1 on, has no photo: 433 of the 1300, which leaves 867
            // with one.
            for (int i = 0; i < 1300; ++i) {
                // The buffer is shared by all the records, so it is emptied first, or fields of
                // the entry before would be stored again.
                buffer = TrovelRecord();
                buffer.NAME = QStringLiteral("Entry %1").arg(i);
                buffer.CATEGORY = i % 2 ? QStringLiteral("Odd") : QStringLiteral("Even");
                buildDisplayKeys(buffer);
                file.add();
                QCOMPARE(Errors::code(), 0);
                if (i % 3 == 1)
                    continue;
                // Odd numbers are made as PNG and even ones as JPEG, so both formats make the
                // journey.
                const PreparedPhoto prepared =
                    PhotoImage::fromBytes(numberedImage(i, i % 2 ? "png" : "jpeg"), QStringLiteral("made"));
                QVERIFY2(prepared.ok(), qPrintable(prepared.error));
                // After add() the position is that of the new record, so the photo must be put
                // before the next one is added.
                photos.put(file.position(), prepared.photo);
                QCOMPARE(Errors::code(), 0);
                // The bytes kept for comparing are those of the prepared photo, which is what the
                // file stores, and not those of the image it was made from.
                expected.insert(buffer.NAME, prepared.photo.image);
            }
            const QString csv = freshPath(QStringLiteral("out.csv"));
            int written = 0;
            QVERIFY2(exportCsv(file, csv, &written, &error), qPrintable(error));
            file.close();

            const QString target = makeCollection();
            const Imported r = importInto(target, csv);
            QVERIFY2(r.planned, qPrintable(r.error));
            QCOMPARE(r.end, ImportEnd::Done);
            QCOMPARE(r.added, 1300);
            QVERIFY(r.photoProblems.isEmpty());
            const QMap<QString, Photo> back = photosByName(target);
            QCOMPARE(back.size(), 1300);
            for (auto b = back.cbegin(); b != back.cend(); ++b) {
                // For an entry without a photo, expected has no item and gives an empty array, the
                // same as the image of a null photo. A single comparison thus also finds a photo
                // that came to the wrong entry.
                if (b.value().image != expected.value(b.key()))
                    QFAIL(qPrintable(QStringLiteral("%1 came back with %2 bytes of photo, not %3")
                                         .arg(b.key())
                                         .arg(b.value().image.size())
                                         .arg(expected.value(b.key()).size())));
                // The preview is not part of the export, so it has to be made again on the way in.
                if (!b.value().isNull())
                    QVERIFY(!b.value().preview.isEmpty());
            }
            // The table links entries to photos and must have one row for each of the 867.
            QCOMPARE(rawNumber(target, "SELECT count(*) FROM ENTRYPHOTO"), qint64(expected.size()));
        }
    }

    // A photo cell names its file relative to the CSV's folder, or absolutely; blanks around
    // the name are dropped, and a blank cell means no photo.
    void photoPaths_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("file"); // where the image is, from the CSV's folder; none: no photo
        QTest::newRow("beside the CSV") << QStringLiteral("a.png") << QStringLiteral("a.png");
        QTest::newRow("in a folder") << QStringLiteral("my photos/a.png") << QStringLiteral("my photos/a.png");
        QTest::newRow("in the folder above") << QStringLiteral("../elsewhere/a.png")
                                             << QStringLiteral("../elsewhere/a.png");
        QTest::newRow("absolute") << QStringLiteral("ABSOLUTE") << QStringLiteral("../absolute/a.png");
        QTest::newRow("blanks around") << QStringLiteral("  a.png ") << QStringLiteral("a.png");
        QTest::newRow("blank") << QStringLiteral("   ") << QString();
    }

    void photoPaths()
    {
        QFETCH(QString, cell);
        QFETCH(QString, file);
        // The CSV file goes one folder below the fresh one, so that a cell starting with ".."
        // still points inside this test's own folder. writeInto makes the folders that are
        // missing.
        const QString csvFolder = QFileInfo(freshPath(QStringLiteral("csv/x"))).absolutePath();
        QByteArray image = numberedImage(5, "png");
        QString imagePath;
        if (!file.isEmpty()) {
            // cleanPath works out the "..", so the image is written where the cell will lead.
            imagePath = QDir::cleanPath(csvFolder + QLatin1Char('/') + file);
            QVERIFY(!writeInto(imagePath, image).isEmpty());
        }
        // The absolute path is known only while the test runs, so the table holds a word in its
        // place.
        if (cell == QLatin1String("ABSOLUTE"))
            cell = imagePath;
        // The cell is quoted so that its outer blanks reach the import, which has to drop them
        // itself.
        const QString csv = writeInto(csvFolder + QStringLiteral("/in.csv"),
                                      "Name,Photo\nAngel,\"" + cell.toUtf8() + "\"\nBear,\n");
        const QString collection = makeCollection();
        const Imported r = importInto(collection, csv);
        QCOMPARE(r.end, ImportEnd::Done);
        QCOMPARE(r.added, 2);
        QVERIFY(r.photoProblems.isEmpty());
        const QMap<QString, Photo> photos = photosByName(collection);
        // The bytes are compared with those of the file, so the image was stored without being
        // encoded anew.
        QCOMPARE(photos.value(QStringLiteral("Angel")).image, file.isEmpty() ? QByteArray() : image);
        QVERIFY(photos.value(QStringLiteral("Bear")).isNull());
        // An import that brings no photo does not even make the tables for them.
        if (file.isEmpty())
            QCOMPARE(rawNumber(collection, "SELECT count(*) FROM sqlite_schema WHERE name = 'PHOTO'"), 0);
    }

    // A photo that cannot be read: its row comes in with its fields, without a photo, and is
    // named with its line, the cell and why; the other rows' photos come in as ever.
    void photosThatCannotBeRead_data()
    {
        QTest::addColumn<QString>("kind");     // of PhotoFiles::make, or a name of our own
        QTest::addColumn<QString>("message");  // after "Photo: " and the cell
        // The messages start with a blank because the test puts "Photo: " and the cell in front of
        // them.
        QTest::newRow("missing") << QStringLiteral("missing")
                                 << QStringLiteral(" could not be opened: No such file or directory.");
        QTest::newRow("not an image") << QStringLiteral("text")
                                      << QStringLiteral(" is not an image that Trovella can read.");
        QTest::newRow("empty") << QStringLiteral("empty") << QStringLiteral(" is empty: there is no image in it.");
        QTest::newRow("truncated JPEG") << QStringLiteral("truncated")
                                        << QStringLiteral(" is not a whole image: the file ends before the picture does");
        // The size in pixels is what refuses the image; a small file can declare a picture too
        // large for memory.
        QTest::newRow("image bomb") << QStringLiteral("bomb")
                                    << QStringLiteral(" is too large to read: 100000 x 100000 pixels");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral(" is a folder, not an image file.");
        // Opening such a path would work and reading from it would not end, so it has to be
        // refused for what it is.
        QTest::newRow("device") << QStringLiteral("device")
                                << QStringLiteral(" is not an ordinary file (a device or a pipe)");
    }

    void photosThatCannotBeRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString csvFolder = QFileInfo(freshPath(QStringLiteral("x"))).absolutePath();
        const QByteArray good = numberedImage(1, "jpeg");
        QVERIFY(!writeInto(csvFolder + QStringLiteral("/good.jpg"), good).isEmpty());
        QString cell;
        // Three kinds need no image file and are named here; the others are made by PhotoFiles in
        // the CSV file's folder, and the cell gets the bare file name.
        if (kind == QLatin1String("missing"))
            cell = QStringLiteral("gone.jpg");
        else if (kind == QLatin1String("folder"))
            cell = QStringLiteral("a folder");
        else if (kind == QLatin1String("device"))
            cell = QStringLiteral("/dev/zero");
        else
            cell = QFileInfo(PhotoFiles::make(csvFolder, kind)).fileName();
        QDir(csvFolder).mkdir(QStringLiteral("a folder"));
        // The bad photo stands between a good one and a blank cell, so that its failure would show
        // if it spread to its neighbours.
        const QString csv = writeInto(csvFolder + QStringLiteral("/in.csv"),
                                      "Name,Category,Photo\nAngel,Figurines,good.jpg\nBear,Toys," + cell.toUtf8()
                                          + "\nClown,Toys,\n");
        const QString collection = makeCollection();
        const Imported r = importInto(collection, csv);
        QCOMPARE(r.end, ImportEnd::Done);
        QCOMPARE(r.added, 3);
        QCOMPARE(r.photoProblems.size(), 1);
        QCOMPARE(r.photoProblems.at(0).line, 3);
        const QString reason = r.photoProblems.at(0).reason;
        QVERIFY2(reason.startsWith(QStringLiteral("Photo: ") + cell + message), qPrintable(reason));
        const QVector<TrovelRecord> entries = entriesOf(collection);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(1).NAME, QStringLiteral("Bear"));
        // The category shows that the rest of the row came in with the entry.
        QCOMPARE(entries.at(1).CATEGORY, QStringLiteral("Toys"));
        const QMap<QString, Photo> photos = photosByName(collection);
        QCOMPARE(photos.value(QStringLiteral("Angel")).image, good);
        QVERIFY(photos.value(QStringLiteral("Bear")).isNull());
        QVERIFY(photos.value(QStringLiteral("Clown")).isNull());
    }

    // Cancelled while its photos are read, the import leaves the file byte for byte as it
    // was, without the photo tables its first photo made.
    void cancelWhilePhotosAreRead()
    {
        TrovelRecord old;
        old.NAME = QStringLiteral("Old one");
        buildDisplayKeys(old);
        const QString collection = makeCollection({old});
        // The bytes are taken before the import and compared after it, a stricter test than
        // comparing the entries.
        const QByteArray before = readFile(collection);
        const QString csvFolder = QFileInfo(freshPath(QStringLiteral("x"))).absolutePath();
        QByteArray csv = "Name,Photo\n";
        // There must be enough photos for the import to be well into them when it is stopped.
        for (int i = 0; i < 600; ++i) {
            const QByteArray name = "p" + QByteArray::number(i) + ".png";
            QVERIFY(!writeInto(csvFolder + QLatin1Char('/') + QString::fromLatin1(name), numberedImage(i, "png")).isEmpty());
            csv += "Entry " + QByteArray::number(i) + "," + name + "\n";
        }
        QVector<int> seen;
        const Imported r = importInto(collection, writeInto(csvFolder + QStringLiteral("/in.csv"), csv), nullptr,
                                      [&](int permille) {
                                          seen << permille;
                                          return permille < 500;
                                      });
        QCOMPARE(r.end, ImportEnd::Cancelled);
        QCOMPARE(r.added, 0);
        // Problems with photos would be of no use when no entry came in, so the list is empty.
        QVERIFY(r.photoProblems.isEmpty());
        QVERIFY2(std::is_sorted(seen.cbegin(), seen.cend()), "the progress goes back");
        // The last number seen is the one that stopped the import. The one before it must lie
        // above 250, so the progress climbs in steps between and does not leap from the rows to
        // the end.
        QVERIFY2(seen.size() > 10 && seen.at(seen.size() - 2) > 250, "the photos are not read after the rows");
        QCOMPARE(readFile(collection), before);
        // The collection had no photo at first, so its photo tables must be gone again along with
        // the entries.
        QCOMPARE(rawNumber(collection, "SELECT count(*) FROM sqlite_schema WHERE name IN ('PHOTO', 'ENTRYPHOTO')"), 0);
        QCOMPARE(entriesOf(collection).size(), 1);
    }

    // A photo the file refuses to store (a disk that is full, as far as the program can
    // tell) fails the whole import: the entries added before it are taken back with it.
    void photoTheFileRefuses()
    {
        const QString collection = makeCollection();
        const QString csvFolder = QFileInfo(freshPath(QStringLiteral("x"))).absolutePath();
        QVERIFY(!writeInto(csvFolder + QStringLiteral("/a.png"), numberedImage(1, "png")).isEmpty());
        QVERIFY(!writeInto(csvFolder + QStringLiteral("/b.png"), numberedImage(2, "png")).isEmpty());
        const QString csv = writeInto(csvFolder + QStringLiteral("/in.csv"), "Name,Photo\nAngel,a.png\nBear,b.png\n");
        ImportPlan plan;
        QString error;
        QVERIFY2(planImport(csv, &plan, &error, &PhotoImage::fromFile), qPrintable(error));
        TrovelRecord buffer;
        KeyedFile file(trovelDeclaration(), buffer);
        // The file stays open from here until the import has failed, so importInto cannot be used:
        // the trigger has to be set in between.
        QVERIFY(openCollection(file, collection, true, &error));
        // The photo tables are there once a photo is; then the file refuses every new image.
        buffer = TrovelRecord();
        buffer.NAME = QStringLiteral("Old one");
        buildDisplayKeys(buffer);
        file.add();
        // The first photo creates the tables. Without it there would be no table for the trigger
        // to stand on.
        Photos(file).put(file.position(), PhotoImage::fromBytes(numberedImage(3, "png"), QStringLiteral("old")).photo);
        QCOMPARE(Errors::code(), 0);
        // From now on SQLite refuses each new row in the table of photos, while entries can still
        // be added. The failure therefore comes after entries have gone in.
        QVERIFY(CollectionFixture::execSql(collection, QStringLiteral(
            "CREATE TRIGGER refuse_photo BEFORE INSERT ON PHOTO BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")));
        // Starting at -1 shows that the run itself sets the count to 0.
        int added = -1;
        QVector<RowProblem> problems;
        QCOMPARE(runImport(plan, file, buffer, nullptr, &added, &error, &problems), ImportEnd::Failed);
        QCOMPARE(added, 0);
        // A photo that cannot be stored is a failure of the collection and not of one row, so it
        // is not listed among the photo problems.
        QVERIFY(problems.isEmpty());
        QVERIFY2(error.startsWith(QStringLiteral("The photos cannot be added: ")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("full")), qPrintable(error));
        // The file is closed before the trigger is dropped and the collection is read again.
        file.close();
        QVERIFY(CollectionFixture::execSql(collection, QStringLiteral("DROP TRIGGER refuse_photo")));
        const QVector<TrovelRecord> entries = entriesOf(collection);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).NAME, QStringLiteral("Old one"));
        // Old one and its photo were stored before the import began and are not taken back with
        // it.
        QCOMPARE(rawNumber(collection, "SELECT count(*) FROM PHOTO"), 1);
    }

    // Text stored by something else than this program may hold bytes that are not UTF-8:
    // the CSV file is UTF-8 all the same, each stray byte written as the replacement
    // character.
    void exportOfStoredBytesThatAreNotUtf8()
    {
        TrovelRecord cafe;
        cafe.NAME = QStringLiteral("Cafe sign");
        buildDisplayKeys(cafe);
        const QString source = makeCollection({cafe});
        // The bytes are set by SQL, as a QString could not hold them. The last one, E9, would
        // begin a longer character in UTF-8 and stands alone here; the cast stores it as text
        // without looking at that.
        QVERIFY(CollectionFixture::execSql(source, QStringLiteral("UPDATE TROVEL SET MANUF = CAST(x'436166E9' AS TEXT) "
                                                             "WHERE NAME = 'Cafe sign'")));
        TrovelRecord buffer;
        KeyedFile file(trovelDeclaration(), buffer);
        QString error;
        QVERIFY2(openCollection(file, source, false, &error), qPrintable(error));
        const QString csv = freshPath(QStringLiteral("stray.csv"));
        int written = 0;
        QVERIFY2(exportCsv(file, csv, &written, &error), qPrintable(error));
        file.close();
        const QByteArray bytes = readFile(csv);
        QVERIFY(isUtf8(bytes.constData(), bytes.size()));
        // The stray byte has become the three bytes of the replacement character, and the commas
        // around it show that the rest of the field is as it was.
        QVERIFY2(bytes.contains(",Caf\xEF\xBF\xBD,"), bytes.constData());
    }

    void exportRefusals()
    {
        const QString collection = makeCollection();
        TrovelRecord buffer;
        KeyedFile file(trovelDeclaration(), buffer);
        QString error;
        QVERIFY(openCollection(file, collection, false, &error));
        int written = 0;
        // A folder that cannot be written to, even by root: its place is taken by a file.
        const QString notAFolder = writeFile(QStringLiteral("plain"), "text");
        QVERIFY(!exportCsv(file, notAFolder + QStringLiteral("/out.csv"), &written, &error));
        QVERIFY2(error.contains(QStringLiteral("out.csv cannot be written")), qPrintable(error));
        const QString folder = QFileInfo(notAFolder).absolutePath();
        // The folder itself is given as the file to write, and the message says so instead of a
        // general failure.
        QVERIFY(!exportCsv(file, folder, &written, &error));
        QVERIFY2(error.contains(QStringLiteral("it is a folder")), qPrintable(error));
        // An existing file is replaced whole.
        const QString existing = writeFile(QStringLiteral("old.csv"), "old contents");
        // This collection has no entries, and exporting it still succeeds, with the header row
        // alone.
        QVERIFY(exportCsv(file, existing, &written, &error));
        QFile replaced(existing);
        QVERIFY(replaced.open(QIODevice::ReadOnly));
        // The file begins with the names of the columns, so nothing of the old contents is left in
        // front of them.
        QVERIFY(replaced.readAll().startsWith("Name,Category,"));
        file.close();
    }
};

// Runs the tests with a QCoreApplication and no window system. The images they make and read need
// no more than that, as QImage works without a screen.
QTEST_GUILESS_MAIN(ImportTest)
#include "tst_import.moc"
