#pragma once
// What the catalogue window's tests share: the collection files of CollectionFixture, the
// settings file, and a catalogue window opened as the program opens it.
#include "CollectionFixture.h"
#include "TestSupport.h"

#include "cataloguewindow/CatalogueWindow.h"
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

using CollectionFixture::Entry;
using CollectionFixture::makeCollection;
using CollectionFixture::settle;

// Every record of the file in record order, read beside any holder of the file.
inline QVector<TrovelRecord> readAll(const QString &path, bool *ok = nullptr)
{
    QVector<TrovelRecord> out;
    for (const CollectionFixture::Stored &s : CollectionFixture::readAll(path, ok))
        out.push_back(s.record);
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
