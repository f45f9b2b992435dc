// File > Import... and File > Export (Export CSV..., Spreadsheet (.xlsx)...): the window's
// side of the exchange library, which does the reading and writing.
#include "CatalogueWindow.h"

#include "core/Dialogs.h"
#include "core/Text.h"
#include "exchange/Export.h"
#include "exchange/Import.h"
#include "exchange/Spreadsheet.h"
#include "print/PhotoImage.h"

#include <QDir>
#include <QFileInfo>

namespace {

const int ShownProblems = 15;

void tell(const QString &title, const QString &text, MessageIcon icon)
{
    MessageBox box;
    box.title = title;
    box.text = text;
    box.icon = icon;
    Dialogs::service().message(box);
}

bool askYesNo(const QString &title, const QString &text)
{
    MessageBox box;
    box.title = title;
    box.text = text;
    box.icon = MessageIcon::Question;
    box.buttons = Button::Yes | Button::No;
    box.defaultButton = Button::No;
    return Dialogs::service().message(box) == Button::Yes;
}

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

QString separatorName(QChar separator)
{
    if (separator == QLatin1Char(';'))
        return QStringLiteral("semicolons");
    if (separator == QLatin1Char('\t'))
        return QStringLiteral("tabs");
    return QStringLiteral("commas");
}

ColumnMapping mappingOf(const Exchange::ImportPlan &plan)
{
    ColumnMapping m;
    m.title = QStringLiteral("Import Columns");
    const QString kind = plan.format == QLatin1String("CSV")
        ? QStringLiteral("CSV, %1, separated by %2").arg(plan.encoding, separatorName(plan.separator))
        : plan.format;
    m.summary = QStringLiteral("%1 %2 will be imported from %3 (%4). Choose the field of each column, or "
                               "\"skip\".")
                    .arg(plan.rows)
                    .arg(plan.rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
                    .arg(shown(plan.path), kind);
    if (!plan.skipped.isEmpty())
        m.note = QStringLiteral("These fields of the collection match no field here and are skipped: ")
            + plan.skipped.join(QStringLiteral(", ")) + QLatin1Char('.');
    m.columns = plan.columns;
    m.sample = plan.sample;
    m.choices << QStringLiteral("skip");
    for (const Exchange::ExchangeField &f : Exchange::exchangeFields())
        m.choices << f.caption;
    if (plan.readPhoto)
        m.choices << Exchange::photoCaption(); // the choice of Exchange::photoTarget()
    for (const int t : plan.targets)
        m.chosen.push_back(t + 1);
    m.dateOrders = Exchange::dateOrderNames();
    m.dateOrder = int(plan.dateOrder);
    return m;
}

void applyMapping(const ColumnMapping &m, Exchange::ImportPlan &plan)
{
    for (int c = 0; c < plan.targets.size() && c < m.chosen.size(); ++c)
        plan.targets[c] = m.chosen.at(c) - 1;
    plan.dateOrder = Exchange::DateOrder(qBound(0, m.dateOrder, 2));
}

// "Line 4: why", one a line, the first few of them.
QString problemLines(const QVector<Exchange::RowProblem> &problems)
{
    QString text;
    for (int i = 0; i < problems.size() && i < ShownProblems; ++i)
        text += QStringLiteral("Line %1: %2\n").arg(problems.at(i).line).arg(problems.at(i).reason);
    if (problems.size() > ShownProblems)
        text += QStringLiteral("... and %1 more\n").arg(problems.size() - ShownProblems);
    return text;
}

// The rows that cannot be read, and the question whether to import the others.
bool importDespiteProblems(const Exchange::ImportCheck &check)
{
    const QString text = QStringLiteral("%1 %2 cannot be read:\n\n")
                             .arg(check.problems.size())
                             .arg(check.problems.size() == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
        + problemLines(check.problems);
    if (check.good == 0) {
        tell(QStringLiteral("Can't Import"), text + QStringLiteral("\nNo row can be read; nothing was imported."),
             MessageIcon::Exclamation);
        return false;
    }
    return askYesNo(QStringLiteral("Import"),
                    text + QStringLiteral("\nImport the other %1 rows? No imports nothing.").arg(check.good));
}

// Where an export's dialog starts: the collection's name in the dialogs' folder, with
// `ending` (".csv", " catalogue").
QString exportStart(const QString &folder, const QString &collection, const QString &ending)
{
    return QDir(folder).filePath(QFileInfo(clipped(collection)).completeBaseName() + ending);
}

// Asks where an export goes: the name gets `suffix` when it has none, and an existing file
// is replaced only when the user says so. Empty when the user cancels.
QString askExportFile(const QString &title, const QString &filter, const QString &suffix,
                      const QString &start, QVector<FileDialogOption> &options)
{
    FileDialog dialog;
    dialog.kind = FileDialogKind::Save;
    dialog.title = title;
    dialog.filter = filter;
    dialog.startPath = start;
    dialog.asksBeforeReplacing = false;
    dialog.options = options;
    QString path = Dialogs::service().fileDialog(dialog);
    if (path.isEmpty())
        return QString();
    options = dialog.options;
    if (QFileInfo(path).suffix().isEmpty())
        path += (path.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + suffix;
    if (QFileInfo::exists(path) &&
        !askYesNo(title,
                  shown(path) + QStringLiteral(" already exists.\nDo you want to replace it?")))
        return QString();
    return path;
}

QString exportedTo(int written, const QString &path)
{
    return QStringLiteral("%1 entries were exported to\n%2").arg(written).arg(shown(path));
}

} // namespace

bool CatalogueWindow::entrySavedFirst()
{
    if (shown_.RECORDCHANGED() == 1 || shown_.PENDINGADD() != 0) {
        saveEntry();
        if (shown_.RECORDCHANGED() == 1)
            return false;
    }
    return true;
}

void CatalogueWindow::importEntries()
{
    // The entry being edited is saved first: the list is read afresh after the import.
    if (!entrySavedFirst())
        return;
    FileDialog dialog;
    dialog.kind = FileDialogKind::Open;
    dialog.title = QStringLiteral("Import");
    dialog.filter = QStringLiteral("Spreadsheet (CSV) or Tellico|*.CSV *.TXT *.TC *.XML|ALL|*.*");
    dialog.startPath = dialogFolder();
    const QString path = Dialogs::service().fileDialog(dialog);
    if (path.isEmpty())
        return;

    Exchange::ImportPlan plan;
    QString error;
    if (!Exchange::planImport(path, &plan, &error, &PhotoImage::fromFile)) {
        tell(QStringLiteral("Can't Import"),
             shown(path) + QStringLiteral("\ncannot be imported: ") + error
                 + QStringLiteral("\n\nThe collection has been left as it is."),
             MessageIcon::Exclamation);
        return;
    }
    ColumnMapping mapping = mappingOf(plan);
    if (!Dialogs::service().mapColumns(mapping))
        return;
    applyMapping(mapping, plan);

    const Exchange::ImportCheck check = Exchange::checkImport(plan);
    if (!check.problems.isEmpty() && !importDespiteProblems(check))
        return;

    const TrovelRecord shownEntry = TL;
    int added = 0;
    QVector<Exchange::RowProblem> photoProblems;
    Exchange::ImportEnd end;
    {
        const std::unique_ptr<ProgressWindow> progress = Dialogs::service().progress(
            QStringLiteral("Import"), QStringLiteral("Importing %1 entries from %2").arg(check.good).arg(shown(path)));
        end = Exchange::runImport(plan, TROVEL::file(), TL, [&](int permille) { return progress->update(permille); },
                                  &added, &error, &photoProblems);
    }
    if (end != Exchange::ImportEnd::Done) {
        TL = shownEntry;
        if (end == Exchange::ImportEnd::Failed)
            tell(QStringLiteral("Can't Import"),
                 error + QStringLiteral("\n\nNothing was imported; the collection has been left as it is."),
                 MessageIcon::Exclamation);
        return;
    }
    // The list, the tabs and the categories are read afresh from the file, which stays
    // open (a reopen would only check it and copy it again); like every purge, this starts
    // the undo list anew.
    startViewAfresh();
    showFileFromStart();
    if (check.cutLines.isEmpty() && photoProblems.isEmpty())
        return;
    QString text = QStringLiteral("%1 entries were imported.").arg(added);
    if (!check.cutLines.isEmpty())
        text += QStringLiteral(" Text longer than its field was cut to fit on %1 %2: %3.")
                    .arg(check.cutLines.size())
                    .arg(check.cutLines.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
                    .arg(Exchange::lineList(check.cutLines));
    if (!photoProblems.isEmpty())
        text += QStringLiteral("\n\n") + Exchange::photosNotRead(int(photoProblems.size())) + QStringLiteral(":\n\n")
            + problemLines(photoProblems).trimmed();
    tell(QStringLiteral("Import"), text,
         photoProblems.isEmpty() ? MessageIcon::Information : MessageIcon::Exclamation);
}

void CatalogueWindow::exportEntries()
{
    // What the window shows is what is written: the entry being edited is saved first.
    if (!entrySavedFirst())
        return;
    const QString title = QStringLiteral("Export CSV");
    QVector<FileDialogOption> options{
        {QStringLiteral("Protect against spreadsheet formulas"), false}};
    const QString path =
        askExportFile(title, QStringLiteral("CSV|*.CSV|ALL|*.*"), QStringLiteral("csv"),
                      exportStart(dialogFolder(), TROVELFILE, QStringLiteral(".csv")), options);
    if (path.isEmpty())
        return;
    int written = 0;
    QString error;
    const Exchange::CsvCells cells =
        options.at(0).checked ? Exchange::CsvCells::FormulasProtected : Exchange::CsvCells::Exact;
    if (!Exchange::exportCsv(TROVEL::file(), path, &written, &error, cells)) {
        tell(QStringLiteral("Can't Export"), error, MessageIcon::Exclamation);
        return;
    }
    tell(title, exportedTo(written, path), MessageIcon::Information);
}

void CatalogueWindow::exportSpreadsheet()
{
    if (!entrySavedFirst())
        return;
    const QString title = QStringLiteral("Export Spreadsheet");
    QVector<FileDialogOption> options;
    const QString path = askExportFile(
        title, QStringLiteral("Spreadsheet (.xlsx)|*.XLSX|ALL|*.*"), QStringLiteral("xlsx"),
        exportStart(dialogFolder(), TROVELFILE, QStringLiteral(".xlsx")), options);
    if (path.isEmpty())
        return;
    int written = 0;
    QString error;
    if (!Exchange::exportXlsx(TROVEL::file(), path, DisplayLocale::shown(), &written, &error)) {
        tell(QStringLiteral("Can't Export"), error, MessageIcon::Exclamation);
        return;
    }
    tell(title, exportedTo(written, path), MessageIcon::Information);
}
