// The store's bulk add: records in one transaction, every key built afresh by sort,
// checked against the same records added one by one.
#include "TestSupport.h"
#include "keyedfile_fixture.h"

#include "core/Errors.h"

#include <QtTest>

namespace {

int serial = 0;

struct OpenItems {
    Item item;
    KeyedFile file{itemDeclaration(), item};
    explicit OpenItems(const QString &path, int mode = 0x22)
    {
        file.setName(path);
        file.open(mode);
    }
};

QString newFile()
{
    const QString path = TestSupport::tempPath(QStringLiteral("bulk%1.dat").arg(++serial));
    Item item;
    KeyedFile file(itemDeclaration(), item);
    file.setName(path);
    file.create();
    return path;
}

// Item number i: names out of order and in mixed case, some blank (left out of the
// optional keys), amounts repeating.
void fill(Item &item, int i)
{
    item.clear();
    if (i % 7 != 0)
        item.NAME = (i % 2 ? QStringLiteral("item") : QStringLiteral("Item")) + QString::number((i * 37) % 101);
    item.CODE = QString::number(1000 - i);
    item.FLAG = quint8(i % 3);
    item.AMOUNT = (i * 13) % 17;
    item.NOTE = QStringLiteral("note %1").arg(i);
}

// Every key read in order, as positions, and the records in record order.
QStringList keyOrders(const QString &path)
{
    OpenItems f(path, 0x40);
    if (Errors::code() != 0)
        return {QStringLiteral("open gave %1").arg(Errors::code())};
    QStringList out;
    for (int k = -1; k < itemDeclaration().keys.size(); ++k) {
        QStringList positions;
        if (k < 0)
            f.file.setToStart();
        else
            f.file.setKey(k);
        for (f.file.next(); Errors::code() == 0; f.file.next())
            positions << QString::number(f.file.position()) + QLatin1Char(':') + f.item.NAME;
        out << positions.join(QLatin1Char(' '));
    }
    return out;
}

} // namespace

class KeyedFileBulkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }

    // Bulk-added records read in every key order exactly as records added one by one: a
    // few, and enough that each key is sorted in several pieces on threads and merged.
    void keysAsIfAddedOneByOne_data()
    {
        QTest::addColumn<int>("records");
        QTest::newRow("a few") << 400;
        QTest::newRow("sorted in pieces") << 120000;
    }
    void keysAsIfAddedOneByOne()
    {
        QFETCH(int, records);
        const QString one = newFile(), bulk = newFile();
        for (const QString &path : {one, bulk}) {
            OpenItems f(path);
            fill(f.item, 5000); // a record before the bulk add
            f.file.add();
            f.file.begin(1);
            QCOMPARE(Errors::code(), 0);
            if (path == one) {
                for (int i = 0; i < records; ++i) {
                    fill(f.item, i);
                    f.file.add();
                }
            } else {
                int i = 0;
                f.file.bulkAdd([&] {
                    if (i == records)
                        return KeyedFile::BulkEnd;
                    fill(f.item, i++);
                    return KeyedFile::BulkRecord;
                });
                QCOMPARE(Errors::code(), 0);
            }
            f.file.commit();
            QCOMPARE(Errors::code(), 0);
        }
        QCOMPARE(keyOrders(bulk), keyOrders(one));
    }

    // Rolled back, a bulk add leaves records and keys as they were; given up part way
    // and committed, the file still opens with whole keys.
    void rollbackAndStop()
    {
        const QString path = newFile();
        {
            OpenItems f(path);
            fill(f.item, 1);
            f.file.add();
        }
        const QStringList before = keyOrders(path);
        for (const bool commit : {false, true}) {
            OpenItems f(path);
            f.file.begin(1);
            int i = 100;
            f.file.bulkAdd([&] {
                if (i == 150)
                    return KeyedFile::BulkStop;
                fill(f.item, i++);
                return KeyedFile::BulkRecord;
            });
            QCOMPARE(Errors::code(), 0);
            if (commit)
                f.file.commit();
            else
                f.file.rollback();
            QCOMPARE(Errors::code(), 0);
        }
        const QStringList after = keyOrders(path);
        QCOMPARE(after.size(), before.size());
        QVERIFY2(!after.first().startsWith(QStringLiteral("open gave")), qPrintable(after.first()));
        QCOMPARE(after.first().split(QLatin1Char(' ')).size(), 51);
        QVERIFY(after.first().startsWith(before.first()));
    }

    void refusals()
    {
        const QString path = newFile();
        {
            OpenItems f(path);
            f.file.bulkAdd([] { return KeyedFile::BulkEnd; });
            QCOMPARE(Errors::code(), int(Errors::NoTransaction));
        }
        OpenItems reader(path, 0x40);
        reader.file.begin(1);
        reader.file.bulkAdd([] { return KeyedFile::BulkEnd; });
        QCOMPARE(Errors::code(), int(Errors::AccessDenied));
        reader.file.rollback();
    }
};

QTEST_GUILESS_MAIN(KeyedFileBulkTest)
#include "tst_keyedfilebulk.moc"
