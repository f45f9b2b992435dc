// The description, librarian, splash and about windows, driven as a user drives them
// while their own loops run.
#include "TestSupport.h"

#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/Picture.h"
#include "core/Trovel.h"
#include "ui/QtDialogs.h"
#include "windows/DetailWindows.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs `act` on the window of type W as soon as its loop runs. Should the window still be
// open a while later, it is closed and the test fails, so a fault cannot hang the run.
template <typename W>
void whenRunning(std::function<void(W &)> act)
{
    // Made on the heap because this function returns before the test opens its window: the timer
    // has to be ticking already when the window's blocking call starts its loop.
    auto *poll = new QTimer;
    poll->setInterval(5);
    // The act is copied into the slot, but what it captured by reference still belongs to the
    // test. Those locals stay alive because the test is waiting inside the window call while the
    // act runs.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        W *window = innermostRunning<W>();
        // A tick that finds no such window, or one whose loop has not started, does nothing; the
        // next tick looks again 5 ms later.
        if (!window || !window->isRunning())
            return;
        // Stopped before the act runs: the act may turn the event loop itself (qWait,
        // QTRY_VERIFY), and another tick there would start it a second time. Deletion is deferred
        // because this code runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        // Focus moves between fields only in the active window, as they do for a user.
        if (!QTest::qWaitForWindowActive(window->frame()))
            qWarning("the window did not become active");
        act(*window);
        // A failed QVERIFY or QCOMPARE returns from the act alone and so skips the click that
        // would have ended the window.
        if (QTest::currentTestFailed())
            window->postClose(); // a failed check must not leave the window waiting
    });
    poll->start();
}

// Closes the window of type W should it still be open after `ms`, so that a fault cannot
// hang the run; ends with the test that made it.
template <typename W>
class HangGuard {
public:
    // Create it as a local just before the blocking window call. The timer then fires in that
    // window's loop, and leaving the test by any return, a failed check included, destroys the
    // guard and stops it.
    explicit HangGuard(int ms = 15000)
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [] {
            // The window is looked up when the time is up, not when the guard is made: it does not
            // exist yet at that point, and finding none later means there is nothing to close.
            if (W *window = innermostRunning<W>()) {
                // The function qFail records the failure and carries on, where the QFAIL macro
                // would return before the window was told to close.
                QTest::qFail("the window was still open", __FILE__, __LINE__);
                window->postClose();
            }
        });
        timer_.start(ms);
    }

private:
    QTimer timer_;
};

// Takes either kind of multi-line editor. Any other widget, or null, gives an empty string, so a
// missing box shows up as a failed comparison and not as a crash.
QString textBoxText(QWidget *box)
{
    // QPlainTextEdit does not derive from QTextEdit, so each needs its own cast.
    if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(box))
        return rich->toPlainText();
    return QString();
}

// Typed and pasted text goes in at the cursor; without this step it could land in front of the
// text already there, and the checks expect it at the end.
void moveCursorToEnd(QWidget *box)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        plain->moveCursor(QTextCursor::End);
    else if (auto *rich = qobject_cast<QTextEdit *>(box))
        rich->moveCursor(QTextCursor::End);
}

// The single-line counterpart of textBoxText, for fields and labels; other widgets and null give
// an empty string here too.
QString shownText(QWidget *w)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    return QString();
}

} // namespace

// The window functions block until their window ends, so a test first sets the globals the window
// reads, then arms whenRunning with the user's actions, then starts a HangGuard, and last makes
// the call. What follows the call checks what the window left in TL, GLOBALREQUEST and
// GLOBALRESPONSE.
class TestDetailWindows : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test; the fixed clock then holds for every test in this program.
    void initTestCase()
    {
        TestSupport::isolate();
        // A fixed today, so that a two-digit year falls in a known window.
        Clock::setFixed(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
    }

    // Qt Test runs this before each test function and before each data row, so neither text in TL
    // nor recorded sounds carry over from one row to the next.
    void init()
    {
        // The dialog service owns the object; the pointer is good only until other dialogs are
        // installed.
        dialogs_ = &TestSupport::scriptDialogs();
        TL.clear();
    }

    // ---- description ----

    void descriptionShowsKeyAndEditsTheBuffer()
    {
        TL.DESCRIPTION = QStringLiteral("Bought at the fair.");
        whenRunning<DescriptionWindow>([](DescriptionWindow &w) {
            QCOMPARE(w.frame()->windowTitle(), QStringLiteral("Trovella Review Page"));
            QCOMPARE(shownText(w.widget(DescriptionWindow::Ctl::ACT_SORTKEY)),
                     QStringLiteral("Angel (Heirloom)"));
            QWidget *box = w.widget(DescriptionWindow::Ctl::TL_DESCRIPTION);
            QCOMPARE(textBoxText(box), QStringLiteral("Bought at the fair."));
            box->setFocus();
            moveCursorToEnd(box);
            QTest::keyClicks(box, QStringLiteral(" Mint."));
            QTest::mouseClick(w.widget(DescriptionWindow::Ctl::OK), Qt::LeftButton);
        });
        HangGuard<DescriptionWindow> guard;
        // Returns once the click on OK has ended the window, so the lines below see the finished
        // buffer.
        DESCRIPTIONWINDOW(QStringLiteral("Angel (Heirloom)"));
        QCOMPARE(TL.DESCRIPTION, QStringLiteral("Bought at the fair. Mint."));
        QVERIFY(!innermostRunning<DescriptionWindow>());
    }

    // The limit is 3000 characters. Pasting 10 onto 2995 would make 3005, so 5 go in and the rest
    // is refused; 10 onto 2990 makes exactly 3000, which is no refusal.
    void descriptionKeepsExactlyTheLimit_data()
    {
        QTest::addColumn<int>("before");  // characters already in the description
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("refused");
        QTest::newRow("type the 3000th") << 2999 << QStringLiteral("x") << false << 3000 << false;
        QTest::newRow("type the 3001st") << 3000 << QStringLiteral("y") << false << 3000 << true;
        QTest::newRow("paste past the limit") << 2995 << QStringLiteral("0123456789") << true << 3000 << true;
        QTest::newRow("paste that fits") << 2990 << QStringLiteral("0123456789") << true << 3000 << false;
    }

    void descriptionKeepsExactlyTheLimit()
    {
        QFETCH(int, before);
        QFETCH(QString, typed);
        QFETCH(bool, paste);
        QFETCH(int, after);
        QFETCH(bool, refused);
        // The filler letter occurs in none of the typed texts, so old and new text cannot be
        // mistaken for each other.
        const QString start(before, QLatin1Char('a'));
        TL.DESCRIPTION = start;
        whenRunning<DescriptionWindow>([&](DescriptionWindow &w) {
            QWidget *box = w.widget(DescriptionWindow::Ctl::TL_DESCRIPTION);
            box->setFocus();
            moveCursorToEnd(box);
            // A paste offers its text in one piece, while keyClicks sends one character at a time;
            // the limit has to hold for both.
            if (paste) {
                QApplication::clipboard()->setText(typed);
                QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(box, typed);
            }
            QCOMPARE(textBoxText(box).size(), after);
            w.postClose();
        });
        HangGuard<DescriptionWindow> guard;
        DESCRIPTIONWINDOW(QStringLiteral("Angel"));
        // This window was ended by postClose and not by OK, and the buffer is still expected to
        // hold the edited text.
        QCOMPARE(TL.DESCRIPTION.size(), after);
        // What was there stays; what fitted of the new text follows it.
        QVERIFY(TL.DESCRIPTION.startsWith(start));
        // For 2995 characters and a paste of ten, this compares the text from position 2995 with
        // the first 3000 - 2995 = 5 typed characters, "01234". Where nothing fitted, both sides
        // are empty.
        QCOMPARE(TL.DESCRIPTION.mid(before), typed.left(after - before));
        // A refusal must be heard, and text that fits must make no sound.
        QCOMPARE(dialogs_->sounds.empty(), !refused);
    }

    void descriptionOfExactlyTheLimitIsKeptWhole()
    {
        // The letters run through the alphabet over and over, so a character lost or moved changes
        // the comparison, which a run of one letter would show only by its length.
        QString full;
        for (int i = 0; i < DescriptionWindow::DESCRIPTIONLENGTH; ++i)
            full += QChar(u'a' + i % 26);
        TL.DESCRIPTION = full;
        whenRunning<DescriptionWindow>([](DescriptionWindow &w) {
            QTest::mouseClick(w.widget(DescriptionWindow::Ctl::OK), Qt::LeftButton);
        });
        HangGuard<DescriptionWindow> guard;
        DESCRIPTIONWINDOW(QStringLiteral("Angel"));
        QCOMPARE(TL.DESCRIPTION, full);
        // Loading a text that just fills the limit does not count as a refusal.
        QVERIFY(dialogs_->sounds.empty());
    }

    // ---- librarian ----

    void librarianKeepsADateAsItsDayNumber()
    {
        // The expected value comes from the same Clock count of days, so the test does not depend
        // on where that count begins.
        const QString day = QString::number(Clock::dayNumber(QDate(1999, 12, 25)));
        whenRunning<LibrarianWindow>([](LibrarianWindow &w) {
            QCOMPARE(w.frame()->windowTitle(), QStringLiteral("Keepsel Librarian Page"));
            QWidget *lentTo = w.widget(LibrarianWindow::Ctl::TL_LENTTO);
            lentTo->setFocus();
            QTest::keyClicks(lentTo, QStringLiteral("Aunt May"));
            QWidget *date = w.widget(LibrarianWindow::Ctl::TL_DATELENT);
            date->setFocus();
            if (auto *edit = qobject_cast<QLineEdit *>(date))
                edit->clear();
            // Month first. With today fixed in 2026, the year 99 has to be read as 1999 to match
            // the day number above.
            QTest::keyClicks(date, QStringLiteral("12/25/99"));
            QTest::mouseClick(w.widget(LibrarianWindow::Ctl::OK), Qt::LeftButton);
        });
        HangGuard<LibrarianWindow> guard;
        LIBRARIANWINDOW(QStringLiteral("Angel"));
        QCOMPARE(TL.LENTTO, QStringLiteral("Aunt May"));
        QCOMPARE(TL.DATELENT.trimmed(), day);

        // Opened again, the day number shows as the date typed.
        QString shown;
        // The text is copied out while the field exists and compared after the call, when the
        // window has ended.
        whenRunning<LibrarianWindow>([&shown](LibrarianWindow &w) {
            shown = shownText(w.widget(LibrarianWindow::Ctl::TL_DATELENT));
            w.frame()->close(); // the close box ends it too
        });
        HangGuard<LibrarianWindow> againGuard;
        LIBRARIANWINDOW(QStringLiteral("Angel"));
        QCOMPARE(shown.trimmed(), QStringLiteral("12/25/99"));
        // Showing the number as a date and closing without an edit must leave the stored number as
        // it was.
        QCOMPARE(TL.DATELENT.trimmed(), day);
    }

    void librarianRefusesADateThatIsNone()
    {
        // A valid date is stored first, so that "untouched" can be told apart from "emptied" after
        // the refusal.
        const QString day = QString::number(Clock::dayNumber(QDate(2003, 12, 25)));
        TL.DATEGIVEN = day;
        whenRunning<LibrarianWindow>([this, day](LibrarianWindow &w) {
            auto *date = qobject_cast<QLineEdit *>(w.widget(LibrarianWindow::Ctl::TL_DATEGIVEN));
            QVERIFY(date);
            date->setFocus();
            date->selectAll();
            QTest::keyClicks(date, QStringLiteral("13/45/03"));
            // Return makes the field judge its text while the window stays open, so the refusal
            // can be examined before anything is corrected.
            QTest::keyClick(date, Qt::Key_Return);
            // Refused where it was typed: the field says why, the value is untouched.
            QCOMPARE(TL.DATEGIVEN, day);
            QVERIFY(!date->toolTip().isEmpty());
            QVERIFY(!dialogs_->sounds.empty());
            QCOMPARE(date->text(), QStringLiteral("13/45/03")); // nothing typed is lost
            // Put right, it is taken.
            date->selectAll();
            QTest::keyClicks(date, QStringLiteral("12/26/03"));
            QTest::mouseClick(w.widget(LibrarianWindow::Ctl::OK), Qt::LeftButton);
        });
        HangGuard<LibrarianWindow> guard;
        LIBRARIANWINDOW(QStringLiteral("Angel"));
        QCOMPARE(TL.DATEGIVEN.trimmed(), QString::number(Clock::dayNumber(QDate(2003, 12, 26))));
    }

    // The description and librarian windows can be made larger: the text box and the name
    // fields grow with them, OK stays at the bottom; they go no smaller than declared.
    void detailWindowsGrow_data()
    {
        QTest::addColumn<bool>("description");
        QTest::newRow("description") << true;
        QTest::newRow("librarian") << false;
    }

    void detailWindowsGrow()
    {
        QFETCH(bool, description);
        // These starting values fail the final checks: a default QSize is -1 by -1 and the gap is
        // negative, so an act that never ran cannot pass.
        QSize before, after, smallest, declared;
        int okBottomGap = -1;
        // Shared by both windows; the caller names the control that should grow and the OK button
        // by their control numbers.
        const auto act = [&](Window &w, int grower, int ok) {
            QWidget *frame = w.frame();
            declared = frame->size();
            before = w.widget(grower)->size();
            frame->resize(declared + QSize(300, 200));
            // The layout may follow the resize only after some events, so this turns the loop
            // until the control has widened.
            QTRY_VERIFY(w.widget(grower)->width() > before.width());
            after = w.widget(grower)->size();
            // QRect::bottom() is the last row inside the rectangle, so a button flush with the
            // lower edge would give a gap of 1, not 0.
            okBottomGap = frame->height() - w.widget(ok)->geometry().bottom();
            frame->resize(50, 50);
            // A fixed wait, because there is no change to poll for: the request for 50 by 50 is
            // expected to stop at the declared size.
            QTest::qWait(50);
            smallest = frame->size();
            QTest::mouseClick(w.widget(ok), Qt::LeftButton);
        };
        if (description) {
            whenRunning<DescriptionWindow>([&](DescriptionWindow &w) {
                act(w, DescriptionWindow::Ctl::TL_DESCRIPTION, DescriptionWindow::Ctl::OK);
            });
            HangGuard<DescriptionWindow> guard;
            DESCRIPTIONWINDOW(QStringLiteral("Angel"));
            // The frame grew by 200 in height and 300 in width; asking for 150 here and 250 below
            // leaves some slack for the layout.
            QVERIFY(after.height() >= before.height() + 150);
        } else {
            whenRunning<LibrarianWindow>([&](LibrarianWindow &w) {
                act(w, LibrarianWindow::Ctl::TL_LENTTO, LibrarianWindow::Ctl::OK);
            });
            HangGuard<LibrarianWindow> guard;
            LIBRARIANWINDOW(QStringLiteral("Angel"));
            // The librarian's name field is a single line, so it gains width and keeps its height.
            QCOMPARE(after.height(), before.height());
        }
        QVERIFY2(after.width() >= before.width() + 250, qPrintable(QString::number(after.width())));
        // Had OK stayed where it was while the frame grew by 200, the gap would be above 60.
        QVERIFY2(okBottomGap > 0 && okBottomGap < 60, qPrintable(QString::number(okBottomGap)));
        QVERIFY(smallest.width() >= declared.width() && smallest.height() >= declared.height());
    }

    // The about window's logo keeps clear of the text beside it.
    void aboutLogoKeepsClearOfItsText()
    {
        // The window is built but never run: its controls must have their places as soon as the
        // constructor is done.
        AboutWindow w;
        QVERIFY(!w.widget(AboutWindow::Ctl::LOGO)->geometry().intersects(
            w.widget(AboutWindow::Ctl::LOGOTEXT)->geometry()));
    }

    // ---- splash ----

    void splashClosesOnAClick_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("twice");
        QTest::newRow("left") << int(Qt::LeftButton) << false;
        QTest::newRow("right") << int(Qt::RightButton) << false;
        QTest::newRow("double") << int(Qt::LeftButton) << true;
    }

    void splashClosesOnAClick()
    {
        QFETCH(int, button);
        QFETCH(bool, twice);
        // Both globals start with values the splash must replace, so the 0 and None seen inside
        // can only come from its opening.
        GLOBALREQUEST = 7;
        GLOBALRESPONSE = Response::Completed;
        QElapsedTimer shown;
        whenRunning<SplashWindow>([&](SplashWindow &w) {
            QCOMPARE(GLOBALREQUEST, 0);
            QCOMPARE(GLOBALRESPONSE, Response::None);
            QCOMPARE(w.timer(), SplashWindow::SHOWNFOR);
            // The click goes to a text inside the splash and not to its frame, so clicks on child
            // controls have to count as well.
            QWidget *target = w.widget(SplashWindow::Ctl::STRING1);
            if (twice)
                QTest::mouseDClick(target, Qt::MouseButton(button));
            else
                QTest::mouseClick(target, Qt::MouseButton(button));
        });
        // Shorter than the splash's own five seconds: if the click is ignored, the guard reports
        // it before the timer can close the window and hide the fault.
        HangGuard<SplashWindow> guard(4000);
        shown.start();
        TRVSPLASH();
        // Closed by the click, well before its own five seconds were up.
        QVERIFY(shown.elapsed() < 4000);
        QCOMPARE(GLOBALREQUEST, 0);
        QCOMPARE(GLOBALRESPONSE, Response::Cancelled);
    }

    // A key, or a click in the window below (the catalogue window), closes the splash at
    // once; the click does nothing else.
    void splashClosesOnAKeyOrAClickBelow_data()
    {
        QTest::addColumn<bool>("key");
        QTest::newRow("key on the splash") << true;
        QTest::newRow("click in the window below") << false;
    }

    void splashClosesOnAKeyOrAClickBelow()
    {
        QFETCH(bool, key);
        QWidget below;
        below.resize(400, 300);
        auto *button = new QPushButton(QStringLiteral("Add"), &below);
        int pressed = 0;
        QObject::connect(button, &QPushButton::clicked, &below, [&pressed] { ++pressed; });
        below.show();
        // The window below must be on the screen before the splash opens, or the click meant for
        // it would not stand for a user's.
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        whenRunning<SplashWindow>([&](SplashWindow &w) {
            if (key)
                QTest::keyClick(w.frame(), Qt::Key_Space);
            else
                QTest::mouseClick(button, Qt::LeftButton);
        });
        HangGuard<SplashWindow> guard(4000);
        QElapsedTimer shown;
        shown.start();
        TRVSPLASH();
        QVERIFY(shown.elapsed() < 4000);
        // The click that closed the splash must not reach the button as well.
        QCOMPARE(pressed, 0);
        QCOMPARE(GLOBALRESPONSE, Response::Cancelled);
        // Once the splash has gone, the window below takes its clicks again.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(pressed, 1);
    }

    // A question asked while the splash shows (the window below's "Damaged File" after
    // the full check, say) is a real message box in a loop inside the splash's: the
    // splash gives way at once, and the box takes the user's click or key.
    void splashGivesWayToAQuestion_data()
    {
        QTest::addColumn<bool>("click");
        QTest::newRow("No clicked") << true;
        QTest::newRow("Escape pressed") << false;
    }

    void splashGivesWayToAQuestion()
    {
        QFETCH(bool, click);
        // Replaces the scripted dialogs from init() with real message boxes; dialogs_ is not to be
        // used until it is set again after the splash.
        Dialogs::installQt();
        int answer = 0;
        bool splashHidden = false;
        whenRunning<SplashWindow>([&](SplashWindow &w) {
            // The question is asked in a later turn of the splash's loop, so that the act has
            // returned first. The frame is captured by value because the act's own parameter is
            // gone by then.
            QTimer::singleShot(0, &w, [&, frame = w.frame()] {
                // The call to message() below blocks, so whatever answers the box must be ticking
                // beforehand; its ticks arrive through the box's own loop.
                auto *answering = new QTimer(frame);
                answering->setInterval(20);
                QObject::connect(answering, &QTimer::timeout, answering, [&, answering, frame] {
                    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                    if (!box || !box->isVisible())
                        return;
                    answering->stop();
                    // Read before the box is answered, since the splash has to be hidden while the
                    // question is still showing.
                    splashHidden = !frame->isVisible();
                    if (click)
                        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
                    else
                        QTest::keyClick(box, Qt::Key_Escape);
                });
                answering->start();
                // Unanswered, the box is closed after a while, and the test fails.
                QTimer::singleShot(4000, frame, [] {
                    if (QWidget *box = QApplication::activeModalWidget())
                        box->close();
                });
                answer = Dialogs::service().message(
                    {QStringLiteral("Damaged File"), QStringLiteral("Repair it now?"),
                     MessageIcon::Question, Button::Yes | Button::No, Button::Yes});
            });
        });
        // Longer than the 4000 ms after which an unanswered box is closed, so the box goes first
        // and the splash's loop gets control back.
        HangGuard<SplashWindow> guard(8000);
        TRVSPLASH();
        // Scripted dialogs return before the first check, because a failed check leaves the
        // function at once.
        dialogs_ = &TestSupport::scriptDialogs();
        QVERIFY(splashHidden);
        // Escape must give the same answer as a click on No.
        QCOMPARE(answer, int(Button::No));
        QVERIFY(!innermostRunning<SplashWindow>());
    }

    void splashShowsTheProduct()
    {
        whenRunning<SplashWindow>([](SplashWindow &w) {
            // The compiler joins the two literals, so TROVELLA_VERSION has to be a string literal
            // itself.
            QCOMPARE(shownText(w.widget(SplashWindow::Ctl::STRING2)), QStringLiteral("Version " TROVELLA_VERSION));
            QCOMPARE(shownText(w.widget(SplashWindow::Ctl::STRING1)),
                     QStringLiteral("Copyright (c) 2026 The Trovella Project"));
            // An empty size would mean that the picture was not loaded.
            QVERIFY(!w.pictureSize(SplashWindow::Ctl::IMAGE1).isEmpty());
            QTest::mouseClick(w.frame(), Qt::LeftButton);
        });
        HangGuard<SplashWindow> guard(4000);
        TRVSPLASH();
    }

    void splashClosesByItself()
    {
        GLOBALRESPONSE = Response::Completed;
        bool wasOpen = false;
        // Clicks nothing and only notes that the loop ran; without it, a splash that returned at
        // once would pass.
        whenRunning<SplashWindow>([&wasOpen](SplashWindow &) { wasOpen = true; });
        HangGuard<SplashWindow> guard(15000);
        QElapsedTimer shown;
        shown.start();
        TRVSPLASH(); // nobody clicks: its timer ends it
        QVERIFY(wasOpen);
        QVERIFY(shown.elapsed() < 15000);
        // Running out of time leaves the same response as a click does.
        QCOMPARE(GLOBALRESPONSE, Response::Cancelled);
    }

    void splashSwitchedOffStillAnswers()
    {
        // The switch outlives this test, so it is turned on again before any check can return
        // early; otherwise the later tests would find no splash.
        setSplashEnabled(false);
        GLOBALREQUEST = 3;
        GLOBALRESPONSE = Response::Completed;
        TRVSPLASH();
        setSplashEnabled(true);
        QVERIFY(!innermostRunning<SplashWindow>());
        QCOMPARE(GLOBALREQUEST, 0);
        QCOMPARE(GLOBALRESPONSE, Response::Cancelled);
    }

    // ---- about ----

    void aboutStaysUntilOkOrCloseBox_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("OK") << false;
        QTest::newRow("close box") << true;
    }

    void aboutStaysUntilOkOrCloseBox()
    {
        QFETCH(bool, closeBox);
        // Stays false if the delayed step below never runs, and then the check after the call
        // fails.
        bool stillOpen = false;
        whenRunning<AboutWindow>([&](AboutWindow &w) {
            QCOMPARE(w.frame()->windowTitle(), QStringLiteral("About Trovella"));
            QCOMPARE(shownText(w.widget(AboutWindow::Ctl::STRING12)), QStringLiteral("Trovella"));
            QCOMPARE(shownText(w.widget(AboutWindow::Ctl::STRING14)), QStringLiteral("Written by:"));
            QCOMPARE(shownText(w.widget(AboutWindow::Ctl::STRING13)), QStringLiteral("The Trovella Project"));
            // Clicks elsewhere do not end it.
            QTest::mouseClick(w.widget(AboutWindow::Ctl::STRING12), Qt::LeftButton);
            // The 50 ms give a wrong reaction to the click above time to close the window. With
            // the window as context object, the step is dropped if the window has been destroyed
            // by then.
            QTimer::singleShot(50, &w, [&w, &stillOpen, closeBox] {
                stillOpen = w.isRunning();
                if (closeBox)
                    w.frame()->close();
                else
                    QTest::mouseClick(w.widget(AboutWindow::Ctl::OK), Qt::LeftButton);
            });
        });
        HangGuard<AboutWindow> guard;
        ABOUTTROVEL();
        QVERIFY(stillOpen);
        QVERIFY(!innermostRunning<AboutWindow>());
    }

private:
    // Borrowed from the dialog service and set anew by init(); never deleted here.
    ScriptedDialogs *dialogs_ = nullptr;
};

// Supplies main() with the application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDetailWindows)
#include "tst_detailwindows.moc"
