// Measures, under the X server the end-to-end test runs on, what the test needs to know to
// put the mouse where a user would: the pixel size of a dialog unit of the windows' font,
// where a main window's client area starts below its menu bar, the height of a list row,
// and where the tabs of a sheet with given texts lie. It also reads the clipboard, so the
// test can see the text a user copied from a field. Nothing it builds is mapped on screen.
//
//   collector_probe layout [tab text ...]   prints "base bx by", "client ox oy",
//                                           "row top height", "tab i cx cy" (pixels)
//   collector_probe places WIDTH HEIGHT     prints "place NAME x y w h" (dialog units) for
//                                           the controls the test clicks, as the catalogue
//                                           window lays them out at that size (pixels)
//   collector_probe clipboard               prints the clipboard's text
#include "cataloguewindow/CatalogueWindow.h"
#include "ScriptedDialogs.h"
#include "ui/Window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

enum : int { MENU = 1, ITEM = 2, ORIGIN = 3, LIST = 4, SHEET = 5, FIRSTTAB = 10 };

class Rows : public RowSource {
public:
    int rowCount() const override { return 3; }
    QString rowText(int row) const override { return QStringLiteral("Row %1 (Series)").arg(row); }
};

// A main window shaped as the catalogue window: the same font, a menu bar, a bold list and
// a sheet in their declared places.
class Measured : public Window {
public:
    Measured() : Window(spec()) {}
    void dispatch(Event, int) override {}

    static WindowSpec spec()
    {
        WindowSpec s;
        s.font = FontSpec{QStringLiteral("MS Sans Serif"), 8, false, false, QColor()};
        s.mainWindow = true;
        s.resizable = true;
        return s;
    }
};

int layout(const QStringList &tabs)
{
    Rows rows;
    Measured w;
    std::vector<ControlDecl> decls;
    decls.push_back(ControlDecl(MENU, QStringLiteral("?FILE"), ControlKind::Menu).text(QStringLiteral("&File")));
    decls.push_back(ControlDecl(ITEM, QStringLiteral("?FILEEXIT"), ControlKind::Item)
                        .in(MENU)
                        .text(QStringLiteral("E&xit")));
    decls.push_back(ControlDecl(SHEET, QStringLiteral("?SHEET"), ControlKind::Sheet, {3, 3, 418, 249}));
    for (int i = 0; i < tabs.size(); ++i)
        decls.push_back(ControlDecl(FIRSTTAB + i, QString(), ControlKind::Tab).in(SHEET).text(tabs.at(i)));
    decls.push_back(ControlDecl(ORIGIN, QStringLiteral("?ORIGIN"), ControlKind::Panel, {0, 0, 10, 10}));
    // The list as the catalogue shows it: a table with a header of its columns.
    QStandardItemModel model(20, 17);
    struct Table : TableRows {
        explicit Table(QStandardItemModel &m) : model(m) {}
        QAbstractItemModel *tableModel() override { return &model; }
        int listRowAt(int row) const override { return row + 1; }
        int tableRowOf(int row) const override { return row - 1; }
        QStandardItemModel &model;
    } table(model);
    decls.push_back(
        ControlDecl(LIST, QStringLiteral("?TRVLIST"), ControlKind::List, {9, 36, 175, 178})
            .from(rows)
            .asTable(table));
    w.declare(decls);

    QWidget *frame = w.frame();
    frame->setAttribute(Qt::WA_DontShowOnScreen);
    frame->resize(1280, 1000);
    w.open();
    QApplication::processEvents();

    QTextStream out(stdout);
    // Pixels of 4 horizontal and 8 vertical units, exactly: the caller rounds as the
    // window does (lround of units times base over 4 or 8).
    const QSize big = w.toPixels(QSize(4000, 8000));
    out << "base " << big.width() / 1000.0 << ' ' << big.height() / 1000.0 << '\n';
    const QPoint origin = w.widget(ORIGIN)->mapTo(frame, QPoint(0, 0));
    out << "client " << origin.x() << ' ' << origin.y() << '\n';

    if (auto *list = qobject_cast<QAbstractItemView *>(w.widget(LIST))) {
        const QPoint top = list->viewport()->mapTo(list, QPoint(0, 0));
        auto *table = qobject_cast<QTableView *>(list);
        out << "row " << top.y() << ' ' << (table ? table->rowHeight(0) : list->sizeHintForRow(0))
            << '\n';
    }
    if (auto *sheet = qobject_cast<QTabWidget *>(w.widget(SHEET))) {
        QTabBar *bar = sheet->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            const QPoint c = bar->mapTo(sheet, bar->tabRect(i).center());
            out << "tab " << i + 1 << ' ' << c.x() << ' ' << c.y() << '\n';
        }
    }
    out.flush();
    return 0;
}

// The catalogue window itself, unmapped, at the size of the one on the screen: where its
// layout puts the controls the test clicks.
int places(int width, int height)
{
    Dialogs::install(std::make_unique<ScriptedDialogs>());
    CatalogueWindow w;
    QWidget *frame = w.frame();
    frame->setAttribute(Qt::WA_DontShowOnScreen);
    w.open();
    frame->showNormal();
    frame->resize(width, height);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    w.layOut();
    using C = CatalogueWindow::Ctl;
    const std::pair<const char *, int> named[] = {
        {"SHEET", C::SHEET}, {"TRVLIST", C::TRVLIST}, {"TL_NAME", C::TL_NAME},
        {"TL_CONDITION", C::TL_CONDITION}, {"TL_PURDATE", C::TL_PURDATE}, {"TL_VALUE", C::TL_VALUE},
        {"DESCRIPTION", C::DESCRIPTION}, {"LIBRARIAN", C::LIBRARIAN},
        {"LISTBYSERIES", C::LISTBYSERIES},
    };
    QTextStream out(stdout);
    const auto print = [&](const QString &name, int number) {
        const QRect r = w.position(number);
        out << "place " << name << ' ' << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height() << '\n';
    };
    for (const auto &n : named)
        print(QString::fromLatin1(n.first), n.second);
    for (int k = 0; k < 26; ++k)
        print(QString(QLatin1Char(char('A' + k))), C::A + k);
    out.flush();
    return 0;
}

int clipboard()
{
    // The clipboard's owner answers through the event loop; give it a moment.
    QString text;
    for (int i = 0; i < 20 && text.isEmpty(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        text = QGuiApplication::clipboard()->text();
    }
    QTextStream out(stdout);
    out << text << '\n';
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("layout"))
        return layout(args.mid(1));
    if (args.value(0) == QLatin1String("places") && args.size() == 3)
        return places(args.at(1).toInt(), args.at(2).toInt());
    if (args.value(0) == QLatin1String("clipboard"))
        return clipboard();
    std::fprintf(stderr, "usage: collector_probe layout [tab text ...] | places W H | clipboard\n");
    return 2;
}
