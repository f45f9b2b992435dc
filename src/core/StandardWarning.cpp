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

struct Warning {
    QString text;
    QString title;
    MessageIcon icon = MessageIcon::Exclamation;
    int buttons = Button::OK;
    int defaultButton = Button::OK;
    QString halt; // not empty: the program ends after the box with this halt message
};

const QString endApplication = QStringLiteral(".  Press OK to end this application.");
const QString returnToCaller = QStringLiteral(
    "  Press OK to return to the calling procedure");

// The catalogue of numbered messages; false for a number it does not hold.
bool compose(qint32 id, const QString &T1, const QString &T2, const QString &E, Warning &w)
{
    const int YesNo = Button::Yes | Button::No;
    const int YesNoCancel = Button::Yes | Button::No | Button::Cancel;
    const int OKCancel = Button::OK | Button::Cancel;
    const int RetryCancel = Button::Retry | Button::Cancel;

    switch (id) {
    case 1:
        w.text = QStringLiteral("Error: (") + E + QStringLiteral(") accessing ") + T1 + endApplication;
        w.title = QStringLiteral("Invalid File");
        w.halt = QStringLiteral("Invalid File!");
        break;
    case 2:
        w.text = T1 + QStringLiteral(" key file is invalid.  Do you want to rebuild the key?");
        w.title = QStringLiteral("Invalid Key");
        w.icon = MessageIcon::Question;
        w.buttons = YesNo;
        w.defaultButton = Button::Yes;
        break;
    case 3:
        w.text = QStringLiteral("Error: (") + E + QStringLiteral(") repairing key for ") + T1
            + endApplication;
        w.title = QStringLiteral("Key Rebuild Error");
        w.halt = QStringLiteral("Error Rebuilding Key!");
        break;
    case 4:
        w.text = QStringLiteral("Error: (") + E + QStringLiteral(") creating ") + T1 + endApplication;
        w.title = QStringLiteral("File Creation Error");
        w.halt = QStringLiteral("File Creation Error!");
        break;
    case 5:
        w.text = QStringLiteral("Error: (") + E + QStringLiteral(") opening created file:") + T1
            + endApplication;
        w.title = QStringLiteral("File Creation Error");
        w.halt = QStringLiteral("File Creation Error!");
        break;
    case 6:
        w.text = QStringLiteral("The Procedure ") + T1 + QStringLiteral(" has not been defined.");
        w.title = QStringLiteral("Procedure not defined");
        break;
    case 7:
        w.text = QStringLiteral("Unable to read keyed record.  Error: ") + E
            + QStringLiteral(".  Insert Aborted");
        w.title = QStringLiteral("Record Retrieval Error");
        break;
    case 8:
        w.text = QStringLiteral("The value of ") + T1 + QStringLiteral(" must be lower than ") + T2
            + QLatin1Char('.');
        w.title = QStringLiteral("Range Error");
        break;
    case 9:
        w.text = QStringLiteral("The value of ") + T1 + QStringLiteral(" must be higher than ") + T2
            + QLatin1Char('.');
        w.title = QStringLiteral("Range Error");
        break;
    case 10:
        w.text = QStringLiteral("The value of ") + T1 + QStringLiteral(" must be between ") + T2
            + QLatin1Char('.');
        w.title = QStringLiteral("Range Error");
        break;
    case 11:
        w.text = QStringLiteral("The value for ") + T1 + QStringLiteral(" must be found in the ") + T2
            + QStringLiteral(" file.");
        w.title = QStringLiteral("Field Contents Error");
        break;
    case 12:
        w.text = QStringLiteral("This record is referenced from the file ") + T1
            + QStringLiteral(".  Linking field(s) have been restricted from change and have been "
                             "reset to original values.");
        w.title = QStringLiteral("Referential Integrity Update Error");
        break;
    case 13:
        w.text = QStringLiteral("This record is referenced from the file ") + T1
            + QStringLiteral(".  This record cannot be deleted while these references exist.");
        w.title = QStringLiteral("Referential Integrity Delete Error");
        break;
    case 14:
        w.text = QStringLiteral("An error was experienced during the update of record.  Error: ") + E
            + QLatin1Char('.');
        w.title = QStringLiteral("Record Insert Error");
        break;
    case 15:
        if (Errors::code() == 0 || Errors::code() == 89)
            w.text = QStringLiteral("This record was changed by another station.");
        else
            w.text = QStringLiteral("An error (") + E
                + QStringLiteral(") was experienced when attempting to update a record from the "
                                 "file.  Probable Cause: ")
                + T1 + QLatin1Char('.');
        w.title = QStringLiteral("Update Operation Error");
        break;
    case 16:
        w.text = QStringLiteral(
            "An error was experienced changing this record.  Do you want to try to save again?");
        w.title = QStringLiteral("Record Update Error");
        w.buttons = YesNoCancel;
        w.defaultButton = Button::Cancel;
        break;
    case 17:
        w.text = QStringLiteral("An error (") + E
            + QStringLiteral(") was experienced when attempting to delete a record from the file ")
            + T1 + QLatin1Char('.');
        w.title = QStringLiteral("Delete Operation Error");
        break;
    case 18:
        w.text = QStringLiteral(
            "An error was experienced deleting this record.  Do you want to try to save again?");
        w.title = QStringLiteral("Record Update Error");
        w.buttons = YesNoCancel;
        w.defaultButton = Button::Cancel;
        break;
    case 19:
        w.text = QStringLiteral("This procedure was called to insert a record, however inserts are "
                                "not allowed for this procedure.")
            + returnToCaller;
        w.title = QStringLiteral("Invalid Request");
        break;
    case 20:
        w.text = QStringLiteral("This procedure was called to change a record, however changes are "
                                "not allowed for this procedure.")
            + returnToCaller;
        w.title = QStringLiteral("Invalid Request");
        break;
    case 21:
        w.text = QStringLiteral("This procedure was called to delete a record, however deletions "
                                "are not allowed for this procedure.")
            + returnToCaller;
        w.title = QStringLiteral("Invalid Request");
        break;
    case 22:
        w.text = QStringLiteral("The File ") + T1
            + QStringLiteral(" was not found, and creation of the file is not allowed.  Press OK to "
                             "end this application.");
        w.title = QStringLiteral("File Creation Not Allowed");
        w.halt = QStringLiteral("File Creation Error!");
        break;
    case 23:
        w.text = QStringLiteral("Are you sure you want to cancel?");
        w.title = QStringLiteral("Update Cancelled");
        w.icon = MessageIcon::Question;
        w.buttons = YesNo;
        w.defaultButton = Button::No;
        break;
    case 24:
        w.text = QStringLiteral("Adding this record creates a duplicate entry for the key:") + T1;
        w.title = QStringLiteral("Duplicate Key Error");
        break;
    case 25:
        w.text = QStringLiteral("Attempts to automatically number this record have failed.  Error: ")
            + E + QLatin1Char('.');
        w.title = QStringLiteral("Auto Increment Error");
        w.buttons = RetryCancel;
        w.defaultButton = Button::Cancel;
        break;
    case 26:
        w.text = T1 + QStringLiteral(" File Load Error.  Error: ") + E + QLatin1Char('.');
        w.title = QStringLiteral("File Load Error");
        break;
    case 27:
        w.text = QStringLiteral("Are you certain you want to stop loading ") + T1 + QLatin1Char('?');
        w.title = QStringLiteral("Cancel Request");
        w.icon = MessageIcon::Question;
        w.buttons = OKCancel;
        w.defaultButton = Button::Cancel;
        break;
    case 28:
        w.text = T1 + QStringLiteral(" File Load Error.  The file you've requested contains no text.");
        w.title = QStringLiteral("File Load Error");
        break;
    case 29:
        if (T1 == QLatin1String("Down")) {
            w.text = QStringLiteral("The end of the viewed file was encountered.  Do you want to "
                                    "start again from the beginning?");
            w.title = QStringLiteral("End of File Error");
        } else {
            w.text = QStringLiteral("The beginning of the viewed file was encountered.  Do you want "
                                    "to start again from the end of the file?");
            w.title = QStringLiteral("Beginning of File Error");
        }
        w.icon = MessageIcon::Question;
        w.buttons = YesNo;
        w.defaultButton = Button::Yes;
        break;
    case 30:
        w.text = QStringLiteral("File (") + T1 + QStringLiteral(") could not be opened.  Error: ") + E
            + QLatin1Char('.');
        w.title = QStringLiteral("File Access Error");
        break;
    case 31:
        if (T1 == QLatin1String("Put")) {
            w.text = QStringLiteral("An error was experienced when making changes to the ") + T2
                + QStringLiteral(" file.  Error: ") + E;
            w.title = QStringLiteral("Process PUT Error");
        } else {
            w.text = QStringLiteral("An error was experienced when deleting a record from the ") + T2
                + QStringLiteral(" file.  Error: ") + E;
            w.title = QStringLiteral("Process DELETE Error");
        }
        break;
    case 32:
        w.text = QStringLiteral("You've selected to delete the highlighted record.  Press OK to "
                                "confirm deletion of this record.");
        w.title = QStringLiteral("Confirm Delete");
        w.icon = MessageIcon::Question;
        w.buttons = OKCancel;
        w.defaultButton = Button::Cancel;
        break;
    case 33:
        w.text = QStringLiteral("Do you want to save the changes to this record?");
        w.title = QStringLiteral("Update Cancelled");
        w.icon = MessageIcon::Question;
        w.buttons = YesNoCancel;
        w.defaultButton = Button::No;
        break;
    case 34:
        w.text = QStringLiteral("Error: (") + E + QStringLiteral(") attempting to frame the ")
            + T1.toLower() + QStringLiteral(" transaction on ") + T2 + QStringLiteral(".  ") + T1
            + QStringLiteral(" transaction cancelled.");
        w.title = QStringLiteral("Transaction Framing Error");
        break;
    case 35:
        w.text = QStringLiteral("Error: (") + E
            + QStringLiteral(") attempting to access a record from the ") + T1
            + QStringLiteral(" file.  Returning to previous window.");
        w.title = QStringLiteral("Record Retrieval Error");
        break;
    case 36:
        w.text = QStringLiteral("Error: (") + E
            + QStringLiteral(") attempting to open the current VIEW. Filter and Range Limits "
                             "ignored.");
        w.title = QStringLiteral("View Open Error");
        break;
    case 37:
        w.text = QStringLiteral(
            "This record has been added to the file. Do you want to add another record?");
        w.title = QStringLiteral("Record Added");
        w.icon = MessageIcon::Question;
        w.buttons = YesNo;
        w.defaultButton = Button::Yes;
        break;
    case 38:
        w.text = QStringLiteral("This record was changed by another station. Those changes will now "
                                "be displayed. Use the Ditto Button or Ctrl+' to recall your "
                                "changes.");
        w.title = QStringLiteral("Record Was Not Updated");
        break;
    default:
        return false;
    }
    return true;
}

} // namespace

qint32 STANDARDWARNING(qint32 WARNINGID, const QString &WARNINGTEXT1, const QString &WARNINGTEXT2)
{
    const QString ERRORTEXT = errorText();
    Warning w;
    if (!compose(WARNINGID, clipped(WARNINGTEXT1), clipped(WARNINGTEXT2), ERRORTEXT, w))
        return 0;

    const qint32 RETURNVALUE =
        Dialogs::service().message({w.title, w.text, w.icon, w.buttons, w.defaultButton});

    if (!w.halt.isEmpty())
        haltProgram(w.halt);
    switch (WARNINGID) {
    case 2:
        if (RETURNVALUE == Button::No)
            haltProgram(QStringLiteral("Invalid Key!"));
        return Button::Yes;
    case 34:
    case 35:
    case 36:
        return 0;
    default:
        return RETURNVALUE;
    }
}

void haltProgram(const QString &text)
{
    Dialogs::service().message(
        {QStringLiteral("Halt"), text, MessageIcon::Stop, Button::OK, Button::OK});
    Dialogs::service().endProgram(0);
    std::exit(0); // a service must not come back from ending the program; if one does, end here
}
