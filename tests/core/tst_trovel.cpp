// The collection file TROVEL: its declaration, the record image, the record buffer, and
// the keys as the reports read them, on real collection files.
#include "core/Trovel.h"

#include "core/Errors.h"
#include "core/Text.h"
#include "TestSupport.h"

#include <QFile>
#include <QtTest>

#include <sqlite3.h>

namespace {

// The counter is shared by all stems and grows on each call, so two calls with the same stem still
// name two files. The data-driven key test depends on this: each of its rows asks for "keys" and
// must start from a file without the previous row's records.
QString freshPath(const QString &stem)
{
    static int counter = 0;
    return TestSupport::tempPath(QStringLiteral("%1-%2.TRV").arg(stem).arg(++counter));
}

// One expected field of the record image. For a Byte or Long the width is the space it takes in
// the image, 1 or 4, and not a text length, so each offset is the sum of the widths before it:
// DELETED at 2895 with width 1 puts CREATEDDATE at 2896.
struct Field {
    const char *name;
    FieldType type;
    int width;
    int offset;
};

// The record layout field by field, with the offsets of the 15489-byte image.
const Field layout[] = {
    {"NAME", FieldType::String, 255, 0},
    {"CATEGORY", FieldType::String, 255, 255},
    {"SERIES", FieldType::String, 255, 510},
    {"SERIESNUM", FieldType::String, 15, 765},
    {"MANUF", FieldType::String, 255, 780},
    {"CONDITION", FieldType::String, 255, 1035},
    {"ARTIST", FieldType::String, 255, 1290},
    {"VALUE", FieldType::String, 20, 1545},
    {"YEAR", FieldType::String, 20, 1565},
    {"LOCATION", FieldType::String, 255, 1585},
    {"PURDATE", FieldType::String, 15, 1840},
    {"CUSTOM1", FieldType::String, 255, 1855},
    {"PURFROM", FieldType::String, 255, 2110},
    {"CUSTOM2", FieldType::String, 255, 2365},
    {"PURPRICE", FieldType::String, 20, 2620},
    {"CUSTOM3", FieldType::String, 255, 2640},
    {"DELETED", FieldType::Byte, 1, 2895},
    {"CREATEDDATE", FieldType::Long, 4, 2896},
    {"CREATEDTIME", FieldType::Long, 4, 2900},
    {"CHANGEDDATE", FieldType::Long, 4, 2904},
    {"CHANGEDTIME", FieldType::Long, 4, 2908},
    {"SERIESKEY", FieldType::String, 513, 2912},
    {"NAMEKEY", FieldType::String, 513, 3425},
    {"LISTBYSERIES", FieldType::Byte, 1, 3938},
    {"DESCRIPTION", FieldType::String, 3000, 3939},
    {"LIBRARIAN", FieldType::String, 8000, 6939},
    {"DATELENT", FieldType::String, 20, 14939},
    {"LENTTO", FieldType::String, 255, 14959},
    {"DATEGIVEN", FieldType::String, 20, 15214},
    {"GIVENTO", FieldType::String, 255, 15234},
};

// A record whose every field holds a value of its own.
TrovelRecord distinctRecord()
{
    // The index goes into each value so that two fields swapped in the record's index mapping show
    // up as a mismatch. Text field 3 gets "f3 Ünï ✓", which fits the narrowest text width of 15.
    // Byte fields take the bare index and Longs 100000 plus the index. DELETED is field 16 and so
    // becomes 16, which marks the record as deleted; a test that needs a live record has to set it
    // to 0.
    TrovelRecord r;
    const FileDecl &decl = trovelDeclaration();
    for (int i = 0; i < decl.fields.size(); ++i) {
        if (decl.fields.at(i).type == FieldType::String)
            r.setText(i, QStringLiteral("f%1 ").arg(i) + QString::fromUtf8("Ünï ✓"));
        else
            r.setNumber(i, decl.fields.at(i).type == FieldType::Byte ? i : 100000 + i);
    }
    return r;
}

// A new collection file with its header record already stored, open for reading and writing. The
// header takes position 1, so the first record a test adds comes after it, and record counts are
// one higher than the number of adds.
struct Collection {
    // Declared ahead of the file because members are built in this order and the file is bound to
    // this buffer: add() stores what stands here, and next() and get() fill it.
    TrovelRecord rec;
    KeyedFile file{trovelDeclaration(), rec};
    explicit Collection(const QString &path)
    {
        file.setName(path);
        file.create();
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        // The header carries only its creation stamp, repeated as the change stamp. Its text
        // fields and DELETED stay blank or zero, which keeps it out of the optional keys.
        rec.clear();
        rec.CREATEDDATE = 81000;
        rec.CREATEDTIME = 100;
        rec.changedFromCreated();
        file.add(); // the header record
    }
    // Copies the record into the bound buffer first, since the file stores only from there;
    // whatever the buffer held is lost. The returned position is that of the new record and can be
    // passed to get() later.
    qint64 add(const TrovelRecord &r)
    {
        rec = r;
        file.add();
        return file.position();
    }
    // Lists the record positions in the order of one key, from its first entry on. The loop stops
    // at any error code, not just at the end of the key, and leaves that code set, so a caller
    // that must tell the two apart has to look at Errors::code() straight afterwards.
    QList<qint64> readKey(int key)
    {
        QList<qint64> out;
        file.setKey(key);
        for (file.next(); Errors::code() == 0; file.next())
            out << file.position();
        return out;
    }
};

// A record with nothing but a name. The bytes are read as UTF-8, so the tests can spell Ä as the
// escapes C3 84 without depending on the encoding of the source.
TrovelRecord entry(const char *name)
{
    TrovelRecord r;
    r.NAME = QString::fromUtf8(name);
    return r;
}


// The keys exactly as the program wrote them before names sorted with accents and case
// second and amounts as numbers (read from a collection file it made): code point order.
const char *const earlierKeys[] = {
    R"(CREATE INDEX "CREATEDKEY" ON "TROVEL" ("CREATEDDATE", "CREATEDTIME", "DELETED"))",
    R"(CREATE INDEX "DELETEKEY" ON "TROVEL" ("DELETED") WHERE "DELETED" <> 0)",
    R"(CREATE INDEX "DATELENTKEY" ON "TROVEL" ("DATELENT" COLLATE TRVNOCASE) WHERE "DATELENT" <> '')",
    R"(CREATE INDEX "NAMEKEYKEY" ON "TROVEL" ("NAME" COLLATE TRVNOCASE) WHERE "NAME" <> '')",
    R"(CREATE INDEX "SERIESKEYKEY" ON "TROVEL" ("SERIES" COLLATE TRVNOCASE) WHERE "SERIES" <> '')",
    R"(CREATE INDEX "MANUFKEY" ON "TROVEL" ("MANUF" COLLATE TRVNOCASE) WHERE "MANUF" <> '')",
    R"(CREATE INDEX "PURFROMKEY" ON "TROVEL" ("PURFROM" COLLATE TRVNOCASE) WHERE "PURFROM" <> '')",
    R"(CREATE INDEX "PURDATEKEY" ON "TROVEL" ("PURDATE" COLLATE TRVNOCASE) WHERE "PURDATE" <> '')",
    R"(CREATE INDEX "CATEGORYKEY" ON "TROVEL" ("CATEGORY" COLLATE TRVNOCASE) WHERE "CATEGORY" <> '')",
    R"(CREATE INDEX "SERIESNUMKEY" ON "TROVEL" ("SERIESNUM" COLLATE TRVNOCASE) WHERE "SERIESNUM" <> '')",
    R"(CREATE INDEX "CUSTOM2KEY" ON "TROVEL" ("CUSTOM2" COLLATE TRVNOCASE) WHERE "CUSTOM2" <> '')",
    R"(CREATE INDEX "ARTISTKEY" ON "TROVEL" ("ARTIST" COLLATE TRVNOCASE) WHERE "ARTIST" <> '')",
    R"(CREATE INDEX "CUSTOM3KEY" ON "TROVEL" ("CUSTOM3" COLLATE TRVNOCASE) WHERE "CUSTOM3" <> '')",
    R"(CREATE INDEX "CONDITIONKEY" ON "TROVEL" ("CONDITION" COLLATE TRVNOCASE) WHERE "CONDITION" <> '')",
    R"(CREATE INDEX "LOCATIONKEY" ON "TROVEL" ("LOCATION" COLLATE TRVNOCASE) WHERE "LOCATION" <> '')",
    R"(CREATE INDEX "CUSTOM1KEY" ON "TROVEL" ("CUSTOM1" COLLATE TRVNOCASE) WHERE "CUSTOM1" <> '')",
    R"(CREATE INDEX "PURPRICEKEY" ON "TROVEL" ("PURPRICE" COLLATE TRVNOCASE) WHERE "PURPRICE" <> '')",
    R"(CREATE INDEX "VALUEKEY" ON "TROVEL" ("VALUE" COLLATE TRVNOCASE) WHERE "VALUE" <> '')",
    R"(CREATE INDEX "YEARKEY" ON "TROVEL" ("YEAR" COLLATE TRVNOCASE) WHERE "YEAR" <> '')",
    R"(CREATE INDEX "LENTOKEY" ON "TROVEL" ("LENTTO" COLLATE TRVNOCASE) WHERE "LENTTO" <> '')",
    R"(CREATE INDEX "GIVENTOKEY" ON "TROVEL" ("GIVENTO" COLLATE TRVNOCASE) WHERE "GIVENTO" <> '')",
    R"(CREATE INDEX "DATEGIVENKEY" ON "TROVEL" ("DATEGIVEN" COLLATE TRVNOCASE) WHERE "DATEGIVEN" <> '')",
};

// A connection of another tool: one that only reads, or one that writes with the
// collations of the keys.
struct Raw {
    // Stays null if the open yields no connection; closing a null handle does nothing, so the
    // destructor needs no check.
    sqlite3 *db = nullptr;
    int opened = SQLITE_ERROR;
    explicit Raw(const QString &path, bool writes = true)
    {
        // Neither mode creates a file, so a wrong path shows up as an error and not as an empty
        // database.
        opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, writes ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY,
                        nullptr);
        // SQLite refuses to build, update or check an index whose collation the connection doesn't
        // know. A writing connection therefore registers the collations before its first
        // statement, while a reading one goes without them, as a foreign tool would.
        if (writes)
            registerKeyCollations(db);
        // Waits up to five seconds for a lock held by another connection before giving up. The
        // test that holds the file itself sets this to 0 on its own connection.
        sqlite3_busy_timeout(db, 5000);
    }
    ~Raw() { sqlite3_close_v2(db); }
    bool exec(const QString &sql) { return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK; }
    // Returns the first column of every row as text. A statement that can't be prepared gives an
    // empty list and no error, which a comparison with a non-empty expected list then reports as a
    // failure.
    QStringList column(const char *sql)
    {
        QStringList out;
        sqlite3_stmt *s = nullptr;
        // The text pointer is only good until the next step, so each value is copied into a
        // QString at once. If preparing fails, the statement stays null, and finalizing null does
        // nothing.
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }
    // The NULL test leaves out indexes that SQLite makes by itself for constraints, as they have
    // no SQL text. The result is ordered by index name, so an expected list has to be sorted the
    // same way.
    QStringList keySql() { return column("SELECT sql FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"); }
};

// Gives the file at `path` the keys of the program before, built from its records.
bool withEarlierKeys(const QString &path)
{
    Raw raw(path);
    // Everything runs in one transaction. After the first failure the && skips the remaining
    // statements and the COMMIT, and closing the connection rolls the work back, so the file has
    // either all of the earlier keys or the ones it came with.
    bool ok = raw.exec(QStringLiteral("BEGIN"));
    // The drops come first because the earlier keys bear the same names, and an index name can
    // exist only once in a database.
    for (const KeyDecl &k : trovelDeclaration().keys)
        ok = ok && raw.exec(QStringLiteral("DROP INDEX \"%1\"").arg(k.name));
    for (const char *sql : earlierKeys)
        ok = ok && raw.exec(QString::fromUtf8(sql));
    return ok && raw.exec(QStringLiteral("COMMIT"));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase ahead of the
// rest, and calls a slot ending in _data to supply the rows for the slot of the same name without
// the ending. A failing QCOMPARE or QVERIFY returns from its function at once, so the checks
// further down may rely on those above.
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
    void earlierKeysUpgradeOnFirstWrite();
    void earlierKeysKeptWhenTheUpgradeCannotRun();
    void tableAsOtherToolsSeeIt();
    void sharedValues();
};

void TestTrovel::declarationFields()
{
    const FileDecl &decl = trovelDeclaration();
    QCOMPARE(decl.label, QStringLiteral("TROVEL"));
    // Has to hold before the loop, which uses the same index for the layout table with its 30
    // rows.
    QCOMPARE(decl.fields.size(), 30);
    int total = 0;
    for (int i = 0; i < decl.fields.size(); ++i) {
        QCOMPARE(decl.fields.at(i).name, QString::fromLatin1(layout[i].name));
        QCOMPARE(int(decl.fields.at(i).type), int(layout[i].type));
        // Compared before this field's width is added, so the sum is where the field begins: after
        // NAME and CATEGORY it is 510, the offset of SERIES. The sum uses the widths of the table,
        // as the declared width is compared for text fields only.
        QCOMPARE(total, layout[i].offset);
        if (layout[i].type == FieldType::String)
            QCOMPARE(decl.fields.at(i).width, layout[i].width);
        total += layout[i].width;
    }
    QCOMPARE(total, 15489);
}

void TestTrovel::declarationKeys()
{
    const FileDecl &decl = trovelDeclaration();
    // Gives the index of a field by name, or -1 for an unknown one, which then makes the
    // comparison of the components fail.
    auto field = [&decl](const char *name) {
        for (int i = 0; i < decl.fields.size(); ++i)
            if (decl.fields.at(i).name == QLatin1String(name))
                return i;
        return -1;
    };
    // A key's name is no sure guide to its field. NAMEKEYKEY and SERIESKEYKEY sort on NAME and
    // SERIES and not on the fields NAMEKEY and SERIESKEY, and LENTOKEY, with one T, sorts on
    // LENTTO.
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
        // The key constants double as indexes into the declared keys: keys.at(key) and loops over
        // 0 to 21 depend on it. A key inserted in the middle of the declaration would shift every
        // constant after it.
        QCOMPARE(keys[k].number, k);
        QVector<int> components;
        for (const char *c : keys[k].components)
            components << field(c);
        QCOMPARE(key.components, components);
        QVERIFY(key.duplicates);
        // CREATEDKEY, number 0, is the one exception to both flags. It isn't optional, so it holds
        // every record, the header included. DELETEKEY carries noCase as well, though its
        // component is a number.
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
    // None of the bytes of this number, or of the -2 below, is a blank, so a number written into
    // the image by its value would show in the check of the 17 blanks.
    r.CREATEDDATE = 0x01020304;
    r.CREATEDTIME = -2;
    r.NAMEKEY = QStringLiteral("Angel (Heirloom)");
    r.LISTBYSERIES = 7;
    r.DESCRIPTION = QString(3000, QLatin1Char('d'));
    r.GIVENTO = QString::fromUtf8("Zoë");
    const QString img = r.image();
    QCOMPARE(img.size(), 15489);
    QCOMPARE(img.mid(0, 255), padded(QStringLiteral("Angel"), 255));
    QCOMPARE(img.mid(255, 255), padded(QStringLiteral("Figurines"), 255));
    // SERIES begins at 510 and DELETED at 2895, which leaves 2385 characters for the fields
    // between them, none of which was set. The 17 positions checked next are DELETED with 1 and
    // the four Longs with 4 each.
    QCOMPARE(img.mid(510, 2385), QString(2385, QLatin1Char(' '))); // SERIES .. CUSTOM3 blank
    // Numbers stand as blanks of their byte width, whatever their value.
    QCOMPARE(img.mid(2895, 17), QString(17, QLatin1Char(' ')));
    QCOMPARE(img.mid(3425, 513), padded(QStringLiteral("Angel (Heirloom)"), 513));
    QCOMPARE(img.at(3938), QLatin1Char(' '));
    QCOMPARE(img.mid(3939, 3000), QString(3000, QLatin1Char('d')));
    // Widths count characters and not UTF-8 bytes: "Zoë" takes three places and is followed by 252
    // blanks.
    QCOMPARE(img.mid(15234, 255), padded(QString::fromUtf8("Zoë"), 255));
    // A field longer than its width takes only its width in the image.
    r.NAME = QString(300, QLatin1Char('n'));
    // Assigning to the member goes round the cut that setText makes, so NAME really holds 300
    // characters here and image() has to shorten it. Were it not cut to 255, CATEGORY would move
    // 45 places to the right.
    QCOMPARE(r.image().size(), 15489);
    QCOMPARE(r.image().mid(255, 9), QStringLiteral("Figurines"));
}

void TestTrovel::bufferAccess()
{
    const FileDecl &decl = trovelDeclaration();
    TrovelRecord r = distinctRecord();
    // Each field index reaches its own member.
    QCOMPARE(r.NAME, QString::fromUtf8("f0 Ünï ✓"));
    QCOMPARE(r.GIVENTO, QString::fromUtf8("f29 Ünï ✓"));
    // DELETED is field 16 and LISTBYSERIES field 23, and distinctRecord stored the plain index in
    // both; the Longs at 17 and 20 hold 100017 and 100020.
    QCOMPARE(r.DELETED, quint8(16));
    QCOMPARE(r.CREATEDDATE, 100017);
    QCOMPARE(r.CHANGEDTIME, 100020);
    QCOMPARE(r.LISTBYSERIES, quint8(23));
    for (int i = 0; i < decl.fields.size(); ++i) {
        if (decl.fields.at(i).type == FieldType::String) {
            QCOMPARE(r.text(i), QStringLiteral("f%1 ").arg(i) + QString::fromUtf8("Ünï ✓"));
            // textField gives a pointer to the text member itself, and null for a number field, so
            // code that goes through it must test the pointer first.
            QCOMPARE(*r.textField(i), r.text(i));
        } else {
            QVERIFY(!r.textField(i));
        }
    }
    // setText cuts at the width; numbers keep their type's range.
    r.setText(3, QString(20, QLatin1Char('9')));
    QCOMPARE(r.SERIESNUM, QString(15, QLatin1Char('9')));
    // Only the low eight bits survive in a Byte field: 300 is 256 + 44, so DELETED becomes 44.
    r.setNumber(16, 300);
    QCOMPARE(r.DELETED, quint8(300 & 0xFF));

    TrovelRecord copy = r;
    QVERIFY(copy == r);
    copy.LIBRARIAN += QLatin1Char('x');
    QVERIFY(copy != r);
    // Takes back the change to LIBRARIAN, so that the next inequality rests on CHANGEDTIME alone.
    copy = r;
    copy.CHANGEDTIME += 1;
    QVERIFY(copy != r);

    // The stamps differ beforehand, with 100017 and 100018 for creation and 100019 and 100020 for
    // change, so equality afterwards shows that they were copied.
    r.changedFromCreated();
    QCOMPARE(r.CHANGEDDATE, r.CREATEDDATE);
    QCOMPARE(r.CHANGEDTIME, r.CREATEDTIME);
    r.clear();
    QVERIFY(r == TrovelRecord());
    QCOMPARE(r.image(), QString(15489, QLatin1Char(' ')));
}

void TestTrovel::storedAndReadBack()
{
    const QString path = freshPath(QStringLiteral("roundtrip"));
    Collection c(path);
    TrovelRecord full = distinctRecord();
    // The opening text has 33 characters, which makes 3023 in all, 23 more than DESCRIPTION holds.
    // LIBRARIAN below fills its 8000 exactly and must come back uncut.
    full.DESCRIPTION = QString::fromUtf8("Première ligne.\nZweite Zeile — ✓ ") + QString(2990, QLatin1Char('x'));
    full.LIBRARIAN = QString(8000, QLatin1Char('L'));
    full.YEAR = QStringLiteral("  1960"); // leading blanks are text
    const qint64 pos = c.add(full);
    QCOMPARE(Errors::code(), 0);
    // Closing and opening again makes the read go through the stored file, and clearing the buffer
    // makes sure that the values compared below were put there by get() and aren't left over from
    // the add.
    c.file.close();
    c.file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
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
    // The shared file is pointed at the path while the first opener still holds it, so the open
    // must fail with FileLocked. Once the first has closed, the same two calls succeed.
    f.setName(path);
    f.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), int(Errors::FileLocked));
    c.file.close();
    f.setName(path);
    f.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    f.get(pos);
    QVERIFY(TL == expected);
    // The shared file outlives this test, so it is closed here and doesn't keep the collection
    // held for the tests that follow.
    f.close();
}

void TestTrovel::keysAsTheReportsReadThem_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("expected");
    // As text these would read 100, 1100, 20, 5.25, 5.50. The pair 5.25 and 5.50 shows that the
    // decimals count too.
    QTest::newRow("value: amounts by value") << int(TrovelRecord::VALUEKEY)
                                             << QStringList{QStringLiteral("20"), QStringLiteral("100"), QStringLiteral("5.50"),
                                                            QStringLiteral("5.25"), QStringLiteral("1100")}
                                             << QStringList{QStringLiteral("5.25"), QStringLiteral("5.50"), QStringLiteral("20"),
                                                            QStringLiteral("100"), QStringLiteral("1100")};
    // Text order would give 110, 180, 95, as "1" comes before "9".
    QTest::newRow("purchase price: amounts by value") << int(TrovelRecord::PURPRICEKEY)
                                                      << QStringList{QStringLiteral("95"), QStringLiteral("180"), QStringLiteral("110")}
                                                      << QStringList{QStringLiteral("95"), QStringLiteral("110"), QStringLiteral("180")};
    // By code point Ä comes after Z and would put Ängel last. Here the accent only decides between
    // names whose letters are otherwise the same, so Ängel follows Angel and precedes Bear.
    QTest::newRow("name: accents second to the letter")
        << int(TrovelRecord::NAMEKEYKEY)
        << QStringList{QStringLiteral("Zebra"), QString::fromUtf8("\xC3\x84ngel"), QStringLiteral("Bear"), QStringLiteral("Angel")}
        << QStringList{QStringLiteral("Angel"), QString::fromUtf8("\xC3\x84ngel"), QStringLiteral("Bear"), QStringLiteral("Zebra")};
    // Text order would put 1985 before 800. An entry that begins with a word comes after those
    // that are numbers, whatever number it contains.
    QTest::newRow("year: numbers by value")
        << int(TrovelRecord::YEARKEY) << QStringList{QStringLiteral("1985"), QStringLiteral("800"), QStringLiteral("circa 1900")}
        << QStringList{QStringLiteral("800"), QStringLiteral("1985"), QStringLiteral("circa 1900")};
    // Names that differ only in case count as equal and keep the order in which they were added:
    // angel before Angel, but Bear before bear.
    QTest::newRow("name: letter case side by side")
        << int(TrovelRecord::NAMEKEYKEY)
        << QStringList{QStringLiteral("angel"), QStringLiteral("Bear"), QStringLiteral("Angel"), QStringLiteral("bear")}
        << QStringList{QStringLiteral("angel"), QStringLiteral("Angel"), QStringLiteral("Bear"), QStringLiteral("bear")};
    // An entry of two blanks is left out just like an empty one. The other two also show that case
    // is ignored, since by code point the capital S would come before the small a.
    QTest::newRow("lent to: blank entries left out")
        << int(TrovelRecord::LENTOKEY) << QStringList{QString(), QStringLiteral("Susan"), QStringLiteral("  "), QStringLiteral("aunt Helen")}
        << QStringList{QStringLiteral("aunt Helen"), QStringLiteral("Susan")};
    // The number of digits differs on purpose: as text, 9999 would come after both five-digit
    // days.
    QTest::newRow("date lent: day numbers order by date")
        << int(TrovelRecord::DATELENTKEY) << QStringList{QStringLiteral("80123"), QStringLiteral("9999"), QStringLiteral("72687")}
        << QStringList{QStringLiteral("9999"), QStringLiteral("72687"), QStringLiteral("80123")};
    QTest::newRow("purchase date: day numbers order by date")
        << int(TrovelRecord::PURDATEKEY) << QStringList{QStringLiteral("80123"), QStringLiteral("9999"), QStringLiteral("72687")}
        << QStringList{QStringLiteral("9999"), QStringLiteral("72687"), QStringLiteral("80123")};
    // Covers the step from five digits to six, where text order would put 100000 before 99999.
    QTest::newRow("date given: day numbers order by date")
        << int(TrovelRecord::DATEGIVENKEY) << QStringList{QStringLiteral("100000"), QStringLiteral("99999")}
        << QStringList{QStringLiteral("99999"), QStringLiteral("100000")};
}

void TestTrovel::keysAsTheReportsReadThem()
{
    QFETCH(int, key);
    QFETCH(QStringList, values);
    QFETCH(QStringList, expected);
    // The field to fill and to read back comes from the declaration, so a row needs only the key
    // number. For the name key this is NAME itself, and setText replaces the "entry" put there
    // first.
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
    // The loop ends on any error, so this tells the normal end of the key from a read that failed
    // halfway. It must come before any further file call, which could change the code.
    QCOMPARE(Errors::code(), int(Errors::RecordNotAvailable));
    QCOMPARE(got, expected);
}

void TestTrovel::headerRecordInNoOptionalKey()
{
    Collection c(freshPath(QStringLiteral("header")));
    TrovelRecord shown = distinctRecord();
    // distinctRecord leaves DELETED at 16, which would put this record in the delete key as well.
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
    // Starts at 1 because key 0, CREATEDKEY, does hold the header; the count of 3 further down
    // includes it.
    for (int k = 1; k < 22; ++k)
        QVERIFY2(!c.readKey(k).contains(1), qPrintable(trovelDeclaration().keys.at(k).name));
    // A record marked deleted stays in the other keys, so whoever reads by name has to skip it.
    // With equal names the one added first comes first.
    QCOMPARE(c.readKey(TrovelRecord::NAMEKEYKEY), (QList<qint64>{live, replaced}));
    // The delete key holds only the records marked deleted; the created key holds all.
    QCOMPARE(c.readKey(TrovelRecord::DELETEKEY), QList<qint64>{replaced});
    QCOMPARE(c.readKey(TrovelRecord::CREATEDKEY).size(), 3);
    QCOMPARE(c.file.records(), qint64(3));
}

// A file the program wrote before opens without a word. A reader leaves its keys as they
// are and reads in the new orders all the same; the first open for writing rebuilds the
// keys, and from then on they hold the new orders themselves.
void TestTrovel::earlierKeysUpgradeOnFirstWrite()
{
    const QString path = freshPath(QStringLiteral("earlier"));
    // The five entries get the series numbers 10, 8, 6, 4 and 2 in this order, so sorting by
    // series turns the order of adding around. Read as text, 10 would come first. Zebra has no
    // value and must be missing from the list by value, which has four entries.
    const char *names[] = {"Winter Maiden", "angel", "\xC3\x84ngel", "Zebra", "Angel"};
    const char *values[] = {"1100", "110", "95", "", "180"};
    {
        Collection c(path);
        for (int i = 0; i < 5; ++i) {
            TrovelRecord r = entry(names[i]);
            r.VALUE = QString::fromLatin1(values[i]);
            r.SERIES = QStringLiteral("Seasons");
            r.SERIESNUM = QString::number(10 - 2 * i);
            c.add(r);
        }
    }
    QVERIFY(withEarlierKeys(path));
    QStringList earlier;
    for (const char *sql : earlierKeys)
        earlier << QString::fromUtf8(sql);
    // Sorts by the first quoted word of each statement, the index name, to match the ORDER BY name
    // in keySql().
    std::sort(earlier.begin(), earlier.end(), [](const QString &a, const QString &b) {
        return a.section(QLatin1Char('"'), 1, 1) < b.section(QLatin1Char('"'), 1, 1);
    });
    QCOMPARE(Raw(path).keySql(), earlier);

    const QStringList byName = {QStringLiteral("angel"), QStringLiteral("Angel"), QString::fromUtf8("\xC3\x84ngel"),
                                QStringLiteral("Winter Maiden"), QStringLiteral("Zebra")};
    const QStringList byValue = {QStringLiteral("95"), QStringLiteral("110"), QStringLiteral("180"), QStringLiteral("1100")};
    const QStringList bySeries = {QStringLiteral("Angel"), QStringLiteral("Zebra"), QString::fromUtf8("\xC3\x84ngel"),
                                  QStringLiteral("angel"), QStringLiteral("Winter Maiden")};
    for (int mode : {0x40, 0x20}) {
        TrovelRecord rec;
        KeyedFile reader(trovelDeclaration(), rec);
        reader.setName(path);
        reader.open(mode);
        QCOMPARE(Errors::code(), 0);
        QStringList got;
        reader.setKey(TrovelRecord::NAMEKEYKEY);
        for (reader.next(); Errors::code() == 0; reader.next())
            got << rec.NAME;
        QCOMPARE(got, byName);
        got.clear();
        reader.setKey(TrovelRecord::VALUEKEY);
        for (reader.next(); Errors::code() == 0; reader.next())
            got << rec.VALUE;
        QCOMPARE(got, byValue);
        reader.close();
        // Checked after each mode, so that neither kind of reading open may have rewritten the
        // keys, although both lists above came out in the new orders.
        QCOMPARE(Raw(path).keySql(), earlier);
    }

    {
        TrovelRecord rec;
        KeyedFile writer(trovelDeclaration(), rec);
        writer.setName(path);
        writer.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(Errors::code(), 0);
        // Five entries and the header. Nothing is added between this open and the close, so the
        // new keys found below are the work of the open itself.
        QCOMPARE(writer.records(), qint64(6));
        writer.close();
    }
    Raw raw(path);
    const QStringList upgraded = raw.keySql();
    QCOMPARE(upgraded.size(), 22);
    for (const QString &sql : upgraded)
        QVERIFY2(!sql.contains(QLatin1String("TRVNOCASE")), qPrintable(sql));
    // Counts the statements that contain the collation, one for each index. TRVNUMBERED, the
    // collation for series numbers, doesn't match this text and isn't counted.
    QVERIFY(upgraded.filter(QLatin1String("COLLATE TRVNUMBERS")).size() == 5);
    // SQLite compares every index with the rows of the table here and answers with the single row
    // "ok" if they agree. It needs the collations for that, so it runs on a connection that has
    // registered them.
    QCOMPARE(raw.column("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
    // Read through the keys themselves now.
    QCOMPARE(raw.column("SELECT NAME FROM TROVEL INDEXED BY NAMEKEYKEY WHERE NAME <> '' "
                        "ORDER BY NAME COLLATE TRVWORDSNOCASE, POSITION"),
             byName);
    // INDEXED BY makes the statement fail if SQLite can't use the named index. The WHERE clause
    // has to match the condition of the partial index for that reason. A failure would show as an
    // empty list.
    QCOMPARE(raw.column("SELECT NAME FROM TROVEL INDEXED BY SERIESKEYKEY WHERE SERIES <> '' "
                        "ORDER BY SERIES COLLATE TRVWORDSNOCASE, SERIESNUM COLLATE TRVNUMBERED, NAME COLLATE TRVWORDSNOCASE"),
             bySeries);
    TrovelRecord rec;
    KeyedFile again(trovelDeclaration(), rec);
    again.setName(path);
    again.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    QStringList got;
    again.setKey(TrovelRecord::SERIESKEYKEY);
    for (again.next(); Errors::code() == 0; again.next())
        got << rec.NAME;
    QCOMPARE(got, bySeries);
}

// When the keys cannot be rebuilt at the open (another program holds the file for
// writing), the file opens with its keys as they were; adds and reads stay correct, and
// the next open rebuilds them.
void TestTrovel::earlierKeysKeptWhenTheUpgradeCannotRun()
{
    const QString path = freshPath(QStringLiteral("held"));
    {
        Collection c(path);
        c.add(entry("Zebra"));
        c.add(entry("\xC3\x84ngel"));
    }
    QVERIFY(withEarlierKeys(path));
    Raw holder(path);
    // The holder must never wait itself. BEGIN IMMEDIATE takes the write lock at once, without any
    // change to the file, and that is enough to keep the rebuild from running.
    sqlite3_busy_timeout(holder.db, 0);
    QVERIFY(holder.exec(QStringLiteral("BEGIN IMMEDIATE")));
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    // Releases the write lock before the add, which has to write to the file.
    QVERIFY(holder.exec(QStringLiteral("COMMIT")));
    // Twenty of the 22 earlier keys name this collation; CREATEDKEY and DELETEKEY hold numbers and
    // have none. Finding all twenty shows that the open changed no key.
    QVERIFY(Raw(path).keySql().filter(QLatin1String("TRVNOCASE")).size() == 20);
    rec = entry("angel");
    file.add();
    QCOMPARE(Errors::code(), 0);
    QStringList got;
    file.setKey(TrovelRecord::NAMEKEYKEY);
    for (file.next(); Errors::code() == 0; file.next())
        got << rec.NAME;
    // The stored key still sorts by code point and would put Ängel after Zebra, so this order
    // can't come from walking it as it stands.
    QCOMPARE(got, (QStringList{QStringLiteral("angel"), QString::fromUtf8("\xC3\x84ngel"), QStringLiteral("Zebra")}));
    file.close();
    // Shows that the add also entered the new record in the earlier keys, in their own order.
    QCOMPARE(Raw(path).column("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
    // No setName() is needed, as the file keeps its name over a close. Nobody holds the lock now,
    // so this open can rebuild the keys.
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    file.close();
    QVERIFY(Raw(path).keySql().filter(QLatin1String("TRVNOCASE")).isEmpty());
}

void TestTrovel::tableAsOtherToolsSeeIt()
{
    const QString path = freshPath(QStringLiteral("tool"));
    {
        Collection c(path);
        c.add(entry("Angel"));
    }
    // Without the collations registered, this connection can read the table and the schema but
    // can't sort by the text keys, which is why the queries below order by name, rowid or POSITION
    // only.
    Raw tool(path, false);
    QCOMPARE(tool.opened, SQLITE_OK);
    auto column = [&tool](const char *sql) { return tool.column(sql); };
    QStringList columns;
    columns << QStringLiteral("POSITION");
    for (const Field &f : layout)
        columns << QString::fromLatin1(f.name);
    QCOMPARE(column("SELECT name FROM pragma_table_info('TROVEL')"), columns);
    QStringList keys;
    for (const KeyDecl &k : trovelDeclaration().keys)
        keys << k.name;
    // Ordering the schema by rowid gives the indexes in the order they were created, which has to
    // be the order of the declaration.
    QCOMPARE(column("SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"), keys);
    // The header record comes first with its blank name, so a tool that lists the table sees one
    // row more than there are entries.
    QCOMPARE(column("SELECT NAME FROM TROVEL ORDER BY POSITION"), (QStringList{QString(), QStringLiteral("Angel")}));
}

void TestTrovel::sharedValues()
{
    QCOMPARE(TROVEL::USED, 0);
    QCOMPARE(GLOBALREQUEST, 0);
    QCOMPARE(GLOBALRESPONSE, Response::None);
    // One collection file for every procedure: the name one of them gives it is the name
    // the next one finds.
    const QString before = TROVEL::file().name();
    const QString name = freshPath(QStringLiteral("shared"));
    TROVEL::file().setName(name);
    QCOMPARE(TROVEL::file().name(), name);
    TROVEL::file().setName(before);
    QCOMPARE(TROVEL::file().declaration().label, QStringLiteral("TROVEL"));
    QCOMPARE(TROVEL::file().declaration().keys.size(), 22);
}

// Runs the tests without a GUI application, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestTrovel)
#include "tst_trovel.moc"
