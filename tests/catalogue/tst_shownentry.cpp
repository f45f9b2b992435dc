// The entry shown without a window: which edits of the record buffer count as edits of
// the entry (the ones a save would keep), told against the version read from a real file.
#include "EntryFixture.h"

#include "catalogue/ShownEntry.h"

#include <QDir>
#include <QtTest>

using EntryFixture::Entry;

class TestShownEntry : public QObject {
    Q_OBJECT

    QString dir;

private slots:
    void initTestCase()
    {
        TestSupport::isolate();
        dir = TestSupport::tempPath(QStringLiteral("shown"));
        QDir().mkpath(dir);
    }

    // Every field the panel shows counts; what the panel does not show (the description,
    // the loan, the stamps and keys a save writes itself) does not.
    void editedFollowsTheShownFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("edited");
        for (const char *shown : {"NAME", "CATEGORY", "SERIES", "SERIESNUM", "MANUF", "CONDITION", "ARTIST",
                                  "VALUE", "YEAR", "LOCATION", "PURDATE", "CUSTOM1", "PURFROM", "CUSTOM2",
                                  "PURPRICE", "CUSTOM3"})
            QTest::newRow(shown) << QString::fromLatin1(shown) << true;
        for (const char *other : {"DESCRIPTION", "LIBRARIAN", "LENTTO", "NAMEKEY", "SERIESKEY", "CHANGEDDATE", "DELETED"})
            QTest::newRow(other) << QString::fromLatin1(other) << false;
    }
    void editedFollowsTheShownFields()
    {
        QFETCH(QString, field);
        QFETCH(bool, edited);
        const QString path = dir + QStringLiteral("/edited.TRV");
        QFile::remove(path);
        Entry entry;
        entry.name = QStringLiteral("Angel");
        entry.series = QStringLiteral("Heirloom");
        entry.category = QStringLiteral("Plates");
        entry.value = QStringLiteral("1250");
        QVERIFY(EntryFixture::makeCollection(path, {entry}));
        const EntryFixture::Stored stored = EntryFixture::readAll(path).value(1);
        QCOMPARE(stored.record.NAME, QStringLiteral("Angel"));

        ShownEntry shown;
        shown.show(stored.position, stored.record, QStringLiteral("Angel (Heirloom)"), 0);
        TrovelRecord buffer = stored.record;
        QVERIFY(!shown.edited(buffer));

        const QByteArray name = field.toLatin1();
        const int index = trovelDeclaration().fieldIndex(QLatin1String(name));
        QVERIFY(index >= 0);
        if (trovelDeclaration().fields.at(index).type == FieldType::String)
            buffer.setText(index, buffer.text(index) + QStringLiteral("7"));
        else
            buffer.setNumber(index, buffer.number(index) + 1);
        QCOMPARE(shown.edited(buffer), edited);
    }

    // Showing an entry starts it afresh: nothing entered, its key and position taken,
    // whatever the entry before had; the pending record stays until it is settled.
    void showStartsAfresh()
    {
        ShownEntry shown;
        shown.setPending(42);
        shown.show(42, TrovelRecord(), QString(), 0);
        shown.markEntered(true);
        QCOMPARE(shown.RECORDCHANGED(), quint8(1));

        TrovelRecord other;
        other.NAME = QStringLiteral("Bell");
        shown.show(7, other, QStringLiteral("Bell"), 1);
        QCOMPARE(shown.RECORDCHANGED(), quint8(0));
        QCOMPARE(shown.CURRENTPOINTER(), qint64(7));
        QCOMPARE(shown.CURRENTSORTKEY(), QStringLiteral("Bell"));
        QCOMPARE(shown.CURRENTKEYTYPE(), quint8(1));
        QCOMPARE(shown.CURRENTRECORD().NAME, QStringLiteral("Bell"));
        QCOMPARE(shown.PENDINGADD(), qint64(42));

        // A save moves the entry to its new record and keeps the key type with a new key.
        shown.moveTo(9);
        shown.setKey(QStringLiteral("Bell (Heirloom)"));
        QCOMPARE(shown.CURRENTPOINTER(), qint64(9));
        QCOMPARE(shown.CURRENTKEYTYPE(), quint8(1));
        QCOMPARE(shown.CURRENTRECORD().NAME, QStringLiteral("Bell"));
    }
};

QTEST_MAIN(TestShownEntry)
#include "tst_shownentry.moc"
