#include "StandardWarning.h"

#include "Dialogs.h"
#include "Errors.h"
#include "Text.h"

#include <cstdlib>

namespace {

constexpr int ERRORTEXTSIZE = 150;

// "File Not Found (2)": the text of the last error and its code; for a file system error
// the driver's own text and code. The text gives way first, so the code always shows.
QString errorText()
{
    const qint32 CURRENTERRORCODE = Errors::code();
    QString text = Errors::text();
    qint32 code = CURRENTERRORCODE;
    if (CURRENTERRORCODE == Errors::FileSystemError) {
        text = Errors::fileText();
        code = Errors::fileCode();
    }
    const QString tail = QStringLiteral(" (%1)").arg(code);
    return clipped(text).left(ERRORTEXTSIZE - tail.size()) + tail;
}

// What STANDARDWARNING returns after the box.
enum class Returns {
    Pressed,     // the pressed button
    Nothing,     // 0, whatever was pressed
    YesUnlessNo, // Yes; No ends the program with the entry's haltOnNo message
};

// One numbered message. In its text %1 and %2 stand for the caller's two texts, %E for the
// last error's text and code, %L for the first text in lower case.
struct Warning {
    qint32 id;
    const char *text;
    const char *title;
    MessageIcon icon = MessageIcon::Exclamation;
    int buttons = Button::OK;
    int defaultButton = Button::OK;
    const char *halt = nullptr;     // the program ends after the box with this halt message
    Returns returns = Returns::Pressed;
    const char *haltOnNo = nullptr; // Returns::YesUnlessNo
};

constexpr MessageIcon Question = MessageIcon::Question;
constexpr int YesNo = Button::Yes | Button::No;
constexpr int YesNoCancel = Button::Yes | Button::No | Button::Cancel;
constexpr int OKCancel = Button::OK | Button::Cancel;
constexpr int RetryCancel = Button::Retry | Button::Cancel;
#define END_APPLICATION ".  Press OK to end this application."
#define RETURN_TO_CALLER "  Press OK to return to the calling procedure"

// The catalogue. Three numbers have two forms, in this order: 15 (a change made elsewhere,
// then any other error), 29 (the end of the file, then its beginning), 31 (a put, then a
// delete); secondForm() tells which one a call shows.
const Warning catalogue[] = {
    {1, "Error: (%E) accessing %1" END_APPLICATION, "Invalid File",
     MessageIcon::Exclamation, Button::OK, Button::OK, "Invalid File!"},
    {2, "%1 key file is invalid.  Do you want to rebuild the key?", "Invalid Key",
     Question, YesNo, Button::Yes, nullptr, Returns::YesUnlessNo, "Invalid Key!"},
    {3, "Error: (%E) repairing key for %1" END_APPLICATION, "Key Rebuild Error",
     MessageIcon::Exclamation, Button::OK, Button::OK, "Error Rebuilding Key!"},
    {4, "Error: (%E) creating %1" END_APPLICATION, "File Creation Error",
     MessageIcon::Exclamation, Button::OK, Button::OK, "File Creation Error!"},
    {5, "Error: (%E) opening created file:%1" END_APPLICATION, "File Creation Error",
     MessageIcon::Exclamation, Button::OK, Button::OK, "File Creation Error!"},
    {6, "The Procedure %1 has not been defined.", "Procedure not defined"},
    {7, "Unable to read keyed record.  Error: %E.  Insert Aborted", "Record Retrieval Error"},
    {8, "The value of %1 must be lower than %2.", "Range Error"},
    {9, "The value of %1 must be higher than %2.", "Range Error"},
    {10, "The value of %1 must be between %2.", "Range Error"},
    {11, "The value for %1 must be found in the %2 file.", "Field Contents Error"},
    {12, "This record is referenced from the file %1.  Linking field(s) have been restricted "
         "from change and have been reset to original values.",
     "Referential Integrity Update Error"},
    {13, "This record is referenced from the file %1.  This record cannot be deleted while "
         "these references exist.",
     "Referential Integrity Delete Error"},
    {14, "An error was experienced during the update of record.  Error: %E.", "Record Insert Error"},
    {15, "This record was changed by another station.", "Update Operation Error"},
    {15, "An error (%E) was experienced when attempting to update a record from the file.  "
         "Probable Cause: %1.",
     "Update Operation Error"},
    {16, "An error was experienced changing this record.  Do you want to try to save again?",
     "Record Update Error", MessageIcon::Exclamation, YesNoCancel, Button::Cancel},
    {17, "An error (%E) was experienced when attempting to delete a record from the file %1.",
     "Delete Operation Error"},
    {18, "An error was experienced deleting this record.  Do you want to try to save again?",
     "Record Update Error", MessageIcon::Exclamation, YesNoCancel, Button::Cancel},
    {19, "This procedure was called to insert a record, however inserts are not allowed for "
         "this procedure." RETURN_TO_CALLER,
     "Invalid Request"},
    {20, "This procedure was called to change a record, however changes are not allowed for "
         "this procedure." RETURN_TO_CALLER,
     "Invalid Request"},
    {21, "This procedure was called to delete a record, however deletions are not allowed for "
         "this procedure." RETURN_TO_CALLER,
     "Invalid Request"},
    {22, "The File %1 was not found, and creation of the file is not allowed" END_APPLICATION,
     "File Creation Not Allowed", MessageIcon::Exclamation, Button::OK, Button::OK,
     "File Creation Error!"},
    {23, "Are you sure you want to cancel?", "Update Cancelled", Question, YesNo, Button::No},
    {24, "Adding this record creates a duplicate entry for the key:%1", "Duplicate Key Error"},
    {25, "Attempts to automatically number this record have failed.  Error: %E.",
     "Auto Increment Error", MessageIcon::Exclamation, RetryCancel, Button::Cancel},
    {26, "%1 File Load Error.  Error: %E.", "File Load Error"},
    {27, "Are you certain you want to stop loading %1?", "Cancel Request", Question, OKCancel,
     Button::Cancel},
    {28, "%1 File Load Error.  The file you've requested contains no text.", "File Load Error"},
    {29, "The end of the viewed file was encountered.  Do you want to start again from the "
         "beginning?",
     "End of File Error", Question, YesNo, Button::Yes},
    {29, "The beginning of the viewed file was encountered.  Do you want to start again from "
         "the end of the file?",
     "Beginning of File Error", Question, YesNo, Button::Yes},
    {30, "File (%1) could not be opened.  Error: %E.", "File Access Error"},
    {31, "An error was experienced when making changes to the %2 file.  Error: %E",
     "Process PUT Error"},
    {31, "An error was experienced when deleting a record from the %2 file.  Error: %E",
     "Process DELETE Error"},
    {32, "You've selected to delete the highlighted record.  Press OK to confirm deletion of "
         "this record.",
     "Confirm Delete", Question, OKCancel, Button::Cancel},
    {33, "Do you want to save the changes to this record?", "Update Cancelled", Question,
     YesNoCancel, Button::No},
    {34, "Error: (%E) attempting to frame the %L transaction on %2.  %1 transaction cancelled.",
     "Transaction Framing Error", MessageIcon::Exclamation, Button::OK, Button::OK, nullptr,
     Returns::Nothing},
    {35, "Error: (%E) attempting to access a record from the %1 file.  Returning to previous "
         "window.",
     "Record Retrieval Error", MessageIcon::Exclamation, Button::OK, Button::OK, nullptr,
     Returns::Nothing},
    {36, "Error: (%E) attempting to open the current VIEW. Filter and Range Limits ignored.",
     "View Open Error", MessageIcon::Exclamation, Button::OK, Button::OK, nullptr,
     Returns::Nothing},
    {37, "This record has been added to the file. Do you want to add another record?",
     "Record Added", Question, YesNo, Button::Yes},
    {38, "This record was changed by another station. Those changes will now be displayed. Use "
         "the Ditto Button or Ctrl+' to recall your changes.",
     "Record Was Not Updated"},
};

#undef END_APPLICATION
#undef RETURN_TO_CALLER

// Whether a number of two forms shows its second one.
bool secondForm(qint32 id, const QString &T1)
{
    switch (id) {
    case 15: return Errors::code() != 0 && Errors::code() != 89;
    case 29: return T1 != QLatin1String("Down");
    case 31: return T1 != QLatin1String("Put");
    default: return false;
    }
}

// The catalogue's entry of a number, or nullptr.
const Warning *warningOf(qint32 id, const QString &T1)
{
    const Warning *first = nullptr;
    for (const Warning &w : catalogue) {
        if (w.id != id)
            continue;
        if (first)
            return secondForm(id, T1) ? &w : first;
        first = &w;
    }
    return first;
}

// The text with its place-holders filled in, in one pass, so that a text put in is never
// read again for place-holders of its own.
QString filled(const char *text, const QString &T1, const QString &T2, const QString &E)
{
    const QString pattern = QString::fromLatin1(text);
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        const QChar next = i + 1 < pattern.size() ? pattern.at(i + 1) : QChar();
        if (c != QLatin1Char('%') || !QStringView(u"12EL").contains(next)) {
            out += c;
            continue;
        }
        out += next == QLatin1Char('1') ? T1
            : next == QLatin1Char('2')  ? T2
            : next == QLatin1Char('E')  ? E
                                        : T1.toLower();
        ++i;
    }
    return out;
}

} // namespace

qint32 STANDARDWARNING(qint32 WARNINGID, const QString &WARNINGTEXT1, const QString &WARNINGTEXT2)
{
    const QString ERRORTEXT = errorText();
    const QString T1 = clipped(WARNINGTEXT1);
    const Warning *w = warningOf(WARNINGID, T1);
    if (!w)
        return 0;

    const qint32 RETURNVALUE = Dialogs::service().message(
        {QString::fromLatin1(w->title), filled(w->text, T1, clipped(WARNINGTEXT2), ERRORTEXT),
         w->icon, w->buttons, w->defaultButton});

    if (w->halt)
        haltProgram(QString::fromLatin1(w->halt));
    switch (w->returns) {
    case Returns::YesUnlessNo:
        if (RETURNVALUE == Button::No)
            haltProgram(QString::fromLatin1(w->haltOnNo));
        return Button::Yes;
    case Returns::Nothing:
        return 0;
    case Returns::Pressed:
        break;
    }
    return RETURNVALUE;
}

void haltProgram(const QString &text)
{
    Dialogs::service().message(
        {QStringLiteral("Halt"), text, MessageIcon::Stop, Button::OK, Button::OK});
    Dialogs::service().endProgram(0);
    std::exit(0); // a service must not come back from ending the program; if one does, end here
}
