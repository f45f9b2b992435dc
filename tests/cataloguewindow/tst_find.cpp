// The find command on a real catalogue window over a real collection file: what it lists,
// the find tab's text and life, the marks in the fields, and the states while it shows.
#include "TestSupport.h"

#include "cataloguewindow/CatalogueWindow.h"
#include "cataloguewindow/FindWindow.h"
#include "core/Dialogs.h"
#include "core/Errors.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Trovel.h"
#include "windows/DetailWindows.h"

#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using C = CatalogueWindow::Ctl;

namespace {

// One record for writeCollection to store. Members left unset stay empty, so an entry spells out
// just the words its tests look for, and a plain entry is a live one with a proper name key.
struct Entry {
    QString name, category, series, seriesNum, manuf, custom2, description, librarian;
    quint8 deleted = 0;
    bool blankNameKey = false; // an old record whose name key was never built
};

// The text a row normally shows: "Angel" in the series "Heirloom" gives "Angel (Heirloom)", and a
// blank series leaves the name alone. The expected rows in the tests are written in this form.
QString nameKeyOf(const QString &name, const QString &series)
{
    QString key = clipped(name);
    if (!isBlank(series))
        key += QStringLiteral(" (") + clipped(series) + QLatin1Char(')');
    return fitted(key, 80);
}

// The series comes first here. Without one the front part is empty but its separating blank stays,
// so "Zed" gives " (Zed)"; ordersResultsByDisplayKey relies on that leading blank.
QString seriesKeyOf(const QString &name, const QString &series)
{
    const QString front = isBlank(series) ? QString() : clipped(series);
    return fitted(front + QStringLiteral(" (") + clipped(name) + QLatin1Char(')'), 80);
}

// Writes a collection: the header record first (here with a word in it that find must
// never see), then the entries in the order given.
void writeCollection(const QString &path, const std::vector<Entry> &entries)
{
    KeyedFile &file = TROVEL::file();
    // The file object is shared with the window of the previous test, so it is closed before it is
    // given another name.
    file.close();
    file.setName(path);
    file.create();
    file.open(KeyedFile::ReadWrite | KeyedFile::DenyWrite);
    QCOMPARE(Errors::code(), 0);
    TL.clear();
    TL.CREATEDDATE = 82000;
    TL.CREATEDTIME = 100;
    TL.changedFromCreated();
    // No entry contains this word, so a find that lists something for it can only have read the
    // header record.
    TL.CUSTOM3 = QStringLiteral("headerword");
    file.add();
    for (const Entry &e : entries) {
        // TL is one shared record buffer. Without this clear, whatever the loop does not set would
        // carry over, and the header's CUSTOM3 word would end up in the entries too.
        TL.clear();
        TL.NAME = e.name;
        TL.CATEGORY = e.category;
        TL.SERIES = e.series;
        TL.SERIESNUM = e.seriesNum;
        TL.MANUF = e.manuf;
        TL.CUSTOM2 = e.custom2;
        TL.DESCRIPTION = e.description;
        TL.LIBRARIAN = e.librarian;
        TL.DELETED = e.deleted;
        // The day number matters to neverMatchesTheBytesOfANumber: its lowest byte, 0x51, is the
        // letter Q. With another day that test could pass without proving anything.
        TL.CREATEDDATE = 82001;
        TL.CREATEDTIME = 200;
        TL.changedFromCreated();
        // With blankNameKey the record is stored with an empty NAMEKEY but a complete SERIESKEY,
        // which is the key the list then has to show.
        TL.NAMEKEY = e.blankNameKey ? QString() : nameKeyOf(e.name, e.series);
        TL.SERIESKEY = seriesKeyOf(e.name, e.series);
        file.add();
        QCOMPARE(Errors::code(), 0);
    }
    // Closed again so that the window under test opens the collection itself, from the setting
    // that init writes.
    file.close();
}

// The tests count on which entries hold which words, so a word added here can change their
// results. "Sharedword" is in five entries, "gold" in any case in two (Angel and Mug), and the
// letter q in two (Candle's "quokka" and Ruler's alphabet).
std::vector<Entry> standardEntries()
{
    std::vector<Entry> e(13);
    e[0].name = QStringLiteral("Angel");
    e[0].series = QStringLiteral("Heirloom");
    e[0].category = QStringLiteral("Figurines");
    // Capital here, small in CUSTOM2 below: a find for "gold" that keeps case matches CUSTOM2
    // alone, one that ignores case matches both fields.
    e[0].manuf = QStringLiteral("Gold Crest");
    e[0].custom2 = QStringLiteral("gold leaf");
    e[0].description = QStringLiteral("Porcelain, from the fair.");
    e[1].name = QStringLiteral("Bell");
    e[1].category = QStringLiteral("Ornaments");
    e[1].description = QStringLiteral("Brass; the word zephyr is only here.");
    e[2].name = QStringLiteral("Candle");
    e[2].category = QStringLiteral("Ornaments");
    e[2].librarian = QStringLiteral("Notes about a quokka.");
    // The same name as the first entry, so the finds for "angel" that expect a single row also
    // show that the deleted record is passed over.
    e[3].name = QStringLiteral("Angel");
    e[3].manuf = QStringLiteral("phantom maker");
    e[3].deleted = 1; // an earlier version: never found
    e[4].name = QStringLiteral("Zed");
    e[4].manuf = QStringLiteral("Sharedword");
    e[4].blankNameKey = true;
    e[5].name = QStringLiteral("Apple");
    e[5].manuf = QStringLiteral("Sharedword");
    e[6].name = QStringLiteral("Dial");
    e[6].seriesNum = QStringLiteral("12");
    e[6].manuf = QStringLiteral("Acme");
    e[7].name = QStringLiteral("Mug");
    e[7].manuf = QStringLiteral("Maßgold");
    e[8].name = QStringLiteral("Ruler");
    e[8].description = QStringLiteral("Marked abcdefghijklmnopqrstuvwxyz along its edge.");
    // Keys alike in their first eight characters, and a second Apple, in file order.
    e[9].name = QStringLiteral("Lantern Zeta");
    e[9].manuf = QStringLiteral("Sharedword");
    // Belongs before "Lantern Zeta" although it comes later in the file. An order that compared no
    // more than the first eight characters, "Lantern ", would see two equal keys here.
    e[10].name = QStringLiteral("Lantern Alpha");
    e[10].manuf = QStringLiteral("Sharedword");
    e[11].name = QStringLiteral("Apple");
    e[11].custom2 = QStringLiteral("Sharedword");
    // Two characters in three bytes, then the padding to the series number's 15.
    e[12].name = QStringLiteral("Vase");
    e[12].seriesNum = QStringLiteral("n\u00e9");
    e[12].manuf = QStringLiteral("Acme");
    return e;
}

// Answers the find window as a user would: the text typed, the box ticked or not, then
// the button pressed (OK, Cancel, or 0 for the close box).
void answerFind(const QString &text, bool ignoreCase, int button = FindWindow::Ctl::OK,
                QString *shownBefore = nullptr, bool *tickedBefore = nullptr)
{
    // Must be called before the dispatch that opens the find window, because that dispatch returns
    // only when the window has closed. The timer fires inside the window's own event loop and
    // answers from there.
    auto *poll = new QTimer;
    poll->setInterval(5);
    // Text and choices are captured by value, as this function has returned long before the timer
    // fires. The two pointers are copied as pointers, so what they point to must live until the
    // dispatch is over.
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        FindWindow *w = innermostRunning<FindWindow>();
        // The window may not be there yet, or be built but not yet running. The timer then simply
        // tries again 5 ms later.
        if (!w || !w->isRunning())
            return;
        // Stopped before any input is sent, so that no later timeout answers the same window, or
        // the next one, a second time. The deletion is deferred because this code runs in the
        // timer's own signal.
        poll->stop();
        poll->deleteLater();
        auto *edit = qobject_cast<QLineEdit *>(w->widget(FindWindow::Ctl::FINDSTRING));
        QVERIFY(edit);
        // What the window opened with is read before the steps below change it. Callers that don't
        // need it leave the pointers null.
        if (shownBefore)
            *shownBefore = edit->text();
        if (tickedBefore)
            *tickedBefore = w->isChecked(FindWindow::Ctl::IGNORECASE);
        // Clears the remembered text explicitly, so the result does not depend on what the window
        // had selected. An empty text leaves the field empty.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(edit, text);
        else
            edit->insert(text); // as pasted: key events carry ASCII only

        // Space flips the box, and the window opens with the choice of the last find, so the key
        // is sent only when the box differs from what the caller wants.
        if (w->isChecked(FindWindow::Ctl::IGNORECASE) != ignoreCase) {
            QWidget *box = w->widget(FindWindow::Ctl::IGNORECASE);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        }
        // Zero closes the frame as the close box does. Any other value is taken as the number of
        // the control to click.
        if (button == 0)
            w->frame()->close();
        else
            QTest::mouseClick(w->widget(button), Qt::LeftButton);
    });
    poll->start();
    // Should the window never close, close it so the test fails instead of hanging.
    QTimer::singleShot(15000, qApp, [] {
        // Looks the window up afresh instead of keeping a pointer, since the window this was meant
        // for has normally closed and been destroyed long before the time is up.
        if (FindWindow *w = innermostRunning<FindWindow>())
            w->postClose();
    });
}

// Rows count from 1. The padding at the end of each is cut off, while a leading blank stays, so a
// row such as " (Zed)" can be compared as it is.
QStringList listRows(const CatalogueWindow &w)
{
    QStringList rows;
    for (int r = 1; r <= w.rowCount(); ++r)
        rows << clipped(w.rowText(r));
    return rows;
}

// The marks are text selections in the fields. A control that is not a line edit gives an empty
// string, the same as a field without a mark.
QString selectedIn(CatalogueWindow &w, int control)
{
    auto *edit = qobject_cast<QLineEdit *>(w.widget(control));
    return edit ? edit->selectedText() : QString();
}

// The control that has the focus in the catalogue window, or gets it when the window is
// active again (the find window has just closed over it).
int focusIn(CatalogueWindow &w)
{
    // Asks the frame for its own focus widget, not the application for the active one: Qt keeps
    // the former even while another window is active.
    QWidget *focus = w.frame()->focusWidget();
    // Walks the control numbers from the name to Custom3, passing over numbers that have no
    // control. A field numbered outside this range, or no focus at all, gives 0.
    for (int number = C::TL_NAME; number <= C::TL_CUSTOM3; ++number)
        if (w.exists(number) && w.widget(number) == focus)
            return number;
    return 0;
}

// The fields that must stay unmarked and unfocused when a text occurs in the notes alone. TL_NAME
// is not among them: the name is checked separately and is never marked.
const int markedFields[] = {C::TL_SERIES, C::TL_MANUF, C::TL_ARTIST, C::TL_YEAR,
                            C::TL_PURDATE, C::TL_VALUE, C::TL_LOCATION, C::TL_PURFROM,
                            C::TL_PURPRICE, C::TL_SERIESNUM, C::TL_CONDITION,
                            C::TL_CUSTOM3, C::TL_CUSTOM1, C::TL_CUSTOM2};

} // namespace

// A typical test schedules the user's answer with answerFind, dispatches the find command, which
// runs the window to its end, and then compares the list, the find tab and the recorded messages.
// init and cleanup give every test, and every data row, a collection and a window of its own.
class TestFind : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::isolate();
        setSplashEnabled(false);
    }

    // Qt Test runs this before each test function and again for each of its data rows, so changes
    // a test makes to the file do not reach the next one.
    void init()
    {
        dialogs_ = &TestSupport::scriptDialogs();
        path_ = TestSupport::tempPath(QStringLiteral("find.TRV"));
        writeCollection(path_, standardEntries());
        // Has to be stored before startUp, which is expected to have this collection open when it
        // returns.
        Settings::put(QStringLiteral("CurrentFile"), QStringLiteral("TrovelFile"), path_,
                      QStringLiteral("Trovel.INI"));
        window_ = std::make_unique<CatalogueWindow>();
        window_->open();
        window_->startUp();
        QVERIFY(window_->catalogue().fileIsOpen());
        QCOMPARE(window_->catalogue().CURRENTTEXT, QStringLiteral("ALL"));
    }

    void cleanup()
    {
        // The window goes before the file is closed, because it works on the same shared file
        // object.
        window_.reset();
        TROVEL::file().close();
    }

    void findsWithOrWithoutCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("remembered");
        QTest::newRow("angel, case ignored") << QStringLiteral("angel") << true
                                             << QStringList{QStringLiteral("Angel (Heirloom)")}
                                             << QStringLiteral("angel");
        QTest::newRow("angel, case kept") << QStringLiteral("angel") << false << QStringList()
                                          << QStringLiteral("angel");
        QTest::newRow("Angel, case kept") << QStringLiteral("Angel") << false
                                          << QStringList{QStringLiteral("Angel (Heirloom)")}
                                          << QStringLiteral("Angel");
        // Ignoring case ignores accents too; keeping it keeps them.
        QTest::newRow("ANGÉL, case ignored")
            << QStringLiteral("ANG\u00c9L") << true
            << QStringList{QStringLiteral("Angel (Heirloom)")} << QStringLiteral("ANG\u00c9L");
        QTest::newRow("angél, case kept") << QStringLiteral("ang\u00e9l") << false << QStringList()
                                          << QStringLiteral("ang\u00e9l");
    }

    void findsWithOrWithoutCase()
    {
        QFETCH(QString, text);
        QFETCH(bool, ignoreCase);
        QFETCH(QStringList, rows);
        QFETCH(QString, remembered);
        CatalogueWindow &w = *window_;
        answerFind(text, ignoreCase);
        // Returns only after the find window has been answered and the search is done, so the
        // results can be compared directly below.
        w.dispatch(Event::Accepted, C::FIND);
        if (rows.isEmpty()) {
            // A find without a match shows one message and leaves no trace: no find tab, and the
            // ALL tab still showing.
            QCOMPARE(int(dialogs_->messages.size()), 1);
            const MessageBox &box = dialogs_->messages.front().box;
            QCOMPARE(box.title, QStringLiteral("Find Matching Keepsel Entries"));
            QCOMPARE(box.text, QStringLiteral("No Matching Keepsels Were Found"));
            QCOMPARE(box.icon, MessageIcon::None);
            QCOMPARE(box.buttons, int(Button::OK));
            QCOMPARE(w.catalogue().PENDINGFIND, qint16(0));
            QCOMPARE(w.catalogue().CURRENTTEXT, QStringLiteral("ALL"));
        } else {
            QVERIFY(dialogs_->messages.empty());
            // Category tabs are numbered from 33, and the find tab follows the last of them. With
            // the two categories here, Figurines on 33 and Ornaments on 34, it is 2 + 33 = 35.
            QCOMPARE(w.catalogue().PENDINGFIND, qint16(w.catalogue().categoryCount() + 33));
            QCOMPARE(w.catalogue().CURRENTTAB, w.catalogue().PENDINGFIND);
            QCOMPARE(w.catalogue().tabText(w.catalogue().PENDINGFIND), QStringLiteral("Has \"") + text + QLatin1Char('"'));
            QCOMPARE(w.catalogue().CURRENTTEXT, w.catalogue().tabText(w.catalogue().PENDINGFIND));
            QCOMPARE(listRows(w), rows);
            QCOMPARE(w.listRow(), 1);
            QCOMPARE(TL.NAME, QStringLiteral("Angel"));
        }
        // Checked after both branches: the text is remembered even when nothing was found.
        QCOMPARE(w.catalogue().FINDSTRING, remembered);

        // The next find opens with the remembered text as it was typed and the choice.
        QString shown;
        bool ticked = false;
        // Opens the window once more, through the other find control, just to read its state. The
        // values are taken before the text is cleared and the box unticked, and Cancel then ends
        // it without a search.
        answerFind(QString(), false, FindWindow::Ctl::CANCEL, &shown, &ticked);
        w.dispatch(Event::Accepted, C::TRVFIND);
        QCOMPARE(shown, remembered);
        QCOMPARE(ticked, ignoreCase);
    }

    // The find window opens with the last text selected, so that what is typed replaces
    // it, and is wide enough for its whole title.
    void typingReplacesTheRememberedText()
    {
        CatalogueWindow &w = *window_;
        answerFind(QStringLiteral("angel"), true);
        w.dispatch(Event::Accepted, C::FIND);
        QCOMPARE(w.catalogue().FINDSTRING, QStringLiteral("angel"));

        QString selected;
        int frameWidth = 0, titleWidth = 0;
        // answerFind cannot be used here: it selects and deletes the text itself, which would hide
        // whether the window had done the selecting.
        auto *poll = new QTimer;
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            FindWindow *f = innermostRunning<FindWindow>();
            if (!f || !f->isRunning())
                return;
            poll->stop();
            poll->deleteLater();
            auto *edit = qobject_cast<QLineEdit *>(f->widget(FindWindow::Ctl::FINDSTRING));
            selected = edit->selectedText();
            frameWidth = f->frame()->width();
            QFont bold = QApplication::font();
            bold.setBold(true);
            titleWidth = QFontMetrics(bold).horizontalAdvance(f->frame()->windowTitle());
            // Typed without clearing the field first. If the old text were not selected, the two
            // would be joined and FINDSTRING would not come out as "Bell".
            QTest::keyClicks(edit, QStringLiteral("Bell"));
            QTest::mouseClick(f->widget(FindWindow::Ctl::OK), Qt::LeftButton);
        });
        poll->start();
        w.dispatch(Event::Accepted, C::FIND);
        QCOMPARE(selected, QStringLiteral("angel"));
        QCOMPARE(w.catalogue().FINDSTRING, QStringLiteral("Bell"));
        QVERIFY2(frameWidth > titleWidth, qPrintable(QStringLiteral("%1 %2").arg(frameWidth).arg(titleWidth)));
    }

    void findsWhatOnlyTheNotesHold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("row");
        QTest::newRow("description") << QStringLiteral("zephyr") << QStringLiteral("Bell");
        QTest::newRow("librarian notes") << QStringLiteral("quokka") << QStringLiteral("Candle");
    }

    void findsWhatOnlyTheNotesHold()
    {
        QFETCH(QString, text);
        QFETCH(QString, row);
        CatalogueWindow &w = *window_;
        answerFind(text, false);
        w.dispatch(Event::Accepted, C::FIND);
        QCOMPARE(listRows(w), QStringList{row});
        // Nothing on the panel holds the text, so no field is marked.
        for (int control : markedFields)
            QVERIFY2(selectedIn(w, control).isEmpty(), qPrintable(QString::number(control)));
        // The focus follows the marks, so a find that marks nothing must not leave it in one of
        // these fields either.
        for (int control : markedFields)
            QVERIFY(focusIn(w) != control);
    }

    void findsAcrossTheEndOfAField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QString>("found"); // the one row listed, or empty for none
        const auto blanks = [](int n) { return QString(n, QLatin1Char(' ')); };
        // "12" in the 15-character series number, its 13 padding blanks, then "Acme".
        QTest::newRow("through all the padding") << QStringLiteral("2") + blanks(13) + QStringLiteral("Ac") << false << QStringLiteral("Dial");
        // The blanks must match exactly: with 12 or 14 of them instead of 13 the entry is not
        // found, although the words on both sides are right.
        QTest::newRow("one blank short") << QStringLiteral("2") + blanks(12) + QStringLiteral("Ac") << false << QString();
        QTest::newRow("one blank too many") << QStringLiteral("2") + blanks(14) + QStringLiteral("Ac") << false << QString();
        // The padding counts characters, not bytes.
        QTest::newRow("after a letter of two bytes") << QStringLiteral("\u00e9") + blanks(13) + QStringLiteral("Ac") << false << QStringLiteral("Vase");
        QTest::newRow("after it, case ignored") << QStringLiteral("\u00e9") + blanks(13) + QStringLiteral("ac") << true << QStringLiteral("Vase");
        // "né" is two characters but three bytes in UTF-8. Padded by characters it is followed by
        // 15 - 2 = 13 blanks; padded by bytes it would be 15 - 3 = 12, and this row would wrongly
        // find Vase.
        QTest::newRow("after it, one blank short") << QStringLiteral("\u00e9") + blanks(12) + QStringLiteral("Ac") << false << QString();
    }

    void findsAcrossTheEndOfAField()
    {
        QFETCH(QString, text);
        QFETCH(bool, ignoreCase);
        QFETCH(QString, found);
        CatalogueWindow &w = *window_;
        answerFind(text, ignoreCase);
        w.dispatch(Event::Accepted, C::FIND);
        if (!found.isEmpty())
            QCOMPARE(listRows(w), QStringList{found});
        else
            QCOMPARE(int(dialogs_->messages.size()), 1);
    }

    void neverFindsTheHeaderOrDeletedRecords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("header record") << QStringLiteral("headerword");
        QTest::newRow("record marked deleted") << QStringLiteral("phantom");
    }

    void neverFindsTheHeaderOrDeletedRecords()
    {
        QFETCH(QString, text);
        // Case is ignored to make the search as wide as it gets, so a miss is due to the kind of
        // record and not to a capital letter.
        answerFind(text, true);
        window_->dispatch(Event::Accepted, C::FIND);
        QCOMPARE(int(dialogs_->messages.size()), 1);
        QCOMPARE(window_->catalogue().PENDINGFIND, qint16(0));
    }

    // Every entry's created stamp holds the byte of "Q" (day 82001 is 0x14051): a number
    // is no text, so only the entries with a q in their notes are found.
    void neverMatchesTheBytesOfANumber()
    {
        // Ignoring case is essential: the byte in the stamp is a capital Q, which a small q would
        // not match otherwise.
        answerFind(QStringLiteral("q"), true);
        window_->dispatch(Event::Accepted, C::FIND);
        QVERIFY(dialogs_->messages.empty());
        // The parentheses around the list are needed because the macro would otherwise split it at
        // its comma.
        QCOMPARE(listRows(*window_), (QStringList{QStringLiteral("Candle"), QStringLiteral("Ruler")}));
    }

    // In the file the five entries stand as Zed, Apple, Lantern Zeta, Lantern Alpha, Apple, so the
    // expected order cannot come about by listing them as they were read.
    void ordersResultsByDisplayKey()
    {
        CatalogueWindow &w = *window_;
        answerFind(QStringLiteral("Sharedword"), false);
        w.dispatch(Event::Accepted, C::FIND);
        // The entry without a name key shows its series key, whose leading blank sorts
        // first; equal keys keep their order in the file.
        QCOMPARE(listRows(w), (QStringList{QStringLiteral(" (Zed)"), QStringLiteral("Apple"),
                                           QStringLiteral("Apple"), QStringLiteral("Lantern Alpha"),
                                           QStringLiteral("Lantern Zeta")}));
        // The queue counts from 1. A row shown by its series key has key type 2 and carries the
        // name as well; a row shown by its name key has type 1 and leaves NAME empty.
        QCOMPARE(w.catalogue().lists().TABQUEUE().at(1).KEYTYPE, quint8(2));
        QCOMPARE(clipped(w.catalogue().lists().TABQUEUE().at(1).NAME), QStringLiteral("Zed"));
        QCOMPARE(w.catalogue().lists().TABQUEUE().at(2).KEYTYPE, quint8(1));
        QVERIFY(w.catalogue().lists().TABQUEUE().at(2).NAME.isEmpty());
        // Both rows read "Apple", so only their record positions can tell that the earlier one in
        // the file comes first.
        QVERIFY(w.catalogue().lists().TABQUEUE().at(2).POINTER < w.catalogue().lists().TABQUEUE().at(3).POINTER);
    }

    void tabTextIsCutAt24_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("tab");
        // The opening Has " takes 5 characters. With 18 letters and the closing quote that makes
        // 24, which just fits; at 19 the quote is lost, and at 20 the last letter as well, so both
        // give the same tab.
        QTest::newRow("18") << 18 << QStringLiteral("Has \"abcdefghijklmnopqr\"");
        QTest::newRow("19") << 19 << QStringLiteral("Has \"abcdefghijklmnopqrs");
        QTest::newRow("20") << 20 << QStringLiteral("Has \"abcdefghijklmnopqrs");
    }

    void tabTextIsCutAt24()
    {
        QFETCH(int, length);
        QFETCH(QString, tab);
        CatalogueWindow &w = *window_;
        // Ruler's description holds the whole alphabet, so any length finds that one entry. The
        // cut concerns the tab alone: FINDSTRING is compared with the full text below.
        const QString text = QStringLiteral("abcdefghijklmnopqrstuvwxyz").left(length);
        answerFind(text, false);
        w.dispatch(Event::Accepted, C::FIND);
        QCOMPARE(listRows(w), QStringList{QStringLiteral("Ruler")});
        QCOMPARE(w.catalogue().tabText(w.catalogue().PENDINGFIND), tab);
        QCOMPARE(w.catalogue().CURRENTTEXT, tab);
        QCOMPARE(w.catalogue().FINDSTRING, text);
    }

    void secondFindReusesTheTab()
    {
        CatalogueWindow &w = *window_;
        answerFind(QStringLiteral("Sharedword"), false);
        w.dispatch(Event::Accepted, C::FIND);
        const qint16 tab = w.catalogue().PENDINGFIND;
        const int tabs = w.sheetValue(C::SHEET);
        QCOMPARE(listRows(w).size(), 5);

        answerFind(QStringLiteral("zephyr"), false);
        w.dispatch(Event::Accepted, C::FIND);
        QCOMPARE(w.catalogue().PENDINGFIND, tab);
        QCOMPARE(w.sheetValue(C::SHEET), tabs); // still the last tab: no second find tab
        QCOMPARE(w.catalogue().tabText(tab), QStringLiteral("Has \"zephyr\""));
        QCOMPARE(listRows(w), QStringList{QStringLiteral("Bell")});
        QCOMPARE(TL.NAME, QStringLiteral("Bell"));
    }

    void failedFindRemovesTheTab()
    {
        CatalogueWindow &w = *window_;
        // Something to undo, so that leaving the find tab has Undo to give back.
        w.selectRow(CatalogueWindow::Ctl::TRVLIST, 1);
        w.dispatch(Event::NewSelection, C::TRVLIST);
        // The deletion fills the undo history. Undo is then on, goes off while the find tab shows,
        // and must come back once that tab is gone.
        w.dispatch(Event::Accepted, C::DELETE);
        QVERIFY(!w.catalogue().undoHistory().isEmpty());
        QVERIFY(w.isEnabled(C::UNDO));

        answerFind(QStringLiteral("Sharedword"), false);
        w.dispatch(Event::Accepted, C::FIND);
        const qint16 tab = w.catalogue().PENDINGFIND;
        QVERIFY(tab != 0);
        QVERIFY(!w.isEnabled(C::UNDO));

        // Unlike in failedFindChangesNothing, a find tab from an earlier search exists here, and
        // the failed search has to take it away.
        answerFind(QStringLiteral("nowhere at all"), false);
        w.dispatch(Event::Accepted, C::FIND);
        QCOMPARE(int(dialogs_->messages.size()), 1);
        QCOMPARE(w.catalogue().PENDINGFIND, qint16(0));
        QVERIFY(!w.catalogue().tabExists(tab));
        // The tab then selected is shown: the last category tab.
        const int last = 32 + w.catalogue().categoryCount();
        // The change to the remaining tab may arrive through the event queue after the dispatch
        // has returned, so this keeps processing events until the value matches or the time runs
        // out.
        QTRY_COMPARE(w.catalogue().CURRENTTAB, qint16(last));
        QCOMPARE(w.catalogue().CURRENTTEXT, w.catalogue().tabText(last));
        // Compares addresses, not contents: the list in use has to be the tab's own queue itself.
        QVERIFY(&w.catalogue().lists().ACTQUEUE() == &w.catalogue().lists().TABQUEUE());
        QVERIFY(w.rowCount() > 0);
        QVERIFY(w.isEnabled(C::UNDO));
        QVERIFY(w.isEnabled(C::TRVUNDO));
    }

    void failedFindChangesNothing()
    {
        CatalogueWindow &w = *window_;
        // On a category tab, with an edit not yet saved.
        w.selectTab(33);
        // The test sends the selection event itself after selectTab, as it does after selectRow,
        // and the window then loads the tab.
        w.dispatch(Event::NewSelection, C::SHEET);
        QCOMPARE(w.catalogue().CURRENTTEXT, QStringLiteral("Figurines"));
        const QStringList before = listRows(w);
        const qint64 shown = w.catalogue().shownEntry().CURRENTPOINTER();
        // Written straight into the record buffer as an unsaved edit. If the failed find read the
        // entry again, this text would be gone.
        TL.ARTIST = QStringLiteral("typed, not saved");

        answerFind(QStringLiteral("nowhere at all"), false);
        w.dispatch(Event::Accepted, C::FIND);
        QCOMPARE(int(dialogs_->messages.size()), 1);
        // Lets anything the find may have queued run first, so that a late change of tab would
        // show in the comparisons below.
        QCoreApplication::processEvents();
        QCOMPARE(w.catalogue().CURRENTTEXT, QStringLiteral("Figurines"));
        QCOMPARE(listRows(w), before);
        QCOMPARE(w.catalogue().shownEntry().CURRENTPOINTER(), shown);
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));
        QCOMPARE(TL.ARTIST, QStringLiteral("typed, not saved"));
        QVERIFY(w.catalogue().tabExists(33));
    }

    void cancelEndsTheFind_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("Cancel") << int(FindWindow::Ctl::CANCEL);
        QTest::newRow("close box") << 0;
    }

    void cancelEndsTheFind()
    {
        QFETCH(int, button);
        CatalogueWindow &w = *window_;
        answerFind(QStringLiteral("Sharedword"), false);
        w.dispatch(Event::Accepted, C::FIND);
        const qint16 tab = w.catalogue().PENDINGFIND;
        const QStringList rows = listRows(w);

        // Another text and the opposite choice are entered before the window is left, so the
        // checks below can tell that neither was taken over.
        answerFind(QStringLiteral("zephyr"), true, button);
        w.dispatch(Event::Accepted, C::FIND);
        // Cancelling forgets the remembered text, even that of the earlier successful find, whose
        // tab and rows nevertheless stay.
        QVERIFY(w.catalogue().FINDSTRING.isEmpty());
        QCOMPARE(w.catalogue().IGNORECASE, quint8(0)); // the choice stays as it was
        QCOMPARE(w.catalogue().PENDINGFIND, tab);
        QCOMPARE(w.catalogue().CURRENTTAB, tab);
        QCOMPARE(listRows(w), rows);
        QVERIFY(dialogs_->messages.empty());

        // Starts with a text so that the final check fails if the find window never opened to be
        // read.
        QString shown = QStringLiteral("not read");
        answerFind(QString(), false, FindWindow::Ctl::CANCEL, &shown);
        w.dispatch(Event::Accepted, C::FIND);
        QVERIFY(shown.isEmpty());
    }

    void marksMatchesAndLeavesTheFocusOnTheLast_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QString>("selected");
        // Manufacturer "Gold Crest" comes before Custom1 "gold leaf" in the marking order.
        QTest::newRow("case kept") << QStringLiteral("gold") << false << int(C::TL_CUSTOM2) << QStringLiteral("gold");
        // Both "Gold Crest" and "gold leaf" match now. CUSTOM2 is marked later than MANUF, so the
        // focus still ends there.
        QTest::newRow("case ignored") << QStringLiteral("gold") << true << int(C::TL_CUSTOM2) << QStringLiteral("gold");
        // The selection is the field's own text, "gold", not the "GÖLD" that was typed.
        QTest::newRow("accents ignored")
            << QStringLiteral("G\u00d6LD") << true << int(C::TL_CUSTOM2) << QStringLiteral("gold");
        QTest::newRow("only the manufacturer") << QStringLiteral("Crest") << false << int(C::TL_MANUF) << QStringLiteral("Crest");
        // The row reads "Angel (Heirloom)", yet the mark belongs in the series field; the name
        // field must stay without one.
        QTest::newRow("series, never the name") << QStringLiteral("Heirloom") << false << int(C::TL_SERIES) << QStringLiteral("Heirloom");
    }

    void marksMatchesAndLeavesTheFocusOnTheLast()
    {
        QFETCH(QString, text);
        QFETCH(bool, ignoreCase);
        QFETCH(int, focus);
        QFETCH(QString, selected);
        CatalogueWindow &w = *window_;
        answerFind(text, ignoreCase);
        w.dispatch(Event::Accepted, C::FIND);
        QCOMPARE(TL.NAME, QStringLiteral("Angel"));
        QCOMPARE(focusIn(w), focus);
        QCOMPARE(selectedIn(w, focus), selected);
        QVERIFY(selectedIn(w, C::TL_NAME).isEmpty());
    }

    void marksTheRightCharactersWhenCapitalsAreLonger()
    {
        // The capital of the sharp s is two letters: the mark must still fall on "gold".
        CatalogueWindow &w = *window_;
        answerFind(QStringLiteral("gold"), true);
        w.dispatch(Event::Accepted, C::FIND);
        QStringList rows = listRows(w);
        // indexOf counts from 0 and the list from 1. A missing row gives -1 + 1 = 0, which the
        // next check catches.
        const int mug = int(rows.indexOf(QStringLiteral("Mug"))) + 1;
        QVERIFY(mug > 0);
        w.selectRow(CatalogueWindow::Ctl::TRVLIST, mug);
        w.dispatch(Event::NewSelection, C::TRVLIST);
        QCOMPARE(TL.NAME, QStringLiteral("Mug"));
        QCOMPARE(focusIn(w), int(C::TL_MANUF));
        // In "Maßgold" the word starts at position 3, in the capitals "MASSGOLD" at 4. A mark
        // placed by the position in the capitals would begin one letter too late.
        QCOMPARE(selectedIn(w, C::TL_MANUF), QStringLiteral("gold"));
    }

    void whileTheFindTabShows()
    {
        CatalogueWindow &w = *window_;
        // Something to undo first: a save of Bell.
        w.selectRow(CatalogueWindow::Ctl::TRVLIST, int(listRows(w).indexOf(QStringLiteral("Bell"))) + 1);
        w.dispatch(Event::NewSelection, C::TRVLIST);
        QCOMPARE(TL.NAME, QStringLiteral("Bell"));
        w.dispatch(Event::Accepted, C::SAVE);
        QVERIFY(!w.catalogue().undoHistory().isEmpty());
        // Counted after the save of Bell, so that what the save itself did to the file is not part
        // of the comparison below.
        const qint64 records = TROVEL::file().records();

        answerFind(QStringLiteral("Sharedword"), false);
        w.dispatch(Event::Accepted, C::FIND);
        QVERIFY(!w.isEnabled(C::SAVE));
        QVERIFY(!w.isEnabled(C::TRVSAVE));
        QVERIFY(!w.isEnabled(C::UNDO));
        QVERIFY(!w.isEnabled(C::TRVUNDO));

        // Entering a field keeps Save off and changes nothing, so moving on saves nothing.
        w.dispatch(Event::Selected, C::TL_MANUF);
        QVERIFY(!w.isEnabled(C::SAVE));
        QCOMPARE(w.catalogue().shownEntry().RECORDCHANGED(), quint8(0));
        w.selectRow(CatalogueWindow::Ctl::TRVLIST, 2);
        w.dispatch(Event::NewSelection, C::TRVLIST);
        QCOMPARE(TL.NAME, QStringLiteral("Apple"));
        // The same number of records as before: moving from one found entry to the next has
        // written nothing.
        QCOMPARE(TROVEL::file().records(), records);
        QVERIFY(!w.isEnabled(C::UNDO));

        // Another tab ends the find tab and gives Undo back.
        const qint16 tab = w.catalogue().PENDINGFIND;
        w.selectTab(C::ALL);
        w.dispatch(Event::NewSelection, C::SHEET);
        // Leaving the find tab sets PENDINGFIND back to 0, which is why its number was kept
        // beforehand to ask whether the tab still exists.
        QCOMPARE(w.catalogue().PENDINGFIND, qint16(0));
        QVERIFY(!w.catalogue().tabExists(tab));
        QCOMPARE(w.catalogue().CURRENTTEXT, QStringLiteral("ALL"));
        QVERIFY(w.isEnabled(C::UNDO));
    }

    void findEndsAPendingEntry()
    {
        CatalogueWindow &w = *window_;
        const qint64 records = TROVEL::file().records();
        // New puts a record into the file at once and notes it in PENDINGADD. The find has to take
        // that record out again, or an empty entry would remain in the collection.
        w.dispatch(Event::Accepted, C::NEW);
        QVERIFY(w.catalogue().shownEntry().PENDINGADD() != 0);
        QCOMPARE(TROVEL::file().records(), records + 1);

        answerFind(QStringLiteral("Sharedword"), false);
        w.dispatch(Event::Accepted, C::FIND);
        QCOMPARE(w.catalogue().shownEntry().PENDINGADD(), qint64(0));
        QCOMPARE(TROVEL::file().records(), records);
        QVERIFY(w.isEnabled(C::NEW));
        QVERIFY(w.isEnabled(C::DUPLICATE));
        QCOMPARE(listRows(w).size(), 5);
        QCoreApplication::processEvents();
        QVERIFY(w.catalogue().PENDINGFIND != 0); // nothing queued takes the window off the find tab
        QCOMPARE(w.catalogue().CURRENTTAB, w.catalogue().PENDINGFIND);
    }

private:
    // Not owned. init sets it anew for each test, and the tests count its messages from zero.
    ScriptedDialogs *dialogs_ = nullptr;
    QString path_;
    std::unique_ptr<CatalogueWindow> window_;
};

// Provides main with a QApplication, which widgets need. As the class with Q_OBJECT is declared in
// this .cpp file, the moc output is included after it.
QTEST_MAIN(TestFind)
#include "tst_find.moc"
