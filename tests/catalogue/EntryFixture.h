#pragma once
// What the entry index and editing tests share: collection files written and read with
// the real store, changes made to a file from beside the program (as another SQLite
// client could), and a catalogue window opened on a file as the program opens it.
#include "TestSupport.h"

#include "catalogue/CatalogueWindow.h"
#include "core/Errors.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Trovel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QFile>
#include <QTabWidget>
#include <QTest>

#include <sqlite3.h>

#include <initializer_list>
#include <memory>

namespace EntryFixture {

// Text lists written as string literals.
inline QStringList L(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

struct Entry {
    QString name;
    QString category;
    QString series;
    quint8 deleted = 0;
    QString value;
    QString seriesNumber;
};

// The display keys as a collection file holds them for an entry saved by the program.
inline QString nameKeyOf(const QString &name, const QString &series)
{
    return series.isEmpty() ? name : name + QStringLiteral(" (") + series + QLatin1Char(')');
}

inline QString seriesKeyOf(const QString &name, const QString &series)
{
    return series + QStringLiteral(" (") + name + QLatin1Char(')');
}

// Runs SQL on the file through a connection of its own.
inline bool execSql(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    registerKeyCollations(db);
    char *message = nullptr;
    ok = ok && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK;
    if (message) {
        qWarning("%s", message);
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return ok;
}

// Makes the file refuse every new record, or every rewrite, until allowed again: a disk
// that is full, as far as the program can tell.
inline bool refuseAdds(const QString &path)
{
    return execSql(path, QStringLiteral("CREATE TRIGGER refuse_add BEFORE INSERT ON TROVEL "
                                        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
}

inline bool refuseRewrites(const QString &path)
{
    return execSql(path, QStringLiteral("CREATE TRIGGER refuse_put BEFORE UPDATE ON TROVEL "
                                        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
}

inline bool allowWrites(const QString &path)
{
    return execSql(path, QStringLiteral("DROP TRIGGER IF EXISTS refuse_add; DROP TRIGGER IF EXISTS refuse_put"));
}

// A collection file as Create a New File makes it, header record first, then the
// entries. `firstPosition` > 0 makes the entries' positions start there.
inline bool makeCollection(const QString &path, const QVector<Entry> &entries, qint64 firstPosition = 0)
{
    TrovelRecord rec;
    {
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
        file.close();
    }
    if (firstPosition > 0
        && !execSql(path, QStringLiteral("UPDATE sqlite_sequence SET seq = %1 WHERE name = 'TROVEL'")
                              .arg(firstPosition - 1)))
        return false;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    file.open(0x22);
    for (const Entry &e : entries) {
        rec.clear();
        rec.NAME = e.name;
        rec.CATEGORY = e.category;
        rec.SERIES = e.series;
        rec.SERIESNUM = e.seriesNumber;
        rec.VALUE = e.value;
        rec.NAMEKEY = nameKeyOf(e.name, e.series);
        rec.SERIESKEY = seriesKeyOf(e.name, e.series);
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

struct Stored {
    qint64 position = 0;
    TrovelRecord record;
};

// Every record of the file in record order, read beside the program that holds it.
inline QVector<Stored> readAll(const QString &path)
{
    QVector<Stored> out;
    TrovelRecord rec;
    KeyedFile file(trovelDeclaration(), rec);
    file.setName(path);
    file.open(0x40);
    if (Errors::code() != 0)
        return out;
    file.setToStart();
    for (;;) {
        file.next();
        if (Errors::code() != 0)
            break;
        out.push_back(Stored{file.position(), rec});
    }
    file.close();
    return out;
}

// "Name" for a live record, "Name [deleted]" for one marked deleted; the header first.
inline QStringList namesIn(const QString &path)
{
    QStringList names;
    for (const Stored &s : readAll(path))
        names << s.record.NAME + (s.record.DELETED ? QStringLiteral(" [deleted]") : QString());
    return names;
}

inline Stored recordAt(const QString &path, qint64 position)
{
    for (const Stored &s : readAll(path))
        if (s.position == position)
            return s;
    return Stored{};
}

// Lets queued dispatches and posted events run.
inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The window as the program starts it, on the file `path`.
inline std::unique_ptr<CatalogueWindow> openWindow(const QString &path)
{
    Settings::put(QStringLiteral("CurrentFile"), QStringLiteral("TrovelFile"), path, QStringLiteral("Trovel.INI"));
    auto window = std::make_unique<CatalogueWindow>();
    window->open();
    if (!QTest::qWaitForWindowActive(window->frame()))
        qWarning("the catalogue window did not become active");
    window->startUp();
    settle();
    return window;
}

// Closes the window as the program ends: the file closes, nothing is saved.
inline void finish(std::unique_ptr<CatalogueWindow> &window)
{
    window.reset();
    if (TROVEL::file().isOpen())
        TROVEL::file().close();
    settle();
}

// The rows the list box shows, in order.
inline QStringList shownRows(const CatalogueWindow &w)
{
    QStringList rows;
    for (int r = 1; r <= w.rowCount(); ++r)
        rows << w.rowText(r);
    return rows;
}

// The text of the selected list row.
inline QString selectedText(const CatalogueWindow &w)
{
    const int row = w.listRow();
    return row >= 1 ? w.rowText(row) : QString();
}

// The texts of the sheet's tabs, in order.
inline QStringList tabTexts(const CatalogueWindow &w)
{
    QStringList texts;
    auto *sheet = qobject_cast<QTabWidget *>(w.widget(CatalogueWindow::Ctl::SHEET));
    for (int i = 0; sheet && i < sheet->count(); ++i)
        texts << sheet->tabText(i);
    return texts;
}

// The text of the tab the sheet shows.
inline QString currentTabText(const CatalogueWindow &w)
{
    auto *sheet = qobject_cast<QTabWidget *>(w.widget(CatalogueWindow::Ctl::SHEET));
    return sheet ? sheet->tabText(sheet->currentIndex()) : QString();
}

// Chooses a tab as the user does: a click on it.
inline void clickTab(CatalogueWindow &w, const QString &text)
{
    auto *sheet = qobject_cast<QTabWidget *>(w.widget(CatalogueWindow::Ctl::SHEET));
    for (int i = 0; sheet && i < sheet->count(); ++i) {
        if (sheet->tabText(i) == text) {
            QTabBar *bar = sheet->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
            settle();
            return;
        }
    }
    QTest::qFail(qPrintable(QStringLiteral("no tab ") + text), __FILE__, __LINE__);
}

// Chooses list row `row` (from 1) as the user does: a click on it.
inline void clickRow(CatalogueWindow &w, int row)
{
    auto *view = qobject_cast<QAbstractItemView *>(w.widget(CatalogueWindow::Ctl::TRVLIST));
    const QModelIndex index = view->model()->index(row - 1, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
    settle();
}

// The row showing `text`, or 0.
inline int rowShowing(const CatalogueWindow &w, const QString &text)
{
    for (int r = 1; r <= w.rowCount(); ++r)
        if (w.rowText(r) == text)
            return r;
    return 0;
}

// Clicks into an entry field and types, as the user does.
inline void typeInto(CatalogueWindow &w, int field, const QString &text, bool replace = true)
{
    QWidget *widget = w.widget(field);
    QLineEdit *edit = qobject_cast<QLineEdit *>(widget);
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        edit = combo->lineEdit();
    QWidget *target = edit ? static_cast<QWidget *>(edit) : widget;
    QTest::mouseClick(target, Qt::LeftButton);
    settle();
    if (replace && edit)
        edit->selectAll(); // what is typed replaces what the field showed
    QTest::keyClicks(target, text);
}

// Presses a command button as the user does.
inline void press(CatalogueWindow &w, int button)
{
    QTest::mouseClick(w.widget(button), Qt::LeftButton);
    settle();
}

// Chooses the menu item whose text is `text` (as declared, "&Add\tCtrl A"), as the user does.
inline void chooseItem(CatalogueWindow &w, const QString &text)
{
    for (QAction *a : w.frame()->findChildren<QAction *>()) {
        if (a->text() == text) {
            a->trigger();
            settle();
            return;
        }
    }
    QTest::qFail(qPrintable(QStringLiteral("no menu item ") + text), __FILE__, __LINE__);
}

// The captions of the message boxes shown, in order.
inline QStringList captions(const ScriptedDialogs &d)
{
    QStringList out;
    for (const ScriptedDialogs::Shown &s : d.messages)
        out << s.box.title;
    return out;
}

} // namespace EntryFixture
