/*
 * Exercises STANDARDWARNING, which turns a warning number, up to two texts and the current error
 * into a message box, then returns a result or ends the program. A test takes the scripted
 * dialogs, sets the error where one matters, makes the call and reads the boxes back from the
 * dialogs' record. An ending arrives as a ProgramEnded exception, so the test can go on and
 * inspect the final "Halt" box. The error is kept in Errors, outside the test object, and is
 * cleared after each run.
 */
#include "TestSupport.h"

#include "core/Errors.h"
#include "core/StandardWarning.h"

#include <QtTest>

namespace {
// The icons are held as plain ints because the table declares its icon column as int, and QFETCH
// needs the same type.
const int Exclamation = static_cast<int>(MessageIcon::Exclamation);
const int Question = static_cast<int>(MessageIcon::Question);
// In rows that end the program this value just fills the result column; it isn't compared, and the
// halt text decides what is checked.
const int Ends = -1; // the program ends instead of returning
const QString File = QStringLiteral("D:\\COLL.TRV");
// The blanks must not reach a message: the expected texts are built from File without them. File
// has to be defined first, since statics in one source file are initialised in order.
const QString PaddedFile = File + QStringLiteral("     ");
} // namespace

class tst_StandardWarning : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }
    // Runs after each data row, so an error set for one warning can't show up in the text of the
    // next.
    void cleanup() { Errors::clear(); }

    void catalogue_data();
    void catalogue();
    void unknownNumbersShowNothing_data();
    void unknownNumbersShowNothing();
    void shorterForms();
    void driverErrorText();
    void longErrorTextKeepsItsCode();
};

void tst_StandardWarning::catalogue_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("t1");
    QTest::addColumn<QString>("t2");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("answer"); // 0: the box is closed without a button
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("halt");

    const QString none;
    // Warnings 1, 3, 4 and 5 close with this sentence. Warning 22 ends the program too but has its
    // own wording, so its text is spelled out in its row.
    const QString endApp = QStringLiteral(".  Press OK to end this application.");
    const QString trovel = QStringLiteral("Trovel");
    // The last parameter decides what a row expects. Left empty, the call must return the result;
    // filled in, the program must end and show that text in a second box.
    auto row = [](const char *name, int id, const QString &t1, const QString &t2, int error,
                  int answer, const QString &text, const char *title, int icon, int buttons,
                  int def, int result, const char *halt = "") {
        QTest::newRow(name) << id << t1 << t2 << error << answer << text
                            << QString::fromUtf8(title) << icon << buttons << def << result
                            << QString::fromUtf8(halt);
    };
    auto s = [](const char *text) { return QString::fromUtf8(text); };

    // The error appears as text and code inside brackets of its own. Other warnings, such as 7 and
    // 14, put it after "Error:" without the outer pair.
    row("1 invalid file", 1, PaddedFile, none, 47, 0,
        s("Error: (Invalid Record Declaration (47)) accessing ") + File + endApp,
        "Invalid File", Exclamation, 1, 1, Ends, "Invalid File!");
    // Buttons are bits added together: Yes 2 and No 4 give 6. The three rows of this warning
    // differ in the answer: Yes and closing the box both return 2, since Yes is the default, while
    // No ends the program.
    row("2 Yes rebuilds", 2, PaddedFile, none, 46, Button::Yes,
        File + s(" key file is invalid.  Do you want to rebuild the key?"),
        "Invalid Key", Question, 6, 2, 2);
    row("2 closed is Yes", 2, PaddedFile, none, 46, 0,
        File + s(" key file is invalid.  Do you want to rebuild the key?"),
        "Invalid Key", Question, 6, 2, 2);
    row("2 No ends", 2, PaddedFile, none, 46, Button::No,
        File + s(" key file is invalid.  Do you want to rebuild the key?"),
        "Invalid Key", Question, 6, 2, Ends, "Invalid Key!");
    row("3 rebuild failed", 3, PaddedFile, none, 5, 0,
        s("Error: (Access Denied (5)) repairing key for ") + File + endApp,
        "Key Rebuild Error", Exclamation, 1, 1, Ends, "Error Rebuilding Key!");
    row("4 cannot create", 4, PaddedFile, none, 3, 0,
        s("Error: (Path Not Found (3)) creating ") + File + endApp,
        "File Creation Error", Exclamation, 1, 1, Ends, "File Creation Error!");
    row("5 created, cannot open", 5, PaddedFile, none, 5, 0,
        s("Error: (Access Denied (5)) opening created file:") + File + endApp,
        "File Creation Error", Exclamation, 1, 1, Ends, "File Creation Error!");
    row("6", 6, s("REPORTX"), none, 0, 0, s("The Procedure REPORTX has not been defined."),
        "Procedure not defined", Exclamation, 1, 1, 1);
    row("7", 7, none, none, 35, 0,
        s("Unable to read keyed record.  Error: Record Not Found (35).  Insert Aborted"),
        "Record Retrieval Error", Exclamation, 1, 1, 1);
    row("8", 8, s("Value"), s("100"), 0, 0, s("The value of Value must be lower than 100."),
        "Range Error", Exclamation, 1, 1, 1);
    // Texts put in are shown as they are, never read again for place-holders.
    row("8 texts holding percent signs", 8, s("%2 of %1 %L"), s("50%E"), 0, 0,
        s("The value of %2 of %1 %L must be lower than 50%E."), "Range Error", Exclamation, 1, 1, 1);
    row("9", 9, s("Value"), s("1"), 0, 0, s("The value of Value must be higher than 1."),
        "Range Error", Exclamation, 1, 1, 1);
    // Trailing blanks are dropped from the second text as well, so the full stop follows the 10
    // directly.
    row("10", 10, s("Value"), s("1 and 10  "), 0, 0,
        s("The value of Value must be between 1 and 10."), "Range Error", Exclamation, 1, 1, 1);
    row("11", 11, s("Category"), trovel, 0, 0,
        s("The value for Category must be found in the Trovel file."), "Field Contents Error",
        Exclamation, 1, 1, 1);
    row("12", 12, trovel, none, 0, 0,
        s("This record is referenced from the file Trovel.  Linking field(s) have been "
          "restricted from change and have been reset to original values."),
        "Referential Integrity Update Error", Exclamation, 1, 1, 1);
    row("13", 13, trovel, none, 0, 0,
        s("This record is referenced from the file Trovel.  This record cannot be deleted while "
          "these references exist."),
        "Referential Integrity Delete Error", Exclamation, 1, 1, 1);
    row("14", 14, none, none, 5, 0,
        s("An error was experienced during the update of record.  Error: Access Denied (5)."),
        "Record Insert Error", Exclamation, 1, 1, 1);
    // Errors 0 and 89 lead to the same plain message, and the text "Locked" is left out. With
    // another error, such as 33, the message names the error and gives that text as the probable
    // cause.
    row("15 no error", 15, s("Locked"), none, 0, 0,
        s("This record was changed by another station."), "Update Operation Error", Exclamation,
        1, 1, 1);
    row("15 changed elsewhere", 15, s("Locked"), none, 89, 0,
        s("This record was changed by another station."), "Update Operation Error", Exclamation,
        1, 1, 1);
    row("15 other error", 15, s("Locked"), none, 33, 0,
        s("An error (Record Not Available (33)) was experienced when attempting to update a "
          "record from the file.  Probable Cause: Locked."),
        "Update Operation Error", Exclamation, 1, 1, 1);
    // 70 is Yes 2, No 4 and Cancel 64. Cancel is the default, so closing the box doesn't count as
    // agreeing to try again.
    row("16 Yes", 16, none, none, 0, Button::Yes,
        s("An error was experienced changing this record.  Do you want to try to save again?"),
        "Record Update Error", Exclamation, 70, 64, 2);
    row("16 closed", 16, none, none, 0, 0,
        s("An error was experienced changing this record.  Do you want to try to save again?"),
        "Record Update Error", Exclamation, 70, 64, 64);
    row("17", 17, trovel, none, 35, 0,
        s("An error (Record Not Found (35)) was experienced when attempting to delete a record "
          "from the file Trovel."),
        "Delete Operation Error", Exclamation, 1, 1, 1);
    row("18 No", 18, none, none, 0, Button::No,
        s("An error was experienced deleting this record.  Do you want to try to save again?"),
        "Record Update Error", Exclamation, 70, 64, 4);
    row("19", 19, none, none, 0, 0,
        s("This procedure was called to insert a record, however inserts are not allowed for "
          "this procedure.  Press OK to return to the calling procedure"),
        "Invalid Request", Exclamation, 1, 1, 1);
    row("20", 20, none, none, 0, 0,
        s("This procedure was called to change a record, however changes are not allowed for "
          "this procedure.  Press OK to return to the calling procedure"),
        "Invalid Request", Exclamation, 1, 1, 1);
    row("21", 21, none, none, 0, 0,
        s("This procedure was called to delete a record, however deletions are not allowed for "
          "this procedure.  Press OK to return to the calling procedure"),
        "Invalid Request", Exclamation, 1, 1, 1);
    // The error isn't quoted in this text, although one is set. The halt text is the one warnings
    // 4 and 5 use.
    row("22 ends", 22, PaddedFile, none, 2, 0,
        s("The File ") + File
            + s(" was not found, and creation of the file is not allowed.  Press OK to end this "
                "application."),
        "File Creation Not Allowed", Exclamation, 1, 1, Ends, "File Creation Error!");
    // The default is No, so closing the question doesn't confirm the cancel.
    row("23 closed is No", 23, none, none, 0, 0, s("Are you sure you want to cancel?"),
        "Update Cancelled", Question, 6, 4, 4);
    row("23 Yes", 23, none, none, 0, Button::Yes, s("Are you sure you want to cancel?"),
        "Update Cancelled", Question, 6, 4, 2);
    row("24", 24, s("NAMEKEY"), none, 0, 0,
        s("Adding this record creates a duplicate entry for the key:NAMEKEY"),
        "Duplicate Key Error", Exclamation, 1, 1, 1);
    // 80 is Retry 16 plus Cancel 64. The scripted Retry must come back as 16 and not as the
    // default.
    row("25 Retry", 25, none, none, 5, Button::Retry,
        s("Attempts to automatically number this record have failed.  Error: Access Denied (5)."),
        "Auto Increment Error", Exclamation, 80, 64, 16);
    row("26", 26, s("Notes"), none, 2, 0,
        s("Notes File Load Error.  Error: File Not Found (2)."), "File Load Error", Exclamation,
        1, 1, 1);
    // 65 is OK 1 plus Cancel 64, with Cancel as the default.
    row("27 OK", 27, s("Notes"), none, 0, Button::OK,
        s("Are you certain you want to stop loading Notes?"), "Cancel Request", Question, 65,
        64, 1);
    row("28", 28, s("Notes"), none, 0, 0,
        s("Notes File Load Error.  The file you've requested contains no text."),
        "File Load Error", Exclamation, 1, 1, 1);
    // The first text picks both message and title: Down reports the end of the file, Up its
    // beginning. The blanks after Down must not spoil the match.
    row("29 Down", 29, s("Down  "), none, 0, 0,
        s("The end of the viewed file was encountered.  Do you want to start again from the "
          "beginning?"),
        "End of File Error", Question, 6, 2, 2);
    row("29 Up", 29, s("Up"), none, 0, Button::No,
        s("The beginning of the viewed file was encountered.  Do you want to start again from "
          "the end of the file?"),
        "Beginning of File Error", Question, 6, 2, 4);
    // Error 2 doesn't end the program here, as it does with warning 22; the call returns 1 and
    // leaves the next step to the caller.
    row("30 missing file", 30, PaddedFile, none, 2, 0,
        s("File (") + File + s(") could not be opened.  Error: File Not Found (2)."),
        "File Access Error", Exclamation, 1, 1, 1);
    // The first text names the operation and picks the wording and the title, PUT or DELETE; the
    // second names the file.
    row("31 Put", 31, s("Put"), trovel, 5, 0,
        s("An error was experienced when making changes to the Trovel file.  Error: Access "
          "Denied (5)"),
        "Process PUT Error", Exclamation, 1, 1, 1);
    row("31 Delete", 31, s("Delete"), trovel, 5, 0,
        s("An error was experienced when deleting a record from the Trovel file.  Error: Access "
          "Denied (5)"),
        "Process DELETE Error", Exclamation, 1, 1, 1);
    // Deleting needs an explicit OK, since closing the box returns Cancel, 64.
    row("32 closed is Cancel", 32, none, none, 0, 0,
        s("You've selected to delete the highlighted record.  Press OK to confirm deletion of "
          "this record."),
        "Confirm Delete", Question, 65, 64, 64);
    // The buttons are those of warning 16, but the default is No, 4, instead of Cancel, 64.
    row("33 Yes", 33, none, none, 0, Button::Yes,
        s("Do you want to save the changes to this record?"), "Update Cancelled", Question, 70,
        4, 2);
    // Warnings 34 to 36 return 0 although OK, whose value is 1, was pressed. Their result is
    // therefore not the button, and callers can't treat it as one.
    row("34 returns 0", 34, s("Begin"), trovel, 56, Button::OK,
        s("Error: (Transaction Already Active (56)) attempting to frame the begin transaction on "
          "Trovel.  Begin transaction cancelled."),
        "Transaction Framing Error", Exclamation, 1, 1, 0);
    row("35 returns 0", 35, trovel, none, 33, Button::OK,
        s("Error: (Record Not Available (33)) attempting to access a record from the Trovel "
          "file.  Returning to previous window."),
        "Record Retrieval Error", Exclamation, 1, 1, 0);
    row("36 returns 0", 36, none, none, 47, Button::OK,
        s("Error: (Invalid Record Declaration (47)) attempting to open the current VIEW. Filter "
          "and Range Limits ignored."),
        "View Open Error", Exclamation, 1, 1, 0);
    row("37 No", 37, none, none, 0, Button::No,
        s("This record has been added to the file. Do you want to add another record?"),
        "Record Added", Question, 6, 2, 4);
    row("38", 38, none, none, 0, 0,
        s("This record was changed by another station. Those changes will now be displayed. Use "
          "the Ditto Button or Ctrl+' to recall your changes."),
        "Record Was Not Updated", Exclamation, 1, 1, 1);
}

void tst_StandardWarning::catalogue()
{
    QFETCH(int, id);
    QFETCH(QString, t1);
    QFETCH(QString, t2);
    QFETCH(int, error);
    QFETCH(int, answer);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    QFETCH(int, result);
    QFETCH(QString, halt);

    // The record has to be empty at this point, because the counts of one or two boxes below
    // include whatever it already holds.
    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    // At most one answer is queued, even for rows that show two boxes, so the Halt box has no
    // button scripted.
    if (answer != 0)
        dialogs.messageAnswers.push_back(answer);
    // Must come before the call, since the message text is built from the error that is current
    // then.
    Errors::set(error);

    // Keeps the value -1 if the call throws, which matches no result that a returning row expects.
    int returned = Ends;
    bool ended = false;
    try {
        returned = STANDARDWARNING(id, t1, t2);
    } catch (const ProgramEnded &end) {
        // The exception takes the place of a process exit, which would stop the whole test run.
        // The exit code is 0 even when an error led here.
        ended = true;
        QCOMPARE(end.exitCode, 0);
    }

    // Calling front() on an empty container is undefined behaviour, so a missing box has to fail
    // here first.
    QVERIFY(!dialogs.messages.empty());
    const MessageBox &box = dialogs.messages.front().box;
    QCOMPARE(box.text, text);
    QCOMPARE(box.title, title);
    QCOMPARE(static_cast<int>(box.icon), icon);
    QCOMPARE(box.buttons, buttons);
    QCOMPARE(box.defaultButton, defaultButton);
    QCOMPARE(Errors::code(), error); // the caller can still act on the error

    // endedWith tells the two outcomes apart: it is -1 while the program goes on and holds the
    // exit code, 0, once it has ended.
    if (halt.isEmpty()) {
        QVERIFY(!ended);
        QCOMPARE(returned, result);
        QCOMPARE(dialogs.messages.size(), size_t(1));
        QCOMPARE(dialogs.endedWith, -1);
    } else {
        QVERIFY(ended);
        QCOMPARE(dialogs.endedWith, 0);
        // The first box is the warning checked above. The Halt box must follow it as the last one
        // shown, and it offers OK alone.
        QCOMPARE(dialogs.messages.size(), size_t(2));
        const MessageBox &stop = dialogs.messages.back().box;
        QCOMPARE(stop.title, QStringLiteral("Halt"));
        QCOMPARE(stop.text, halt);
        QCOMPARE(stop.icon, MessageIcon::Stop);
        QCOMPARE(stop.buttons, int(Button::OK));
    }
}

// The catalogue covers 1 to 38, so 0 and 39 are its nearest neighbours; the other rows try a
// negative number and one far beyond the range.
void tst_StandardWarning::unknownNumbersShowNothing_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("0") << 0;
    QTest::newRow("39") << 39;
    QTest::newRow("negative") << -3;
    QTest::newRow("large") << 1000;
}

// An error is set on purpose: even with something to report, an unknown number must show no box
// and not end the program. A result of 0 doesn't identify this case by itself, because warnings 34
// to 36 return it too.
void tst_StandardWarning::unknownNumbersShowNothing()
{
    QFETCH(int, id);
    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    Errors::set(Errors::FileNotFound);
    QCOMPARE(STANDARDWARNING(id, File, File), 0);
    QVERIFY(dialogs.messages.empty());
    QCOMPARE(dialogs.endedWith, -1);
}

// Omitted texts count as empty and leave gaps in the message, as in "File ()" and "lower than .".
// No answer is scripted, so both calls return the default OK, 1. The error is still set for the
// second call, but the text of warning 8 doesn't use it.
void tst_StandardWarning::shorterForms()
{
    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    Errors::set(Errors::FileNotFound);
    QCOMPARE(STANDARDWARNING(30), 1);
    QCOMPARE(STANDARDWARNING(8, QStringLiteral("Value  ")), 1);
    QCOMPARE(dialogs.messages.size(), size_t(2));
    QCOMPARE(dialogs.messages[0].box.text,
             QStringLiteral("File () could not be opened.  Error: File Not Found (2)."));
    QCOMPARE(dialogs.messages[1].box.text, QStringLiteral("The value of Value must be lower than ."));
}

void tst_StandardWarning::driverErrorText()
{
    // For a file system error the driver's own text and code stand in for the platform's.
    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    // The blanks at the end of the driver's text have to be dropped, or they would leave a gap
    // before the code (11).
    Errors::setFileError(11, QStringLiteral("database disk image is malformed   "));
    QCOMPARE(STANDARDWARNING(30, PaddedFile), 1);
    QCOMPARE(dialogs.messages.front().box.text,
             QStringLiteral("File (D:\\COLL.TRV) could not be opened.  Error: database disk image "
                            "is malformed (11)."));
    // Warning 1 ends the program, so reaching the line after the call is a failure. The catch is
    // empty because its task is to let the test go on to the message.
    try {
        STANDARDWARNING(1, File);
        QFAIL("warning 1 must end the program");
    } catch (const ProgramEnded &) {
    }
    // Index 1 is the box of warning 1: warning 30 filled index 0, and the Halt box comes after
    // both.
    QCOMPARE(dialogs.messages[1].box.text,
             QStringLiteral("Error: (database disk image is malformed (11)) accessing D:\\COLL.TRV."
                            "  Press OK to end this application."));
}

// The error part is held to 150 characters, and the cut falls on the text, not on the code. Here "
// (1234)" takes 7 characters, which leaves 143 of the 400 x's, and the error can still be
// identified by its number.
void tst_StandardWarning::longErrorTextKeepsItsCode()
{
    ScriptedDialogs &dialogs = TestSupport::scriptDialogs();
    Errors::setFileError(1234, QString(400, QLatin1Char('x')));
    STANDARDWARNING(14);
    const QString text = dialogs.messages.front().box.text;
    const QString prefix = QStringLiteral("An error was experienced during the update of record.  Error: ");
    QVERIFY(text.startsWith(prefix));
    const QString e = text.mid(prefix.size()).chopped(1); // without the closing "."
    QCOMPARE(e.size(), 150);
    // An x directly before the code shows that the cut text runs straight up to it, with no dots
    // or other mark in between.
    QVERIFY(e.endsWith(QStringLiteral("x (1234)")));
}

// The dialogs are scripted and open no windows, so a main function without a GUI is enough.
QTEST_GUILESS_MAIN(tst_StandardWarning)
#include "tst_standardwarning.moc"
