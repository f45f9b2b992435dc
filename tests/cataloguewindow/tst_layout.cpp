// The catalogue window's layout: the declared places at its smallest size, which is its
// minimum, and a layout that grows with the window at the sizes of today's screens.
#include "CatalogueFixture.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QtTest>

using C = CatalogueWindow::Ctl;

namespace {

struct Place {
    int number;
    QRect declared; // -1: the natural size, not compared
};

// Every control the layout places, where the declaration puts it: the layout at the
// window's smallest size.
std::vector<Place> places()
{
    std::vector<Place> p = {
        {C::SHEET, {3, 3, 418, 249}},
        {C::TRVLIST, {9, 36, 175, 178}}, // below the filter box
        {C::PANELUSE, {187, 57, 230, 158}},
        {C::BEGIN, {190, 64, -1, 12}},
        {C::TL_NAME, {246, 62, 150, 12}},
        {C::CATE, {190, 81, -1, 12}},
        {C::TL_CATEGORY, {246, 79, 100, 12}},
        {C::S1, {190, 98, -1, 12}},
        {C::TL_SERIES, {246, 96, 70, 12}},
        {C::REV, {324, 98, -1, 12}},
        {C::TL_SERIESNUM, {361, 96, 50, 12}},
        {C::S2, {190, 115, -1, 12}},
        {C::TL_MANUF, {246, 113, 70, 12}},
        {C::LEN, {324, 115, -1, 12}},
        {C::TL_CONDITION, {361, 113, 50, 12}},
        {C::S3, {190, 132, -1, 12}},
        {C::TL_ARTIST, {246, 130, 70, 12}},
        {C::VAL, {324, 132, -1, 12}},
        {C::TL_VALUE, {361, 130, 50, 12}},
        {C::LOC, {190, 149, -1, 12}},
        {C::TL_YEAR, {246, 147, 70, 12}},
        {C::DATE, {324, 149, -1, 12}},
        {C::TL_LOCATION, {361, 147, 50, 12}},
        {C::COND, {190, 166, -1, 12}},
        {C::TL_PURDATE, {246, 164, 70, 12}},
        {C::CUS1, {324, 166, -1, 12}},
        {C::TL_CUSTOM1, {361, 164, 50, 12}},
        {C::PRO, {190, 183, -1, 12}},
        {C::TL_PURFROM, {246, 181, 70, 12}},
        {C::CUS2, {324, 183, -1, 12}},
        {C::TL_CUSTOM2, {361, 181, 50, 12}},
        {C::DIR, {190, 199, -1, 12}},
        {C::TL_PURPRICE, {246, 198, 70, 12}},
        {C::RATE, {324, 200, -1, 12}},
        {C::TL_CUSTOM3, {361, 198, 50, 12}},
        {C::LISTBYSERIES, {60, 217, -1, -1}},
    };
    for (int k = 0; k < 26; ++k)
        p.push_back({C::A + k, {9 + 13 * k, 235, 13, 13}});
    for (int k = 0; k < 8; ++k)
        p.push_back({C::NEW + k, {205 + 25 * k, 20, 25, 25}});
    const int captionDeclared[] = {207, 232, 257, 282, 307, 332, 356, 379};
    for (int k = 0; k < 8; ++k)
        p.push_back({C::ADDPIC + k, {captionDeclared[k], 47, -1, -1}});
    return p;
}

QString describe(const QRect &r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The entry fields and the combo of the form.
std::vector<int> fields()
{
    std::vector<int> f;
    for (int n = C::TL_NAME; n <= C::TL_CUSTOM3; n += 2)
        f.push_back(n);
    return f;
}

// Rows the list shows whole.
int visibleRows(CatalogueWindow &w)
{
    auto *list = qobject_cast<QTableView *>(w.widget(C::TRVLIST));
    const int row = list->verticalHeader()->defaultSectionSize();
    return row > 0 ? list->viewport()->height() / row : 0;
}

// The window un-maximized at a size in pixels, laid out as a resize lays it out.
void resizeTo(CatalogueWindow &w, QSize size)
{
    w.frame()->showNormal();
    w.frame()->resize(size);
    Fixture::settle();
    w.dispatch(Event::Resized, 0);
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT

    std::unique_ptr<CatalogueWindow> window;

private slots:
    void initTestCase() { TestSupport::isolate(); }

    void init()
    {
        TestSupport::scriptDialogs();
        Fixture::clearSettings();
        window = Fixture::startWindow();
    }

    void cleanup() { Fixture::finish(window); }

    // The smallest the window can be made is the declared layout, nothing clipped.
    void smallestSizeIsTheDeclaredLayout()
    {
        resizeTo(*window, QSize(100, 80));
        const QSize client = window->toPixels(CatalogueWindow::smallestSize());
        QVERIFY2(window->frame()->width() >= client.width(), qPrintable(QString::number(window->frame()->width())));
        QVERIFY(window->frame()->height() >= client.height());
        QWidget *area = window->widget(C::SHEET)->parentWidget();
        for (const Place &p : places()) {
            const QRect want = p.declared;
            const QRect got = window->position(p.number);
            const QString where = QStringLiteral("control %1: %2, expected %3")
                                      .arg(p.number).arg(describe(got), describe(want));
            QVERIFY2(got.x() == want.x() && got.y() == want.y(), qPrintable(where));
            if (want.width() >= 0)
                QVERIFY2(got.width() == want.width(), qPrintable(where));
            if (want.height() >= 0)
                QVERIFY2(got.height() == want.height(), qPrintable(where));
            QVERIFY2(area->rect().contains(window->widget(p.number)->geometry()), qPrintable(where));
        }
    }

    // On today's screens the arrangement stays and uses the window: the list takes the
    // height and shows more rows, the fields widen inside their panel, the buttons stay
    // over the fields, the letter row spreads to the right edge; nothing overlaps or is cut.
    void layoutGrowsWithTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x1024") << QSize(1280, 980);
        QTest::newRow("1920x1080") << QSize(1920, 1030);
        QTest::newRow("2560x1440") << QSize(2560, 1390);
    }

    void layoutGrowsWithTheWindow()
    {
        QFETCH(QSize, size);
        resizeTo(*window, QSize(100, 80));
        const int rowsBefore = visibleRows(*window);
        QMap<int, int> widthBefore;
        for (int f : fields())
            widthBefore[f] = window->widget(f)->width();

        resizeTo(*window, size);
        QWidget *area = window->widget(C::SHEET)->parentWidget();
        QVERIFY(area->width() > size.width() * 9 / 10);
        const QRect sheet = window->widget(C::SHEET)->geometry();
        // The sheet keeps its margin on every side.
        const QPoint margin = window->toPixels(3, 3);
        QVERIFY2(qAbs(area->width() - sheet.right() - 1 - margin.x()) <= 2, qPrintable(describe(sheet)));
        QVERIFY2(qAbs(area->height() - sheet.bottom() - 1 - margin.y()) <= 2, qPrintable(describe(sheet)));

        // Many more rows, in a list that ends where the panel's form is.
        QVERIFY2(visibleRows(*window) > 2 * rowsBefore,
                 qPrintable(QStringLiteral("%1 -> %2").arg(rowsBefore).arg(visibleRows(*window))));
        const QRect list = window->widget(C::TRVLIST)->geometry();
        const QRect panel = window->widget(C::PANELUSE)->geometry();
        QVERIFY(list.right() < panel.left());

        // Every field wider, inside the panel, clear of every other field and prompt.
        std::vector<int> form = fields();
        for (int n = C::BEGIN; n <= C::TL_CUSTOM3; ++n)
            if (std::find(form.begin(), form.end(), n) == form.end())
                form.push_back(n); // the prompts
        for (int f : fields()) {
            const QRect g = window->widget(f)->geometry();
            QVERIFY2(g.width() > widthBefore[f] * 3 / 2, qPrintable(QString::number(f)));
            QVERIFY2(panel.contains(g), qPrintable(QString::number(f)));
            for (int other : form) {
                if (other == f)
                    continue;
                const QRect o = window->widget(other)->geometry();
                QVERIFY2(!g.intersects(o), qPrintable(QStringLiteral("%1 and %2").arg(f).arg(other)));
            }
        }

        // The buttons in a row over the middle of the panel.
        const QRect first = window->widget(C::NEW)->geometry();
        const QRect last = window->widget(C::LIBRARIAN)->geometry();
        const int middle = (first.left() + last.right()) / 2;
        QVERIFY2(qAbs(middle - panel.center().x()) < panel.width() / 10,
                 qPrintable(QStringLiteral("%1 %2").arg(middle).arg(panel.center().x())));

        // The letters, in order and evenly apart, from the list's left to the panel's right.
        const QRect a = window->widget(C::A)->geometry();
        const QRect z = window->widget(C::Z)->geometry();
        QCOMPARE(a.left(), list.left());
        QVERIFY2(qAbs(z.right() - panel.right()) <= window->toPixels(13, 0).x(), qPrintable(describe(z)));
        const int step = window->widget(C::A + 1)->x() - a.x();
        for (int n = C::A + 1; n <= C::Z; ++n) {
            const int gap = window->widget(n)->x() - window->widget(n - 1)->x();
            QVERIFY2(qAbs(gap - step) <= 3, qPrintable(QString::number(n)));
        }
        QVERIFY(a.bottom() > list.bottom());

        // Nothing outside the window.
        for (const Place &p : places())
            QVERIFY2(area->rect().contains(window->widget(p.number)->geometry()), qPrintable(QString::number(p.number)));
    }

    // The layout follows the window both ways: back to its smallest size, the declared
    // places return; maximized, it fills the screen.
    void followsEveryResize()
    {
        resizeTo(*window, QSize(1600, 900));
        const int wide = window->widget(C::TL_NAME)->width();
        resizeTo(*window, QSize(100, 80));
        QCOMPARE(window->position(C::TL_NAME), QRect(246, 62, 150, 12));
        QCOMPARE(window->position(C::TRVLIST), QRect(9, 36, 175, 178));
        window->frame()->showMaximized();
        Fixture::settle();
        window->dispatch(Event::Resized, 0);
        QWidget *area = window->widget(C::SHEET)->parentWidget();
        const QRect sheet = window->widget(C::SHEET)->geometry();
        QVERIFY2(area->width() - sheet.right() < window->toPixels(6, 6).x(), qPrintable(describe(sheet)));
        QVERIFY(window->widget(C::TL_NAME)->width() > 150 || wide > 150);
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
