#pragma once
// What the catalogue window's tests share: collection files made and read with the real
// store, the settings file, and a catalogue window opened as the program opens it.
#include "TestSupport.h"

#include "catalogue/CatalogueWindow.h"
#include "core/Errors.h"
#include "core/Settings.h"
#include "core/Trovel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTest>

#include <memory>

namespace Fixture {

inline QString iniName() { return QStringLiteral("Trovel.INI"); }

inline void clearSettings() { QFile::remove(Settings::pathOf(iniName())); }

inline void nameInSettings(const QString &path)
{
    Settings::put(QStringLiteral("CurrentFile"), QStringLiteral("TrovelFile"), path, iniName());
}

inline QString namedInSettings()
{
    return Settings::get(QStringLiteral("CurrentFile"), QStringLiteral("TrovelFile"), QString(), iniName());
}

struct Entry {
    Entry(QString name, QString category = QString(), QString series = QString())
        : name(std::move(name)), category(std::move(category)), series(std::move(series)) {}
    QString name;
    QString category;
    QString series;
    quint8 deleted = 0;
};

// A collection file as Create a New File makes it, its header record first, then the
// entries with their display keys.
inline bool makeCollection(const QString &path, const QVector<Entry> &entries = {})
{
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    file.create();
    file.open(0x22);
    if (Errors::code() != 0)
        return false;
    rec.clear();
    rec.CREATEDDATE = 80000;
    rec.CREATEDTIME = 100;
    rec.changedFromCreated();
    file.add();
    for (const Entry &e : entries) {
        rec.clear();
        rec.NAME = e.name;
        rec.CATEGORY = e.category;
        rec.SERIES = e.series;
        rec.NAMEKEY = e.series.isEmpty() ? e.name : e.name + QStringLiteral(" (") + e.series + QLatin1Char(')');
        rec.SERIESKEY = (e.series.isEmpty() ? QString() : e.series) + QStringLiteral(" (") + e.name + QLatin1Char(')');
        rec.DELETED = e.deleted;
        rec.CREATEDDATE = 80001;
        rec.CREATEDTIME = 200;
        rec.changedFromCreated();
        file.add();
        if (Errors::code() != 0)
            return false;
    }
    file.close();
    return Errors::code() == 0;
}

// Every record of the file in record order, read beside any holder of the file.
inline QVector<TrovelRecord> readAll(const QString &path, bool *ok = nullptr)
{
    QVector<TrovelRecord> out;
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    file.open(0x40);
    if (ok)
        *ok = Errors::code() == 0;
    if (Errors::code() != 0)
        return out;
    file.setToStart();
    for (;;) {
        file.next();
        if (Errors::code() != 0)
            break;
        out.push_back(rec);
    }
    file.close();
    return out;
}

inline QStringList namesOf(const QVector<TrovelRecord> &records)
{
    QStringList names;
    for (const TrovelRecord &r : records)
        names << r.NAME + (r.DELETED ? QStringLiteral(" [deleted]") : QString());
    return names;
}

inline QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

inline QString titleFor(const QString &path)
{
    return QStringLiteral("'Trovella'") + QString(30, QLatin1Char(' ')) + QStringLiteral(" (") + path
        + QLatin1Char(')');
}

// Lets queued dispatches run (the posted Create a New File, alert keys).
inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The window as the program starts it: opened, then the start-up sequence.
template <typename W = CatalogueWindow>
std::unique_ptr<W> startWindow()
{
    auto window = std::make_unique<W>();
    window->open();
    window->startUp();
    settle();
    return window;
}

// Ends a test's window the way the program ends: the file closes, nothing is saved.
template <typename W>
void finish(std::unique_ptr<W> &window)
{
    window.reset();
    if (TROVEL::file().isOpen())
        TROVEL::file().close();
}

} // namespace Fixture
