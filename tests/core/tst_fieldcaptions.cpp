// The captions a collection gives its custom fields: kept in the header record's
// description beside whatever else it holds, read back after the file is closed, refused
// in words by a file open for reading only, and the file still opened by the store of an
// earlier version, its entries untouched.
#include "CollectionFixture.h"
#include "TestSupport.h"

#include "core/Errors.h"
#include "core/FieldCaptions.h"
#include "core/Trovel.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace
{

FieldCaptions captionsOf(const QString &stock, const QString &custom1, const QString &custom2)
{
    FieldCaptions c;
    c.own = {stock, custom1, custom2};
    return c;
}

} // namespace

class TestFieldCaptions : public QObject
{
    Q_OBJECT

    QString dir;
    int serial = 0;

    QString path() const { return dir + u"/captions.TRV"_s; }

private slots:
    void initTestCase() { TestSupport::isolate(); }

    void init()
    {
        dir = TestSupport::tempPath(u"captions%1"_s.arg(++serial));
        QDir().mkpath(dir);
    }

    void cleanup()
    {
        if (TROVEL::file().isOpen())
            TROVEL::file().close();
    }

    // The lines of the description: captions read from their own lines only, other lines
    // kept, a caption one line of at most 35 characters.
    void descriptionLines_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QString>("after");
        QTest::newRow("none") << QString() << QStringList{u""_s, u""_s, u""_s}
                              << QStringList{u""_s, u"Mint mark"_s, u""_s}
                              << u"caption.CUSTOM2=Mint mark"_s;
        QTest::newRow("other lines kept")
            << u"kept\ncaption.CUSTOM3=Label\nalso kept"_s << QStringList{u""_s, u""_s, u"Label"_s}
            << QStringList{u"Catalogue no."_s, u""_s, u""_s}
            << u"kept\nalso kept\ncaption.CUSTOM1=Catalogue no."_s;
        QTest::newRow("unknown fields and broken lines left alone")
            << u"caption.NAME=Title\ncaption.CUSTOM2\ncaption.CUSTOM2= Mint mark "_s
            << QStringList{u""_s, u"Mint mark"_s, u""_s} << QStringList{u""_s, u""_s, u""_s}
            << u"caption.NAME=Title\ncaption.CUSTOM2"_s;
        QTest::newRow("cut to 35, one line")
            << QString() << QStringList{u""_s, u""_s, u""_s}
            << QStringList{u"a\nb"_s, u"x"_s.repeated(40), u" "_s}
            << u"caption.CUSTOM1=a b\ncaption.CUSTOM2="_s + u"x"_s.repeated(35);
    }

    void descriptionLines()
    {
        QFETCH(QString, description);
        QFETCH(QStringList, read);
        QFETCH(QStringList, written);
        QFETCH(QString, after);
        const FieldCaptions found = FieldCaptions::fromDescription(description);
        QCOMPARE(QStringList(found.own.begin(), found.own.end()), read);
        const QString text =
            captionsOf(written[0], written[1], written[2]).intoDescription(description);
        QCOMPARE(text, after);
        const FieldCaptions again = FieldCaptions::fromDescription(text);
        QCOMPARE(again.of(u"CUSTOM2"_s, u"Custom1"_s),
                 written[1].size() > 35 ? written[1].left(35)
                                        : (written[1].isEmpty() ? u"Custom1"_s : written[1]));
    }

    // Written into the file, read back after it was closed and opened again; the entry in
    // the record buffer and the entries in the file stay as they were.
    void keptInTheFile()
    {
        QVERIFY(CollectionFixture::makeCollection(
            path(), CollectionFixture::entriesOf({u"Bell"_s, u"Angel"_s})));
        KeyedFile &file = TROVEL::file();
        file.setName(path());
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QCOMPARE(Errors::code(), 0);
        QCOMPARE(FieldCaptions::read(file), FieldCaptions());
        TL.clear();
        TL.NAME = u"typed, not saved"_s;
        QVERIFY(captionsOf(QString(), u"Mint mark"_s, u"Label"_s).write(file, TL));
        QCOMPARE(TL.NAME, u"typed, not saved"_s);
        QVERIFY(captionsOf(u"Catalogue no."_s, u"Mint mark"_s, QString()).write(file, TL));
        file.close();

        file.open(KeyedFile::Read | KeyedFile::DenyNone);
        QCOMPARE(Errors::code(), 0);
        const FieldCaptions read = FieldCaptions::read(file);
        QCOMPARE(read, captionsOf(u"Catalogue no."_s, u"Mint mark"_s, QString()));
        QCOMPARE(read.of(u"CUSTOM3"_s, u"Custom2"_s), u"Custom2"_s);

        // A file open for reading refuses the change and keeps its captions.
        QVERIFY(!FieldCaptions().write(file, TL));
        QCOMPARE(Errors::code(), int(Errors::AccessDenied));
        QCOMPARE(TL.NAME, u"typed, not saved"_s);
        QCOMPARE(FieldCaptions::read(file), read);
        file.close();
        QCOMPARE(CollectionFixture::namesIn(path()),
                 (QStringList{QString(), u"Bell"_s, u"Angel"_s}));
    }

    // The store of an earlier version opens a file with captions as any other.
    void earlierVersionOpensIt()
    {
#ifndef PREVIOUS_STORE_OPEN
        QSKIP("the build found no history of an earlier version to build its store from");
#else
        QVERIFY(
            CollectionFixture::makeCollection(path(), CollectionFixture::entriesOf({u"Bell"_s})));
        KeyedFile &file = TROVEL::file();
        file.setName(path());
        file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
        QVERIFY(captionsOf(QString(), u"Mint mark"_s, QString()).write(file, TL));
        file.close();
        QProcess previous;
        previous.start(QStringLiteral(PREVIOUS_STORE_OPEN), {path()});
        QVERIFY(previous.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(previous.readAllStandardOutput()).trimmed(), u"0"_s);
#endif
    }
};

QTEST_GUILESS_MAIN(TestFieldCaptions)
#include "tst_fieldcaptions.moc"
