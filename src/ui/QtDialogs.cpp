/*
 * Answers the program's requests for dialogs with Qt windows, through one service object that
 * installQt() hands over. A request is copied into a Qt dialog parented to the active window, and
 * the call waits there until the user answers. The answer goes back as a plain value, and structs
 * passed in by reference are written here only once the user has accepted. Progress works
 * differently: the caller gets a window object at once and keeps it painted by calling update()
 * from its own work.
 */
#include "QtDialogs.h"

#include "ColumnMappingDialog.h"
#include "HelpViewer.h"
#include "PreferencesDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>

#include <cstdlib>
#include <vector>

namespace {

// Turns "Name|*.A|Other|*.*" into Qt's "Name (*.A);;Other (*.*)". Patterns also match
// their lower-case spelling, since Linux file names are case-sensitive.
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs, so a name left at the end without a pattern is dropped.
    // "Data|*.TXT|All|*.*" gives "Data (*.TXT *.txt);;All (*.*)": a pattern with no capitals is
    // not repeated.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts.at(i + 1);
        const QString lower = pattern.toLower();
        if (lower != pattern)
            pattern += QLatin1Char(' ') + lower;
        out << parts.at(i) + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

class QtDialogs : public DialogService {
public:
    int message(const MessageBox &box) override
    {
        QMessageBox mb(QApplication::activeWindow());
        mb.setWindowTitle(box.title);
        mb.setText(box.text);
        switch (box.icon) {
        case MessageIcon::Exclamation: mb.setIcon(QMessageBox::Warning); break;
        case MessageIcon::Question: mb.setIcon(QMessageBox::Question); break;
        case MessageIcon::Stop: mb.setIcon(QMessageBox::Critical); break;
        case MessageIcon::Information: mb.setIcon(QMessageBox::Information); break;
        case MessageIcon::None: mb.setIcon(QMessageBox::NoIcon); break;
        }
        struct Pair {
            int value;
            QMessageBox::StandardButton button;
        };
        // One table serves both ways: the request's bits choose the buttons to add, and the
        // pressed Qt button is looked up again to find the bit to return. A further kind of button
        // needs a row here for both.
        const Pair pairs[] = {{Button::OK, QMessageBox::Ok},
                              {Button::Yes, QMessageBox::Yes},
                              {Button::No, QMessageBox::No},
                              {Button::Retry, QMessageBox::Retry},
                              {Button::Cancel, QMessageBox::Cancel}};
        for (const Pair &p : pairs) {
            if (box.buttons & p.value) {
                QPushButton *b = mb.addButton(p.button);
                if (p.value == box.defaultButton)
                    mb.setDefaultButton(b);
            }
        }
        mb.exec();
        const auto pressed = mb.standardButton(mb.clickedButton());
        for (const Pair &p : pairs)
            if (p.button == pressed)
                return p.value;
        // Reached when no listed button was pressed, as when clickedButton() is null and
        // standardButton() gives NoButton.
        return box.defaultButton;
    }

    QString fileDialog(FileDialog &dialog) override
    {
        // Qt's own dialog behaves and types the same on every desktop, and takes the
        // options' check boxes below its fields.
        QFileDialog box(QApplication::activeWindow(), dialog.title, QString(),
                        qtFilter(dialog.filter));
        // Set before the layout is used below: the check boxes go into the grid of Qt's widget
        // dialog, which a native one does not offer.
        box.setOption(QFileDialog::DontUseNativeDialog);
        box.setOption(QFileDialog::DontConfirmOverwrite, !dialog.asksBeforeReplacing);
        const bool open = dialog.kind == FileDialogKind::Open;
        box.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        box.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        const QFileInfo start(dialog.startPath);
        // "/data/may.txt" opens /data with may.txt selected; an existing folder is opened with no
        // name chosen.
        if (dialog.startPath.isEmpty() || start.isDir()) {
            box.setDirectory(dialog.startPath);
        } else {
            box.setDirectory(start.absolutePath());
            box.selectFile(start.fileName());
        }
        std::vector<QCheckBox *> checks;
        auto *grid = qobject_cast<QGridLayout *>(box.layout());
        for (const FileDialogOption &option : dialog.options) {
            auto *check = new QCheckBox(option.text, &box);
            check->setChecked(option.checked);
            // rowCount() is the first row past the end, so each box lands below the one before;
            // the -1 stretches it to the right edge.
            if (grid)
                grid->addWidget(check, grid->rowCount(), 0, 1, -1);
            checks.push_back(check);
        }
        // An empty result means cancelled, and the options then keep the values they came with.
        if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
            return QString();
        // The boxes were added in the order of the options, so one index joins the two.
        for (size_t i = 0; i < checks.size(); ++i)
            dialog.options[int(i)].checked = checks[i]->isChecked();
        return box.selectedFiles().constFirst();
    }

    int choose(const ListChoice &choice) override
    {
        bool ok = false;
        const QString chosen = QInputDialog::getItem(QApplication::activeWindow(), choice.title,
                                                     choice.text, choice.items, 0, false, &ok);
        // Places count from 0, with -1 for a cancelled dialog. The row is found again by its text,
        // so of equal texts the first is returned.
        return ok ? int(choice.items.indexOf(chosen)) : -1;
    }

    void sound(Sound) override { QApplication::beep(); }

    void showHelp(const QString &helpFile, bool search) override
    {
        showHelpViewer(helpFile, search);
    }

    bool mapColumns(ColumnMapping &mapping) override
    {
        ColumnMappingDialog dialog(mapping, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        dialog.readInto(mapping);
        return true;
    }

    bool choosePreferences(DisplayLocale &form, const DisplayLocale &system) override
    {
        PreferencesDialog dialog(form, system, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        form = dialog.form();
        return true;
    }

    std::unique_ptr<ProgressWindow> progress(const QString &title, const QString &text) override
    {
        return std::make_unique<QtProgress>(title, text);
    }

    // std::exit() runs static destructors and atexit handlers but does not unwind the stack, so
    // destructors of the callers' locals do not run.
    [[noreturn]] void endProgram(int exitCode) override { std::exit(exitCode); }

private:
    // Shows itself after half a second of work; events are let through a few times a
    // second so that it paints and its Cancel is seen.
    class QtProgress : public ProgressWindow {
    public:
        QtProgress(const QString &title, const QString &text)
            : dialog_(text, QStringLiteral("Cancel"), 0, 1000, QApplication::activeWindow())
        {
            dialog_.setWindowTitle(title);
            // Events are processed in the middle of the caller's work, so the other windows must
            // take no input meanwhile.
            dialog_.setWindowModality(Qt::ApplicationModal);
            dialog_.setMinimumDuration(500);
            // With these two on, reaching 1000 would reset and hide the window; instead it stays
            // until the object is destroyed.
            dialog_.setAutoClose(false);
            dialog_.setAutoReset(false);
            dialog_.setValue(0);
            sinceEvents_.start();
        }
        bool update(int permille) override
        {
            // Calls may come as often as the work likes: at 40, 80 and 120 ms after the last
            // refresh only the third repaints. The final 1000 is never held back, and values
            // outside 0 to 1000 are clamped. A click on Cancel is noticed only when events run, so
            // it can show in the result a few calls later.
            if (sinceEvents_.elapsed() >= 100 || permille >= 1000) {
                dialog_.setValue(qBound(0, permille, 1000));
                QApplication::processEvents();
                sinceEvents_.restart();
            }
            return !dialog_.wasCanceled();
        }

    private:
        QProgressDialog dialog_;
        QElapsedTimer sinceEvents_;
    };
};

} // namespace

void Dialogs::installQt() { install(std::make_unique<QtDialogs>()); }
