// The collection file TROVEL: its declaration, the record image, the record buffer, and
// the keys as the reports read them, on real collection files.
#include "storage/Trovel.h"

#include "platform/Errors.h"
#include "platform/Text.h"
#include "TestSupport.h"

#include <QFile>
#include <QtTest>

#include <sqlite3.h>

namespace {

// The static counter goes up on each call, so two calls with the same stem still get different
// names, such as keys-3.TRV and keys-4.TRV. That matters because each data row of
// keysAsTheReportsReadThem needs a file of its own.
QString freshPath(const QString &stem)
{
    static int counter = 0;
    return TestSupport::tempPath(QStringLiteral("%1-%2.TRV").arg(stem).arg(++counter));
}

// One expected field, written by hand so that the declaration is compared with something it did
// not produce itself. An offset is the sum of the widths before it: SERIES stands at 45 + 30 = 75,
// and GIVENTO ends at 11694 + 35 = 11729.
struct Field {
    const char *name;
    FieldType type;
    int width;
    int offset;
};

// The record layout field by field, with the offsets of the 11729-byte image.
const Field layout[] = {
    {"NAME", FieldType::String, 45, 0},          {"CATEGORY", FieldType::String, 30, 45},
    {"SERIES", FieldType::String, 35, 75},       {"SERIESNUM", FieldType::String, 15, 110},
    {"MANUF", FieldType::String, 35, 125},       {"CONDITION", FieldType::String, 18, 160},
    {"ARTIST", FieldType::String, 30, 178},      {"VALUE", FieldType::String, 20, 208},
    {"YEAR", FieldType::String, 20, 228},        {"LOCATION", FieldType::String, 18, 248},
    {"PURDATE", FieldType::String, 15, 266},     {"CUSTOM1", FieldType::String, 35, 281},
    {"PURFROM", FieldType::String, 35, 316},     {"CUSTOM2", FieldType::String, 35, 351},
    {"PURPRICE", FieldType::String, 20, 386},    {"CUSTOM3", FieldType::String, 35, 406},
    {"DELETED", FieldType::Byte, 1, 441},        {"CREATEDDATE", FieldType::Long, 4, 442},
    {"CREATEDTIME", FieldType::Long, 4, 446},    {"CHANGEDDATE", FieldType::Long, 4, 450},
    {"CHANGEDTIME", FieldType::Long, 4, 454},    {"SERIESKEY", FieldType::String, 80, 458},
    {"NAMEKEY", FieldType::String, 80, 538},     {"LISTBYSERIES", FieldType::Byte, 1, 618},
    {"DESCRIPTION", FieldType::String, 3000, 619}, {"LIBRARIAN", FieldType::String, 8000, 3619},
    {"DATELENT", FieldType::String, 20, 11619},  {"LENTTO", FieldType::String, 35, 11639},
    {"DATEGIVEN", FieldType::String, 20, 11674}, {"GIVENTO", FieldType::String, 35, 11694},
};

// A record whose every field holds a value of its own.
TrovelRecord distinctRecord()
{
    TrovelRecord r;
    const FileDecl &decl = trovelDeclaration();
    for (int i = 0; i < decl.fields.size(); ++i) {
        // A string carries its index and some non-ASCII letters, a byte holds the index itself and
        // a long holds 100000 plus the index. Field 17, CREATEDDATE, becomes 100017. Two fields
        // swapped in the buffer would therefore show up as a wrong value.
        if (decl.fields.at(i).type == FieldType::String)
            r.setText(i, QStringLiteral("f%1 ").arg(i) + QString::fromUtf8("Ünï ✓"));
        else
            r.setNumber(i, decl.fields.at(i).type == FieldType::Byte ? i : 100000 + i);
    }
    return r;
}

// A collection file with a record buffer of its own, apart from the shared TL. The constructor
// leaves the file open with the header record already stored, so the first record a test adds is
// the second in the file.
struct Collection {
    TrovelRecord rec;
    // Must stay below rec: members are initialised in the order of declaration, and file is
    // constructed from rec.
    KeyedFile file{trovelDeclaration(), rec};
    explicit Collection(const QString &path)
    {
        file.setName(path);
        file.create();
        file.open(0x22);
        // The header record has blank text and only its dates and times filled in.
        // headerRecordInNoOptionalKey builds the same record again with 81000 and 100, so the
        // values must be changed in both places.
        rec.clear();
        rec.CREATEDDATE = 81000;
        rec.CREATEDTIME = 100;
        // Copies the created date and time into the changed pair, so it has to come after both
        // have been set.
        rec.changedFromCreated();
        file.add(); // the header record
    }
    // Overwrites rec with the given record before adding, since the file writes from its buffer.
    // The position returned can be handed to get() later, even after the file has been closed and
    // reopened.
    qint64 add(const TrovelRecord &r)
    {
        rec = r;
        file.add();
        return file.position();
    }
    // Walks one key from its beginning and collects the positions in key order. The loop stops at
    // the first nonzero error code, which stays in Errors for the caller, and both rec and the
    // current position of the file are moved along the way.
    QList<qint64> readKey(int key)
    {
        QList<qint64> out;
        file.setKey(key);
        for (file.next(); Errors::code() == 0; file.next())
            out << file.position();
        return out;
    }
};

// Everything but NAME keeps its default, so in the optional keys on other fields such an entry is
// missing until the test fills that field.
TrovelRecord entry(const char *name)
{
    TrovelRecord r;
    r.NAME = QString::fromUtf8(name);
    return r;
}

} // namespace

class TestTrovel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::isolate(); }
    void declarationFields();
    void declarationKeys();
    void image();
    void bufferAccess();
    void storedAndReadBack();
    void keysAsTheReportsReadThem_data();
    void keysAsTheReportsReadThem();
    void headerRecordInNoOptionalKey();
    void tableAsOtherToolsSeeIt();
    void sharedValues();
};

void TestTrovel::declarationFields()
{
    const FileDecl &decl = trovelDeclaration();
    QCOMPARE(decl.label, QStringLiteral("TROVEL"));
    // Has to come before the loop: a failed QCOMPARE leaves the function, so layout is not indexed
    // past its 30 rows.
    QCOMPARE(decl.fields.size(), 30);
    int total = 0;
    for (int i = 0; i < decl.fields.size(); ++i) {
        QCOMPARE(decl.fields.at(i).name, QString::fromLatin1(layout[i].name));
        QCOMPARE(int(decl.fields.at(i).type), int(layout[i].type));
        // Compared before the width is added, so total is at this point the offset of field i. For
        // i = 2 it is 45 + 30 = 75.
        QCOMPARE(total, layout[i].offset);
        // The declared width is compared for strings only. Bytes and longs enter the running total
        // with the 1 and 4 of the layout table.
        if (layout[i].type == FieldType::String)
            QCOMPARE(decl.fields.at(i).width, layout[i].width);
        total += layout[i].width;
    }
    QCOMPARE(total, 11729);
}

void TestTrovel::declarationKeys()
{
    const FileDecl &decl = trovelDeclaration();
    // Turns a field name into its index in the declaration. An unknown name gives -1, which
    // matches no real component, so a misspelt name in the table fails the comparison instead of
    // passing as field 0.
    auto field = [&decl](const char *name) {
        for (int i = 0; i < decl.fields.size(); ++i)
            if (decl.fields.at(i).name == QLatin1String(name))
                return i;
        return -1;
    };
    // The rows must stand in key number order, because the loop below takes the row index as the
    // key number. Note that NAMEKEYKEY is built on NAME and SERIESKEYKEY on SERIES, not on the
    // fields NAMEKEY and SERIESKEY.
    const struct {
        const char *name;
        int number;
        QVector<const char *> components;
    } keys[] = {
        {"CREATEDKEY", TrovelRecord::CREATEDKEY, {"CREATEDDATE", "CREATEDTIME", "DELETED"}},
        {"DELETEKEY", TrovelRecord::DELETEKEY, {"DELETED"}},
        {"DATELENTKEY", TrovelRecord::DATELENTKEY, {"DATELENT"}},
        {"NAMEKEYKEY", TrovelRecord::NAMEKEYKEY, {"NAME"}},
        {"SERIESKEYKEY", TrovelRecord::SERIESKEYKEY, {"SERIES"}},
        {"MANUFKEY", TrovelRecord::MANUFKEY, {"MANUF"}},
        {"PURFROMKEY", TrovelRecord::PURFROMKEY, {"PURFROM"}},
        {"PURDATEKEY", TrovelRecord::PURDATEKEY, {"PURDATE"}},
        {"CATEGORYKEY", TrovelRecord::CATEGORYKEY, {"CATEGORY"}},
        {"SERIESNUMKEY", TrovelRecord::SERIESNUMKEY, {"SERIESNUM"}},
        {"CUSTOM2KEY", TrovelRecord::CUSTOM2KEY, {"CUSTOM2"}},
        {"ARTISTKEY", TrovelRecord::ARTISTKEY, {"ARTIST"}},
        {"CUSTOM3KEY", TrovelRecord::CUSTOM3KEY, {"CUSTOM3"}},
        {"CONDITIONKEY", TrovelRecord::CONDITIONKEY, {"CONDITION"}},
        {"LOCATIONKEY", TrovelRecord::LOCATIONKEY, {"LOCATION"}},
        {"CUSTOM1KEY", TrovelRecord::CUSTOM1KEY, {"CUSTOM1"}},
        {"PURPRICEKEY", TrovelRecord::PURPRICEKEY, {"PURPRICE"}},
        {"VALUEKEY", TrovelRecord::VALUEKEY, {"VALUE"}},
        {"YEARKEY", TrovelRecord::YEARKEY, {"YEAR"}},
        {"LENTOKEY", TrovelRecord::LENTOKEY, {"LENTTO"}},
        {"GIVENTOKEY", TrovelRecord::GIVENTOKEY, {"GIVENTO"}},
        {"DATEGIVENKEY", TrovelRecord::DATEGIVENKEY, {"DATEGIVEN"}},
    };
    QCOMPARE(decl.keys.size(), 22);
    for (int k = 0; k < 22; ++k) {
        const KeyDecl &key = decl.keys.at(k);
        QCOMPARE(key.name, QString::fromLatin1(keys[k].name));
        // Ties each constant to its place in decl.keys. Other tests rely on this when they use one
        // constant both for setKey() and as an index into the declared keys.
        QCOMPARE(keys[k].number, k);
        QVector<int> components;
        for (const char *c : keys[k].components)
            components << field(c);
        QCOMPARE(key.components, components);
        QVERIFY(key.duplicates);
        // CREATEDKEY is the one exception in both respects. Being not optional, it also holds
        // records whose fields are blank, which is why it is the key that counts the header
        // record.
        QCOMPARE(key.noCase, k != TrovelRecord::CREATEDKEY);
        QCOMPARE(key.optional, k != TrovelRecord::CREATEDKEY);
    }
}

void TestTrovel::image()
{
    TrovelRecord r;
    r.NAME = QStringLiteral("Angel");
    r.CATEGORY = QStringLiteral("Figurines");
    r.DELETED = 1;
    r.CREATEDDATE = 0x01020304;
    r.CREATEDTIME = -2;
    r.NAMEKEY = QStringLiteral("Angel (Heirloom)");
    r.LISTBYSERIES = 7;
    r.DESCRIPTION = QString(3000, QLatin1Char('d'));
    r.GIVENTO = QString::fromUtf8("Zoë");
    const QString img = r.image();
    QCOMPARE(img.size(), 11729);
    QCOMPARE(img.mid(0, 45), padded(QStringLiteral("Angel"), 45));
    QCOMPARE(img.mid(45, 30), padded(QStringLiteral("Figurines"), 30));
    // The stretch runs from the start of SERIES at 75 to the start of DELETED at 441, which makes
    // 441 - 75 = 366 characters for the fields left unset.
    QCOMPARE(img.mid(75, 366), QString(366, QLatin1Char(' '))); // SERIES .. CUSTOM3 blank
    // Numbers stand as blanks of their byte width, whatever their value.
    QCOMPARE(img.mid(441, 17), QString(17, QLatin1Char(' ')));
    QCOMPARE(img.mid(538, 80), padded(QStringLiteral("Angel (Heirloom)"), 80));
    // LISTBYSERIES was set to 7, yet its one place in the image is a blank like the other numbers.
    QCOMPARE(img.at(618), QLatin1Char(' '));
    // The text fills its field exactly, so there is no padding, and neither neighbour may lose or
    // gain a character.
    QCOMPARE(img.mid(619, 3000), QString(3000, QLatin1Char('d')));
    // Widths count characters, not UTF-8 bytes: "Zoë" takes 3 places and is followed by 32 blanks,
    // although it is 4 bytes long in UTF-8.
    QCOMPARE(img.mid(11694, 35), padded(QString::fromUtf8("Zoë"), 35));
    // A field longer than its width takes only its width in the image.
    r.NAME = QString(60, QLatin1Char('n'));
    // Assigning the member directly keeps all 60 characters, so the cut to 45 happens while the
    // image is built. CATEGORY must still begin at 45.
    QCOMPARE(r.image().size(), 11729);
    QCOMPARE(r.image().mid(45, 9), QStringLiteral("Figurines"));
}

void TestTrovel::bufferAccess()
{
    const FileDecl &decl = trovelDeclaration();
    TrovelRecord r = distinctRecord();
    // Each field index reaches its own member.
    QCOMPARE(r.NAME, QString::fromUtf8("f0 Ünï ✓"));
    QCOMPARE(r.GIVENTO, QString::fromUtf8("f29 Ünï ✓"));
    // The numbers follow from distinctRecord: DELETED is field 16 and LISTBYSERIES field 23, while
    // the longs at 17 and 20 hold 100017 and 100020.
    QCOMPARE(r.DELETED, quint8(16));
    QCOMPARE(r.CREATEDDATE, 100017);
    QCOMPARE(r.CHANGEDTIME, 100020);
    QCOMPARE(r.LISTBYSERIES, quint8(23));
    for (int i = 0; i < decl.fields.size(); ++i) {
        if (decl.fields.at(i).type == FieldType::String) {
            QCOMPARE(r.text(i), QStringLiteral("f%1 ").arg(i) + QString::fromUtf8("Ünï ✓"));
            QCOMPARE(*r.textField(i), r.text(i));
        } else {
            // textField() gives a pointer to the string member itself and null for a number, so
            // callers have to test it before use.
            QVERIFY(!r.textField(i));
        }
    }
    // setText cuts at the width; numbers keep their type's range.
    r.setText(3, QString(20, QLatin1Char('9')));
    QCOMPARE(r.SERIESNUM, QString(15, QLatin1Char('9')));
    r.setNumber(16, 300);
    // A byte field keeps the low eight bits: 300 - 256 = 44.
    QCOMPARE(r.DELETED, quint8(300 & 0xFF));

    TrovelRecord copy = r;
    QVERIFY(copy == r);
    copy.LIBRARIAN += QLatin1Char('x');
    QVERIFY(copy != r);
    // Restoring the copy first makes the next inequality depend on CHANGEDTIME alone, not on the
    // longer LIBRARIAN.
    copy = r;
    copy.CHANGEDTIME += 1;
    QVERIFY(copy != r);

    r.changedFromCreated();
    QCOMPARE(r.CHANGEDDATE, r.CREATEDDATE);
    QCOMPARE(r.CHANGEDTIME, r.CREATEDTIME);
    r.clear();
    QVERIFY(r == TrovelRecord());
    QCOMPARE(r.image(), QString(11729, QLatin1Char(' ')));
}

void TestTrovel::storedAndReadBack()
{
    const QString path = freshPath(QStringLiteral("roundtrip"));
    Collection c(path);
    TrovelRecord full = distinctRecord();
    // The opening text has 33 characters, line break included, so the whole comes to 3023 and the
    // last 23 are lost when it is stored. The field is assigned directly because setText() would
    // already cut it here.
    full.DESCRIPTION = QString::fromUtf8("Première ligne.\nZweite Zeile — ✓ ") + QString(2990, QLatin1Char('x'));
    full.LIBRARIAN = QString(8000, QLatin1Char('L'));
    full.YEAR = QStringLiteral("  1960"); // leading blanks are text
    const qint64 pos = c.add(full);
    QCOMPARE(Errors::code(), 0);
    // Closing, reopening and clearing rec make sure that the values compared below come from the
    // file and are not left over in the buffer.
    c.file.close();
    c.file.open(0x22);
    c.rec.clear();
    c.file.get(pos);
    QCOMPARE(Errors::code(), 0);
    TrovelRecord expected = full;
    expected.DESCRIPTION = full.DESCRIPTION.left(3000); // the store cuts on write
    QCOMPARE(c.rec.DESCRIPTION.size(), 3000);
    QVERIFY(c.rec == expected);
    QCOMPARE(c.rec.image(), expected.image());

    // The shared buffer of the collection file is TL. (Like a second program, a second
    // opener for writing is refused while the first holds the file.)
    KeyedFile &f = TROVEL::file();
    f.setName(path);
    f.open(0x22);
    QCOMPARE(Errors::code(), int(Errors::FileLocked));
    // Once the first holder lets go, the same open succeeds. The get() that follows fills TL,
    // which shows that the shared file and the shared buffer belong together.
    c.file.close();
    f.setName(path);
    f.open(0x22);
    QCOMPARE(Errors::code(), 0);
    f.get(pos);
    QVERIFY(TL == expected);
    f.close();
}

void TestTrovel::keysAsTheReportsReadThem_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("expected");
    // Amounts are stored as text and ordered character by character, so "100" comes before "20"
    // and "5.50" comes last.
    QTest::newRow("value: 100 before 20") << int(TrovelRecord::VALUEKEY)
                                          << QStringList{QStringLiteral("20"), QStringLiteral("100"), QStringLiteral("5.50")}
                                          << QStringList{QStringLiteral("100"), QStringLiteral("20"), QStringLiteral("5.50")};
    // Names that differ only in letter case count as equal and keep the order in which they were
    // added: "angel" before "Angel", but "Bear" before "bear".
    QTest::newRow("name: letter case side by side")
        << int(TrovelRecord::NAMEKEYKEY)
        << QStringList{QStringLiteral("angel"), QStringLiteral("Bear"), QStringLiteral("Angel"), QStringLiteral("bear")}
        << QStringList{QStringLiteral("angel"), QStringLiteral("Angel"), QStringLiteral("Bear"), QStringLiteral("bear")};
    // Both an empty text and one of blanks alone keep an entry out of the key. Because case is
    // ignored, "aunt Helen" precedes "Susan"; by plain character codes the capital S would come
    // first.
    QTest::newRow("lent to: blank entries left out")
        << int(TrovelRecord::LENTOKEY) << QStringList{QString(), QStringLiteral("Susan"), QStringLiteral("  "), QStringLiteral("aunt Helen")}
        << QStringList{QStringLiteral("aunt Helen"), QStringLiteral("Susan")};
    // Day numbers are compared as text too. Those with equally many digits fall in date order,
    // while "9999" stands behind "80123" because 9 is greater than 8.
    QTest::newRow("date lent: day numbers order by date")
        << int(TrovelRecord::DATELENTKEY) << QStringList{QStringLiteral("80123"), QStringLiteral("9999"), QStringLiteral("72687")}
        << QStringList{QStringLiteral("72687"), QStringLiteral("80123"), QStringLiteral("9999")};
}

void TestTrovel::keysAsTheReportsReadThem()
{
    QFETCH(int, key);
    QFETCH(QStringList, values);
    QFETCH(QStringList, expected);
    // Each key in the data rows has a single component, so the first one is the field to fill and
    // to read back. For NAMEKEYKEY this replaces the name given by entry().
    const int field = trovelDeclaration().keys.at(key).components.first();
    Collection c(freshPath(QStringLiteral("keys")));
    for (const QString &v : values) {
        TrovelRecord r = entry("entry");
        r.setText(field, v);
        c.add(r);
    }
    QStringList got;
    c.file.setKey(key);
    for (c.file.next(); Errors::code() == 0; c.file.next())
        got << c.rec.text(field);
    // Shows that the loop ended because the key ran out of records and not because of some other
    // error.
    QCOMPARE(Errors::code(), int(Errors::RecordNotAvailable));
    QCOMPARE(got, expected);
}

void TestTrovel::headerRecordInNoOptionalKey()
{
    Collection c(freshPath(QStringLiteral("header")));
    TrovelRecord shown = distinctRecord();
    // distinctRecord leaves 16 in DELETED, its field index, so the flag has to be zeroed for the
    // record to count as not deleted.
    shown.DELETED = 0;
    const qint64 live = c.add(shown);
    TrovelRecord old = shown;
    old.DELETED = 1;
    const qint64 replaced = c.add(old);
    // Record order starts with the header record.
    c.file.setToStart();
    c.file.next();
    QCOMPARE(c.file.position(), qint64(1));
    TrovelRecord header;
    header.CREATEDDATE = 81000;
    header.CREATEDTIME = 100;
    header.changedFromCreated();
    QVERIFY(c.rec == header);
    // Starts at 1 to skip CREATEDKEY, the key that does hold the header. Position 1 is the header
    // record, as shown above.
    for (int k = 1; k < 22; ++k)
        QVERIFY2(!c.readKey(k).contains(1), qPrintable(trovelDeclaration().keys.at(k).name));
    // Both records have the same NAME, so the one added first comes first. The name key does not
    // look at DELETED: the replaced record is in it as well.
    QCOMPARE(c.readKey(TrovelRecord::NAMEKEYKEY), (QList<qint64>{live, replaced}));
    // The delete key holds only the records marked deleted; the created key holds all.
    QCOMPARE(c.readKey(TrovelRecord::DELETEKEY), QList<qint64>{replaced});
    QCOMPARE(c.readKey(TrovelRecord::CREATEDKEY).size(), 3);
    QCOMPARE(c.file.records(), qint64(3));
}

void TestTrovel::tableAsOtherToolsSeeIt()
{
    const QString path = freshPath(QStringLiteral("tool"));
    {
        // The inner block ends the life of the Collection before SQLite opens the same path.
        Collection c(path);
        c.add(entry("Angel"));
    }
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Runs a query and collects its first column as text. If the statement cannot be prepared the
    // list stays empty and the comparison fails. Finalizing the null statement left in that case
    // does nothing.
    auto column = [db](const char *sql) {
        QStringList out;
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    };
    QStringList columns;
    columns << QStringLiteral("POSITION");
    for (const Field &f : layout)
        columns << QString::fromLatin1(f.name);
    QCOMPARE(column("SELECT name FROM pragma_table_info('TROVEL')"), columns);
    QStringList keys;
    for (const KeyDecl &k : trovelDeclaration().keys)
        keys << k.name;
    // Indexes that SQLite makes on its own have no SQL text and are filtered out. Row order in the
    // schema follows creation, so the indexes must have been created in key number order.
    QCOMPARE(column("SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"), keys);
    // The first, empty name belongs to the header record.
    QCOMPARE(column("SELECT NAME FROM TROVEL ORDER BY POSITION"), (QStringList{QString(), QStringLiteral("Angel")}));
    sqlite3_close(db);
}

void TestTrovel::sharedValues()
{
    QCOMPARE(TROVEL::USED, 0);
    QCOMPARE(GLOBALREQUEST, 0);
    QCOMPARE(GLOBALRESPONSE, 0);
    // Comparing addresses shows that repeated calls hand out one and the same file object, which
    // the tests that open and close it depend on.
    QCOMPARE(&TROVEL::file(), &TROVEL::file());
    QCOMPARE(TROVEL::file().declaration().label, QStringLiteral("TROVEL"));
    QCOMPARE(TROVEL::file().declaration().keys.size(), 22);
}

QTEST_GUILESS_MAIN(TestTrovel)
#include "tst_trovel.moc"
