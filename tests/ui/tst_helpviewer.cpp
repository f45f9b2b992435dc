// Our help viewer over a real help document: contents, topics, links and the keyword search.
#include "TestSupport.h"

#include "ui/HelpViewer.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextBrowser>

namespace
{

// Text before the first h2 belongs to no topic, and each h2 id is the target its links name. The
// word "store" stands only in the keywords comment, so a search that finds it must have read the
// keywords.
const char *const kDocument = R"(<html><body>
<h1>Title page</h1><p>Not a topic.</p>
<h2 id="start">Getting started</h2>
<p>Create a collection file first. See <a href="#saving">Saving an entry</a>.</p>
<h2 id="saving">Saving an entry</h2>
<!-- keywords: store, Ctrl+S -->
<p>Press Save to keep the changes of the shown entry.</p>
<h2 id="reports">Printing reports</h2>
<p>Sixteen reports print the collection; a preview shows the pages first.</p>
</body></html>)";

// Looks for the viewer by object name among the top-level windows. A viewer that still exists but
// has been closed is not visible, so it counts as none and the result is null.
QDialog *viewer()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("helpViewer") && w->isVisible())
            return qobject_cast<QDialog *>(w);
    return nullptr;
}

QStringList shownTopics(QDialog *v)
{
    QStringList out;
    // Callers pass a viewer that is open; its topic list is found by object name, so renaming that
    // child breaks these tests.
    auto *list = v->findChild<QListWidget *>(QStringLiteral("helpTopics"));
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QString shownText(QDialog *v)
{
    return v->findChild<QTextBrowser *>(QStringLiteral("helpText"))->toPlainText();
}

} // namespace

class TestHelpViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::isolate();
        path_ = TestSupport::tempPath(QStringLiteral("TRV.HLP"));
        // The file object closes at the end of this slot, which puts the whole document on disk
        // before the first test opens it.
        QFile file(path_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kDocument);
    }
    void cleanup()
    {
        // Runs after each test, also a failed one, so that the next test does not meet a viewer
        // left on another topic.
        if (QDialog *v = viewer())
            v->close();
        QCoreApplication::processEvents();
    }

    void contentsListsTopicsInOrder()
    {
        showHelpViewer(path_, false);
        QDialog *v = viewer();
        QVERIFY(v);
        QCOMPARE(shownTopics(v),
                 (QStringList{QStringLiteral("Getting started"), QStringLiteral("Saving an entry"),
                              QStringLiteral("Printing reports")}));
        QVERIFY(shownText(v).contains(QStringLiteral("Create a collection file first")));
        QVERIFY(!shownText(v).contains(QStringLiteral("Not a topic")));
        // Choosing a topic shows its text only.
        auto *list = v->findChild<QListWidget *>(QStringLiteral("helpTopics"));
        // A list widget receives its mouse clicks in the viewport, and visualItemRect gives its
        // rectangle in the viewport's coordinates. Item 2 is the third topic, "Printing reports".
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(2)).center());
        QVERIFY(shownText(v).contains(QStringLiteral("Sixteen reports")));
        QVERIFY(!shownText(v).contains(QStringLiteral("Press Save")));
        // Asked again, the one viewer comes back at its contents.
        showHelpViewer(path_, false);
        // The same pointer shows that no second viewer was made. The viewer stood on "Printing
        // reports" before, so finding the first topic's text shows that it went back.
        QCOMPARE(viewer(), v);
        QVERIFY(shownText(v).contains(QStringLiteral("Create a collection file first")));
    }

    void linkOpensItsTopic()
    {
        showHelpViewer(path_, false);
        QDialog *v = viewer();
        auto *text = v->findChild<QTextBrowser *>(QStringLiteral("helpText"));
        // The size is set and the events are processed first, so that the cursor rectangle
        // measured below belongs to the layout that the click will meet.
        v->resize(800, 500);
        QCoreApplication::processEvents();
        // Only the first topic is shown here, so the match is the link in its text and not the
        // heading of the topic it leads to.
        const QTextCursor link = text->document()->find(QStringLiteral("Saving an entry"));
        QVERIFY(!link.isNull());
        QTextCursor middle = link;
        // Aims at the middle character of the link, well away from its edges: for a selection from
        // 40 to 55 the position is 47.
        middle.setPosition((link.selectionStart() + link.selectionEnd()) / 2);
        const QPoint at = text->cursorRect(middle).center();
        QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY(shownText(v).contains(QStringLiteral("Press Save")));
    }

    void searchFiltersTopics_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("topics");
        QTest::newRow("word of a text")
            << QStringLiteral("preview") << QStringList{QStringLiteral("Printing reports")};
        // The topic about saving never uses this word in its visible text.
        QTest::newRow("keyword only")
            << QStringLiteral("store") << QStringList{QStringLiteral("Saving an entry")};
        QTest::newRow("case ignored")
            << QStringLiteral("COLLECTION")
            << QStringList{QStringLiteral("Getting started"), QStringLiteral("Printing reports")};
        // Both words have to occur in one topic: "Getting started" has "collection" but not
        // "pages", so only the reports remain.
        QTest::newRow("every word") << QStringLiteral("collection pages")
                                    << QStringList{QStringLiteral("Printing reports")};
        QTest::newRow("nothing") << QStringLiteral("zebra") << QStringList{};
    }

    void searchFiltersTopics()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, topics);
        showHelpViewer(path_, true);
        QDialog *v = viewer();
        QVERIFY(v);
        auto *search = v->findChild<QLineEdit *>(QStringLiteral("helpSearch"));
        // Opening for a search puts the focus in the search field, perhaps only once events have
        // run, hence the retry. The cast gives both sides of the comparison the same pointer type.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(search));
        QTest::keyClicks(search, typed);
        QCOMPARE(shownTopics(v), topics);
        // A search with no match shows a sentence that quotes the typed text; otherwise the first
        // topic found is shown at once.
        if (topics.isEmpty())
            QCOMPARE(shownText(v), QStringLiteral("No topic contains \"%1\".").arg(typed));
        else
            QVERIFY(shownText(v).contains(
                topics.front() == QStringLiteral("Printing reports")  ? QStringLiteral("Sixteen")
                : topics.front() == QStringLiteral("Saving an entry") ? QStringLiteral("Press Save")
                                                                      : QStringLiteral("Create")));
        // An empty search brings back the full list of three topics.
        search->clear();
        QCOMPARE(shownTopics(v).size(), 3);
    }

    void missingDocumentSaysSo()
    {
        // Nothing writes this file. The viewer opens all the same, with no topics, and names the
        // file without its folder.
        showHelpViewer(TestSupport::tempPath(QStringLiteral("NONE.HLP")), false);
        QDialog *v = viewer();
        QVERIFY(v);
        QVERIFY(shownTopics(v).isEmpty());
        QCOMPARE(shownText(v), QStringLiteral("The help document NONE.HLP could not be found."));
    }

private:
    QString path_;
};

QTEST_MAIN(TestHelpViewer)
#include "tst_helpviewer.moc"
