// The rows of list and combo boxes, read on demand from a RowSource, checked by Qt's own
// model tester while the source changes as the catalogue changes it: an entry added in
// the middle, one deleted, the tab changed, the file emptied, then refreshed each time.
#include "TestSupport.h"

#include "ui/Window.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <memory>

namespace
{

class Names : public RowSource
{
public:
    QStringList rows;
    int rowCount() const override { return int(rows.size()); }
    QString rowText(int row) const override { return rows.value(row - 1); }
};

class Plain : public Window
{
public:
    using Window::Window;
    void dispatch(Event, int) override {}
};

enum : int { LIST = 1, COMBO = 2 };

WindowSpec spec()
{
    WindowSpec s;
    s.title = QStringLiteral("Rows");
    s.at = QRect(-1, -1, 200, 160);
    return s;
}

QStringList shown(const QAbstractItemModel *model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 0).data().toString();
    return out;
}

QStringList split(const QString &rows)
{
    return rows.isEmpty() ? QStringList() : rows.split(QLatin1Char(','));
}

} // namespace

class TestRowModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::isolate(); }

    // Each step changes the source, then the window refreshes its rows as the catalogue
    // does; the tester checks the model's own consistency at every signal it sends.
    void refreshesAsTheCatalogueChangesRows_data()
    {
        QTest::addColumn<QString>("before"); // rows, comma separated
        QTest::addColumn<int>("selected");   // row selected before the change, 0 = none
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("entry added in the middle")
            << "Angel,Bell,Dove" << 2 << "Angel,Bear,Bell,Dove" << 2;
        QTest::newRow("entry added at the end") << "Angel,Bell" << 2 << "Angel,Bell,Crown" << 2;
        QTest::newRow("selected entry deleted") << "Angel,Bell,Dove" << 2 << "Angel,Dove" << 2;
        QTest::newRow("last entry deleted while selected")
            << "Angel,Bell,Dove" << 3 << "Angel,Bell" << 2;
        QTest::newRow("only entry deleted") << "Angel" << 1 << "" << 0;
        QTest::newRow("another tab, fewer rows") << "Angel,Bell,Dove,Egg" << 4 << "Xylophone" << 1;
        QTest::newRow("another tab, more rows") << "Angel" << 1 << "Bear,Cat,Dog,Emu" << 1;
        QTest::newRow("rows into an empty list") << "" << 0 << "Angel,Bell" << 0;
        QTest::newRow("nothing selected, rows gone") << "Angel,Bell" << 0 << "" << 0;
    }
    void refreshesAsTheCatalogueChangesRows()
    {
        QFETCH(QString, before);
        QFETCH(int, selected);
        QFETCH(QString, after);
        QFETCH(int, selectedAfter);

        Names names;
        names.rows = split(before);
        Plain w(spec());
        w.declare(
            {ControlDecl(LIST, QStringLiteral("?LIST"), ControlKind::List, {5, 5, 100, 80})
                 .from(names),
             ControlDecl(COMBO, QStringLiteral("?COMBO"), ControlKind::Combo, {5, 90, 100, 12})
                 .drop(5)
                 .from(names)});
        w.open();
        QAbstractItemModel *listModel = qobject_cast<QListView *>(w.widget(LIST))->model();
        QAbstractItemModel *comboModel = qobject_cast<QComboBox *>(w.widget(COMBO))->model();
        const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
        QAbstractItemModelTester listTester(listModel, mode);
        QAbstractItemModelTester comboTester(comboModel, mode);
        QCOMPARE(shown(listModel), names.rows);
        w.selectRow(LIST, selected);
        w.setText(COMBO, QStringLiteral("Typed"));

        names.rows = split(after);
        // Until the window is told, the view reads nothing past the source's end.
        for (int r = names.rowCount(); r < listModel->rowCount(); ++r)
            QVERIFY(!listModel->index(r, 0).data().isValid());
        w.refreshRows(LIST);
        w.refreshRows(COMBO);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(shown(listModel), names.rows);
        QCOMPARE(shown(comboModel), names.rows);
        QCOMPARE(w.selectedRow(LIST), selectedAfter);
        QCOMPARE(w.text(LIST), names.rowText(selectedAfter));
        // The combo keeps what the user sees in its field.
        QCOMPARE(qobject_cast<QComboBox *>(w.widget(COMBO))->lineEdit()->text(),
                 QStringLiteral("Typed"));
    }
};

QTEST_MAIN(TestRowModel)
#include "tst_rowmodel.moc"
