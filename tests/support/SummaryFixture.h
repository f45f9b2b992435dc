#pragma once
// Collection files for the summary tests, written with the real store: a header record,
// then entries in the order given, each marked deleted or not as stated.
#include "CollectionFixture.h"
#include "TestSupport.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Trovel.h"

#include <QDate>
#include <QStringList>
#include <QTest>

#include <initializer_list>
#include <vector>

namespace SummaryFixture {

using CollectionFixture::L;

inline qint32 day(int year, int month, int dayOfMonth)
{
    return Clock::dayNumber(QDate(year, month, dayOfMonth));
}

struct Entry {
    QString name;
    QString category;
    QString series;
    QString value;
    QString price;
    QString purchaseDate; // stored: a day number
    QString lentTo;
    QString dateLent;
    QString givenTo;
    quint8 deleted = 0;
};

inline Entry entry(const char *name, const char *category, const char *value = "",
                   const char *price = "")
{
    Entry e;
    e.name = QString::fromUtf8(name);
    e.category = QString::fromUtf8(category);
    e.value = QString::fromLatin1(value);
    e.price = QString::fromLatin1(price);
    return e;
}

// The header record, here with figures of its own that must never count.
inline Entry header()
{
    Entry e = entry("Header", "Figurines", "100000.00", "1.00");
    e.purchaseDate = QString::number(day(1999, 1, 1));
    e.lentTo = QStringLiteral("Ghost keeper");
    return e;
}

inline void fill(TrovelRecord &r, const Entry &e)
{
    r.clear();
    r.NAME = e.name;
    r.CATEGORY = e.category;
    r.SERIES = e.series;
    r.VALUE = e.value;
    r.PURPRICE = e.price;
    r.PURDATE = e.purchaseDate;
    r.LENTTO = e.lentTo;
    r.DATELENT = e.dateLent;
    r.GIVENTO = e.givenTo;
    r.DELETED = e.deleted;
    r.NAMEKEY = CollectionFixture::nameKeyOf(e.name, e.series);
    r.SERIESKEY = CollectionFixture::seriesKeyOf(e.name, e.series);
}

inline void closeFile()
{
    if (TROVEL::file().isOpen())
        TROVEL::file().close();
}

// Writes the file afresh and leaves it open for reading and writing, as the catalogue holds it.
inline void writeFile(const QString &name, const std::vector<Entry> &entries)
{
    closeFile();
    KeyedFile &file = TROVEL::file();
    file.setName(TestSupport::tempPath(name));
    file.create();
    QCOMPARE(Errors::code(), 0);
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    for (const Entry &e : entries) {
        fill(TL, e);
        file.add();
        QCOMPARE(Errors::code(), 0);
    }
    TL.clear();
}

// Six live entries worked out by hand, among a header, a deleted entry, a version a save
// replaced and a record without a name, each with figures that would show if counted.
inline std::vector<Entry> handFixture()
{
    std::vector<Entry> e{header()};
    Entry angelBefore = entry("Angel", "Figurines", "9999.00", "1.00");
    angelBefore.deleted = 1; // the version the last save replaced
    angelBefore.lentTo = QStringLiteral("Ghost keeper");
    e.push_back(angelBefore);

    Entry angel = entry("Angel", "Figurines", "120.00", "80.00");
    angel.purchaseDate = QString::number(day(2019, 3, 10));
    angel.lentTo = QStringLiteral("Ann");
    angel.dateLent = QString::number(day(2024, 5, 1));
    e.push_back(angel);

    Entry bear = entry("Bear", "Plush", "45.50");
    bear.purchaseDate = QString::number(day(2019, 11, 30));
    e.push_back(bear);

    e.push_back(entry("Clock", "Figurines", "about 50", "20.00"));

    Entry doll = entry("Doll", "", "300.00", "350.00");
    doll.purchaseDate = QString::number(day(2021, 6, 1));
    doll.lentTo = QStringLiteral("Bob");
    doll.dateLent = QString::number(day(2023, 1, 15));
    e.push_back(doll);

    Entry ghost = entry("Ghost", "Figurines", "5000.00", "4000.00");
    ghost.deleted = 1; // an entry deleted
    ghost.purchaseDate = QString::number(day(1999, 6, 1));
    ghost.lentTo = QStringLiteral("Ghost keeper");
    e.push_back(ghost);

    Entry eagle = entry("Eagle", "Plush", "", "10.00");
    eagle.purchaseDate = QStringLiteral("not a day");
    eagle.givenTo = QStringLiteral("Cara");
    e.push_back(eagle);

    Entry nameless = entry("", "Figurines", "777.00", "1.00");
    nameless.purchaseDate = QString::number(day(1999, 2, 2));
    nameless.lentTo = QStringLiteral("Ghost keeper");
    e.push_back(nameless);

    Entry fox = entry("Fox", "Figurines", "45.50", "30.00");
    fox.series = QStringLiteral("Forest");
    fox.purchaseDate = QString::number(day(2021, 1, 1));
    fox.lentTo = QStringLiteral("Dan");
    e.push_back(fox);
    return e;
}

// As a save does: the live version of `name` rewritten marked deleted, the edited version
// added with `value`.
inline void saveNewVersion(const QString &name, const QString &value)
{
    KeyedFile &file = TROVEL::file();
    file.setToStart();
    for (file.next(); Errors::code() == 0; file.next()) {
        if (TL.NAME == name && TL.DELETED == 0)
            break;
    }
    QCOMPARE(Errors::code(), 0);
    file.begin();
    TL.DELETED = 1;
    file.put();
    QCOMPARE(Errors::code(), 0);
    TL.DELETED = 0;
    TL.VALUE = value;
    file.add();
    QCOMPARE(Errors::code(), 0);
    file.commit();
    QCOMPARE(Errors::code(), 0);
    TL.clear();
}

using TestSupport::whenRunning;

template <typename Row>
QStringList names(const std::vector<Row> &rows)
{
    QStringList out;
    for (const Row &r : rows)
        out << r.name;
    return out;
}

} // namespace SummaryFixture
