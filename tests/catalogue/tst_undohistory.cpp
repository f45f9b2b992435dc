// The undo list without a window: what it offers for undo and when it says so, and which
// Save undoes the first save of an added entry.
#include "catalogue/UndoHistory.h"

#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(UndoRow)

namespace {

UndoRow row(UndoAction action, qint64 position, qint64 oldPosition = 0)
{
    UndoRow r;
    r.ACTION = action;
    r.POINTER = position;
    r.OLDPOINTER = oldPosition;
    return r;
}

// What canUndoChanged said since the spy began, in order.
QList<bool> said(const QSignalSpy &spy)
{
    QList<bool> values;
    for (const QList<QVariant> &call : spy)
        values << call.at(0).toBool();
    return values;
}

} // namespace

class TestUndoHistory : public QObject {
    Q_OBJECT
private slots:
    // The Undo button follows canUndoChanged alone, so it must be told every change of
    // canUndo() and nothing else: no repeats, nothing while the answer stays.
    void canUndoIsAnnouncedOnChangeOnly()
    {
        UndoHistory history;
        QSignalSpy spy(&history, &UndoHistory::canUndoChanged);
        QVERIFY(!history.canUndo());

        history.push(row(UndoAction::AddOrCopy, 10));
        history.push(row(UndoAction::Save, 11, 10));
        QCOMPARE(said(spy), QList<bool>({true}));

        // The find tab holds undo: the rows stay, nothing is offered.
        history.setHeld(true);
        QVERIFY(!history.canUndo());
        history.push(row(UndoAction::Delete, 11));
        history.setHeld(true);
        QCOMPARE(history.count(), 3);
        QCOMPARE(said(spy), QList<bool>({true, false}));

        history.setHeld(false);
        QCOMPARE(said(spy), QList<bool>({true, false, true}));

        // Undoing row by row: offered until the last one went.
        history.dropNewest();
        history.dropNewest();
        QVERIFY(history.canUndo());
        history.dropNewest();
        QVERIFY(history.isEmpty());
        QCOMPARE(said(spy), QList<bool>({true, false, true, false}));

        // Nothing left to drop: no change, no word.
        history.dropNewest();
        QCOMPARE(said(spy), QList<bool>({true, false, true, false}));
    }

    // A purge empties the list whatever it held, also while held; released afterwards
    // there is nothing to offer.
    void clearEmptiesTheList_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QList<bool>>("announced");
        QTest::newRow("offered") << false << QList<bool>({true, false});
        QTest::newRow("held by the find tab") << true << QList<bool>();
    }
    void clearEmptiesTheList()
    {
        QFETCH(bool, held);
        QFETCH(QList<bool>, announced);
        UndoHistory history;
        history.setHeld(held);
        QSignalSpy spy(&history, &UndoHistory::canUndoChanged);
        history.push(row(UndoAction::AddOrCopy, 10));
        history.push(row(UndoAction::Delete, 7));
        history.clear();
        QVERIFY(history.isEmpty());
        QCOMPARE(said(spy), announced);
        history.setHeld(false);
        QVERIFY(!history.canUndo());
        QCOMPARE(said(spy), announced);
    }

    // Rows are kept as pushed, the oldest at 1.
    void rowsKeepTheirOrder()
    {
        UndoHistory history;
        UndoRow deleted = row(UndoAction::Delete, 7);
        deleted.SORTKEY = QStringLiteral("BEAR");
        deleted.KEYTYPE = 1;
        history.push(row(UndoAction::AddOrCopy, 10, 3));
        history.push(deleted);
        QCOMPARE(history.count(), 2);
        QCOMPARE(history.at(1).ACTION, UndoAction::AddOrCopy);
        QCOMPARE(history.at(1).OLDPOINTER, qint64(3));
        QCOMPARE(history.newest().ACTION, UndoAction::Delete);
        QCOMPARE(history.newest().SORTKEY, QStringLiteral("BEAR"));
        QCOMPARE(history.newest().KEYTYPE, quint8(1));
        history.dropNewest();
        QCOMPARE(history.newest().POINTER, qint64(10));
    }

    // Only a Save right above the Add or Copy of the very record it replaced saved a
    // pending entry; every other newest row is undone on its own.
    void newestSavesPendingEntry_data()
    {
        QTest::addColumn<QList<UndoRow>>("rows");
        QTest::addColumn<bool>("savesPending");
        const UndoRow add = row(UndoAction::AddOrCopy, 10, 3);
        QTest::newRow("save of the added record")
            << QList<UndoRow>({add, row(UndoAction::Save, 11, 10)}) << true;
        QTest::newRow("save of another record above an add")
            << QList<UndoRow>({add, row(UndoAction::Save, 11, 3)}) << false;
        QTest::newRow("second save of the entry")
            << QList<UndoRow>({add, row(UndoAction::Save, 11, 10), row(UndoAction::Save, 12, 11)}) << false;
        QTest::newRow("save above a delete of the same record")
            << QList<UndoRow>({row(UndoAction::Delete, 10), row(UndoAction::Save, 11, 10)}) << false;
        QTest::newRow("a lone save") << QList<UndoRow>({row(UndoAction::Save, 11, 10)}) << false;
        QTest::newRow("the add itself") << QList<UndoRow>({add}) << false;
        QTest::newRow("empty") << QList<UndoRow>() << false;
    }
    void newestSavesPendingEntry()
    {
        QFETCH(QList<UndoRow>, rows);
        QFETCH(bool, savesPending);
        UndoHistory history;
        for (const UndoRow &r : rows)
            history.push(r);
        QCOMPARE(history.newestSavesPendingEntry(), savesPending);
    }
};

QTEST_GUILESS_MAIN(TestUndoHistory)
#include "tst_undohistory.moc"
