#pragma once
// What the entry index and editing tests share: the collection files of CollectionFixture,
// and a catalogue window opened on a file as the program opens it, driven as a user does.
#include "CollectionFixture.h"
#include "TestSupport.h"

#include "cataloguewindow/CatalogueWindow.h"
#include "core/Settings.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QFile>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace EntryFixture {

using CollectionFixture::allowWrites;
using CollectionFixture::Entry;
using CollectionFixture::execSql;
using CollectionFixture::L;
using CollectionFixture::makeCollection;
using CollectionFixture::nameKeyOf;
using CollectionFixture::namesIn;
using CollectionFixture::readAll;
using CollectionFixture::recordAt;
using CollectionFixture::refuseAdds;
using CollectionFixture::refuseRewrites;
using CollectionFixture::seriesKeyOf;
using CollectionFixture::settle;
using CollectionFixture::Stored;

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
