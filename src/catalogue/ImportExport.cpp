// File > Import... and File > Export (Export CSV..., Spreadsheet (.xlsx)..., Web
// Catalogue...): the catalogue's side of the exchange library, which does the reading and
// writing.
#include "Catalogue.h"

#include "core/Dialogs.h"
#include "core/DisplayLocale.h"
#include "core/Text.h"
#include "exchange/Export.h"
#include "exchange/Import.h"
#include "exchange/Spreadsheet.h"
#include "exchange/WebCatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

// Rows beyond this number are counted rather than listed: with 40 problems a message shows 15
// lines and then "... and 25 more".
const int ShownProblems = 15;

// For text the user reads only. The paths handed to the exchange library keep the form the file
// dialog returned.
QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

QString separatorName(QChar separator)
{
    if (separator == QLatin1Char(';'))
        return QStringLiteral("semicolons");
    if (separator == QLatin1Char('\t'))
        return QStringLiteral("tabs");
    return QStringLiteral("commas");
}

// The plan as the dialog shows it: the field of each column, the date order and the decimal
// marks the file settles (stated) or leaves open (asked, the user's own preselected).
ColumnMapping mappingOf(const Exchange::ImportPlan &plan)
{
    ColumnMapping m;
    m.title = QStringLiteral("Import Columns");
    // The words in brackets of the summary: a CSV plan gives its encoding and separator, a plan
    // with a sheet gives format and sheet, as in XLSX, sheet "Finds", and one without a sheet
    // gives its format alone.
    const QString kind =
        plan.format == QLatin1String("CSV") ? QStringLiteral("CSV, %1, separated by %2")
                                                  .arg(plan.encoding, separatorName(plan.separator))
        : plan.sheet.isEmpty() ? plan.format
                               : QStringLiteral("%1, sheet \"%2\"").arg(plan.format, plan.sheet);
    // The path and the kind go in through a single arg() call, after the numbers. A percent sign
    // with a digit in a file name is therefore kept as text and not taken for a place still to be
    // filled.
    m.summary = QStringLiteral("%1 %2 will be imported from %3 (%4). Choose the field of each column, or "
                               "\"skip\".")
                    .arg(plan.rows)
                    .arg(plan.rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
                    .arg(shown(plan.path), kind);
    // Names the columns whose preset target is the description, so that the user sees before
    // importing where their values would go. With no such column the note stays empty.
    QStringList others;
    for (int c = 0; c < plan.columns.size(); ++c)
        if (plan.mapping.targets.at(c) == Exchange::otherColumnsTarget())
            others << plan.columns.at(c);
    if (!others.isEmpty())
        m.note =
            QStringLiteral(
                "These columns match no field, or a field another column fills, and go into the "
                "description as \"Column: value\" lines unless you choose otherwise: ") +
            others.join(QStringLiteral(", ")) + QLatin1Char('.');
    m.columns = plan.columns;
    m.sample = plan.sample;
    // The order of the choices is a contract with applyMapping(): a choice's index is the target
    // number plus one. "skip" comes first because a skipped column has target -1.
    m.choices << QStringLiteral("skip");
    for (const Exchange::ExchangeField &f : Exchange::exchangeFields())
        m.choices << f.caption;
    // The choices of Exchange::photoTarget() and Exchange::otherColumnsTarget(), in that order.
    m.choices << Exchange::photoCaption() << Exchange::otherColumnsCaption();
    // Target -1 becomes choice 0, "skip", and target 0 becomes choice 1, the first field. There is
    // one entry for each column, in column order, and applyMapping() takes the one away again.
    for (const int t : plan.mapping.targets)
        m.chosen.push_back(t + 1);
    m.dateOrders = Exchange::dateOrderNames();
    m.dateOrder = int(plan.mapping.dateOrder);
    // A question is put only when the file's own dates do not settle the order. The code then
    // counts on at least one example being there, since first() must not be called on an empty
    // list.
    const Exchange::DateDecision dates = Exchange::dateDecision(plan);
    if (!dates.settled) {
        m.dateQuestion = QStringLiteral("Dates such as %1 could be read either way:")
                             .arg(dates.examples.first().value);
        for (const Exchange::TwoWayValue &date : dates.examples)
            m.dateQuestion += QLatin1Char('\n') + Exchange::dateBothWays(date);
    }
    // One question at most for each column, and only for a column that goes to an amount field and
    // whose decimal mark is open. The range tests on t come before the field lookup, as -1 (skip)
    // and the targets from photoTarget() on have no place in exchangeFields().
    for (int c = 0; c < plan.columns.size(); ++c) {
        const Exchange::AmountDecision amounts = Exchange::amountDecision(plan, c);
        const int t = plan.mapping.targets.at(c);
        if (amounts.settled || t < 0 || t >= Exchange::photoTarget() ||
            Exchange::exchangeFields().at(t).kind != FieldKind::Amount)
            continue;
        ColumnMapping::AmountQuestion q;
        // Columns without a question are passed over, so a question's place in the list is not its
        // column's number. If only column 3 is in doubt, amountQuestions holds one item, and its
        // column of 3 is what leads applyMapping() back to decimalMarks[3].
        q.column = c;
        const Exchange::TwoWayValue &example = amounts.examples.first();
        q.question =
            QStringLiteral("Amounts in \"%1\" such as %2 (line %3) could be read either way:")
                .arg(plan.columns.at(c), example.value)
                .arg(example.line);
        // The readings are listed with the point first and the comma second. applyMapping() takes
        // index 1 for the comma, so this order and the test there must change together.
        for (const Exchange::DecimalMark mark :
             {Exchange::DecimalMark::Point, Exchange::DecimalMark::Comma})
            q.readings << QStringLiteral("%1: %2 is %3")
                              .arg(Exchange::decimalMarkName(mark), example.value,
                                   Exchange::amountReadAs(example.value, mark));
        // The mark's enum number serves as the index of the preselected reading, so the numbering
        // of DecimalMark has to follow the order of the readings above.
        q.chosen = int(plan.mapping.decimalMarks.at(c));
        m.amountQuestions.push_back(q);
    }
    return m;
}

// The way back from mappingOf(): writes the dialog's choices into the plan, which checkImport()
// and runImport() then work from. It runs after each round of the dialog and overwrites what the
// round before had set.
void applyMapping(const ColumnMapping &m, Exchange::ImportPlan &plan)
{
    Exchange::ImportMapping &mapping = plan.mapping;
    // Stops at the shorter of the two lists, so columns without an answer keep the target they
    // had. Choice 0 gives -1 (skip), choice 3 gives target 2.
    for (int c = 0; c < mapping.targets.size() && c < m.chosen.size(); ++c) {
        const int t = m.chosen.at(c) - 1;
        // The photo's choice means nothing without a reader of photos.
        mapping.targets[c] = t == Exchange::photoTarget() && !plan.readPhoto ? -1 : t;
    }
    // The bound keeps the cast within 0 to 2: an index of -1 would become 0, and 5 would become 2.
    mapping.dateOrder = Exchange::DateOrder(qBound(0, m.dateOrder, 2));
    for (const ColumnMapping::AmountQuestion &q : m.amountQuestions)
        if (q.column >= 0 && q.column < mapping.decimalMarks.size())
            mapping.decimalMarks[q.column] =
                q.chosen == 1 ? Exchange::DecimalMark::Comma : Exchange::DecimalMark::Point;
}

// "Line 4: why", one a line, the first few of them, and how many more there are of `count`.
QString problemLines(const QVector<Exchange::RowProblem> &problems, qint64 count = -1)
{
    // Without a count the list is taken as complete. A caller whose list holds only some of the
    // problems passes the full number, so that the "more" line counts rows that are not in the
    // list as well.
    if (count < 0)
        count = problems.size();
    QString text;
    for (int i = 0; i < problems.size() && i < ShownProblems; ++i)
        text += QStringLiteral("Line %1: %2\n").arg(problems.at(i).line).arg(problems.at(i).reason);
    if (count > ShownProblems)
        text += QStringLiteral("... and %1 more\n").arg(Exchange::countText(count - ShownProblems));
    return text;
}

// The rows that cannot be read, and the question whether to import the others.
bool importDespiteProblems(const Exchange::ImportCheck &check)
{
    const QString text =
        QStringLiteral("%1 %2 cannot be read:\n\n")
            .arg(Exchange::countText(check.problemCount))
            .arg(check.problemCount == 1 ? QStringLiteral("row") : QStringLiteral("rows")) +
        problemLines(check.problems, check.problemCount);
    // With nothing left to import there is no question to ask. False sends importEntries() back to
    // the column dialog, where another choice of fields may make the rows readable.
    if (check.good == 0) {
        Dialogs::service().tell(QStringLiteral("Can't Import"),
                                text +
                                    QStringLiteral("\nNo row can be read; nothing was imported."),
                                MessageIcon::Exclamation);
        return false;
    }
    return Dialogs::service().ask(
        QStringLiteral("Import"),
        text + QStringLiteral("\nImport the other %1 rows? No imports nothing and goes back to the "
                              "columns.")
                   .arg(check.good));
}

// Where an export's dialog starts: the collection's name in the dialogs' folder, with
// `ending` (".csv", " catalogue").
QString exportStart(const QString &folder, const QString &collection, const QString &ending)
{
    // Only the last extension is dropped: a collection "finds.2.dat" with the ending ".csv" starts
    // the dialog at "finds.2.csv".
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
    // The dialog does not ask about replacing, because the name may still get its suffix below.
    // The question has to be about the file that will really be written.
    dialog.asksBeforeReplacing = false;
    dialog.options = options;
    QString path = Dialogs::service().fileDialog(dialog);
    if (path.isEmpty())
        return QString();
    // The ticks the user set come back in the dialog's options and are handed to the caller
    // through the reference. After a cancelled dialog the caller's options are untouched.
    options = dialog.options;
    // "finds" becomes "finds.csv", and "finds." also becomes "finds.csv" without a second point.
    // "finds.txt" already has a suffix and stays as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += (path.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + suffix;
    if (QFileInfo::exists(path) &&
        !Dialogs::service().ask(
            title, shown(path) + QStringLiteral(" already exists.\nDo you want to replace it?")))
        return QString();
    return path;
}

// The path is filled in last, so nothing in a file name can be mistaken for a place marker.
QString exportedTo(int written, const QString &path)
{
    return QStringLiteral("%1 entries were exported to\n%2").arg(written).arg(shown(path));
}

} // namespace

// Called first by the import and by each export, which stop when it returns false. An Add or Copy
// still pending is sent through saveEntry() too, even when no field was entered. The changed mark
// is read again afterwards: if it is still 1, the save did not go through and the edits exist only
// in the window.
bool Catalogue::entrySavedFirst()
{
    if (shown_.RECORDCHANGED() == 1 || shown_.PENDINGADD() != 0) {
        saveEntry();
        if (shown_.RECORDCHANGED() == 1)
            return false;
    }
    return true;
}

// Runs in stages: save, choose the file, plan it, settle the sheet and the columns, check the
// rows, import, show the result. Up to runImport() the choices are kept in local objects, so a
// cancel on the way simply returns.
void Catalogue::importEntries()
{
    // The entry being edited is saved first: the list is read afresh after the import.
    if (!entrySavedFirst())
        return;
    FileDialog dialog;
    dialog.kind = FileDialogKind::Open;
    dialog.title = QStringLiteral("Import");
    dialog.filter = QStringLiteral(
        "Spreadsheet (CSV, XLSX, ODS) or Tellico|*.CSV *.TXT *.XLSX *.ODS *.TC *.XML|ALL|*.*");
    dialog.startPath = dialogFolder();
    const QString path = Dialogs::service().fileDialog(dialog);
    if (path.isEmpty())
        return;

    Exchange::ImportPlan plan;
    QString error;
    if (!Exchange::planImport(path, &plan, &error, photoReader_)) {
        Dialogs::service().tell(QStringLiteral("Can't Import"),
                                shown(path) + QStringLiteral("\ncannot be imported: ") + error +
                                    QStringLiteral("\n\nThe collection has been left as it is."),
                                MessageIcon::Exclamation);
        return;
    }
    // A workbook of several sheets: the one to import, the first preselected.
    if (plan.sheets.size() > 1) {
        // planImport() has already planned one sheet. The file is planned again only when the user
        // picks a different one, and a negative answer means the user cancelled.
        ListChoice which;
        which.title = QStringLiteral("Import Sheet");
        which.text = QStringLiteral("The workbook has %1 sheets. Import the entries of which one?")
                         .arg(plan.sheets.size());
        which.items = plan.sheets;
        const int chosen = Dialogs::service().choose(which);
        if (chosen < 0)
            return;
        // The sheet's name is taken from which.items and not from plan.sheets, because the call
        // fills the plan anew while it still needs the name.
        if (plan.sheets.at(chosen) != plan.sheet &&
            !Exchange::planImport(path, &plan, &error, photoReader_,
                                  which.items.at(chosen))) {
            Dialogs::service().tell(QStringLiteral("Can't Import"),
                 shown(path) + QStringLiteral("\ncannot be imported: ") + error +
                     QStringLiteral("\n\nThe collection has been left as it is."),
                 MessageIcon::Exclamation);
            return;
        }
    }
    // Until the rows can be imported, or the user cancels: a refused import goes back to
    // the dialog with every choice kept.
    ColumnMapping mapping = mappingOf(plan);
    // The mapping is built once, before the loop, and the same object goes to the dialog each
    // time. Building it inside the loop would lose the user's choices after a refused check.
    Exchange::ImportCheck check;
    do {
        if (!Dialogs::service().mapColumns(mapping))
            return;
        applyMapping(mapping, plan);
        check = Exchange::checkImport(plan);
    } while (!check.problems.isEmpty() && !importDespiteProblems(check));

    // runImport() is given TL, the window's record buffer, to work in. This copy lets the shown
    // entry be put back when the import does not finish.
    const TrovelRecord shownEntry = TL;
    int added = 0;
    QVector<Exchange::RowProblem> photoProblems;
    Exchange::ImportEnd end;
    {
        // The block ends the progress window's life before any message appears. The callback
        // passes on progress in thousandths, so 500 is half way, and returns the window's answer
        // to the import.
        const std::unique_ptr<ProgressWindow> progress = Dialogs::service().progress(
            QStringLiteral("Import"), QStringLiteral("Importing %1 entries from %2").arg(check.good).arg(shown(path)));
        end = Exchange::runImport(plan, file(), TL, [&](int permille) { return progress->update(permille); },
                                  &added, &error, &photoProblems);
    }
    // The buffer is restored for each end other than Done, but only Failed brings a message.
    if (end != Exchange::ImportEnd::Done) {
        TL = shownEntry;
        if (end == Exchange::ImportEnd::Failed)
            Dialogs::service().tell(
                QStringLiteral("Can't Import"),
                error + QStringLiteral(
                            "\n\nNothing was imported; the collection has been left as it is."),
                MessageIcon::Exclamation);
        return;
    }
    // The list, the tabs and the categories are read afresh from the file, which stays
    // open (a reopen would only check it and copy it again); like every purge, this starts
    // the undo list anew.
    startViewAfresh();
    showFileFromStart();
    // A row whose photo could not be read does not stop the import, so these problems are reported
    // after the list is shown again. Without them the import ends with no message.
    if (photoProblems.isEmpty())
        return;
    const QString text = QStringLiteral("%1 entries were imported.\n\n").arg(added) +
                         Exchange::photosNotRead(int(photoProblems.size())) +
                         QStringLiteral(":\n\n") + problemLines(photoProblems).trimmed();
    Dialogs::service().tell(QStringLiteral("Import"), text, MessageIcon::Exclamation);
}

void Catalogue::exportEntries()
{
    // What the window shows is what is written: the entry being edited is saved first.
    if (!entrySavedFirst())
        return;
    const QString title = QStringLiteral("Export CSV");
    // The option starts unticked, so cells are written exactly unless the user asks for
    // protection. It is read back below as options.at(0), so its place in the list matters.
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
    if (!Exchange::exportCsv(file(), path, &written, &error, cells)) {
        Dialogs::service().tell(QStringLiteral("Can't Export"), error, MessageIcon::Exclamation);
        return;
    }
    Dialogs::service().tell(title, exportedTo(written, path), MessageIcon::Information);
}

// Follows the same steps as exportEntries() but has no options to offer, so the list it passes is
// empty. The display locale goes along to the exporter, which the CSV export does without.
void Catalogue::exportSpreadsheet()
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
    if (!Exchange::exportXlsx(file(), path, DisplayLocale::shown(), &written, &error)) {
        Dialogs::service().tell(QStringLiteral("Can't Export"), error, MessageIcon::Exclamation);
        return;
    }
    Dialogs::service().tell(title, exportedTo(written, path), MessageIcon::Information);
}

// The target is a folder and not a file. It therefore uses the dialog directly instead of
// askExportFile(), which would add a suffix to the name, and decides about replacing by what the
// folder holds.
void Catalogue::exportWebCatalogue()
{
    if (!entrySavedFirst())
        return;
    const QString title = QStringLiteral("Web Catalogue");
    FileDialog dialog;
    dialog.kind = FileDialogKind::Save;
    dialog.title = title;
    dialog.filter = QStringLiteral("Folder|*");
    dialog.startPath = exportStart(dialogFolder(), TROVELFILE, QStringLiteral(" catalogue"));
    dialog.asksBeforeReplacing = false;
    dialog.options = {{QStringLiteral("Include purchase prices"), false}};
    const QString path = Dialogs::service().fileDialog(dialog);
    if (path.isEmpty())
        return;
    // A new or empty folder is used without a question, and an earlier web catalogue only after a
    // yes. A folder with other contents is refused outright, with no offer to replace it.
    switch (Exchange::webFolderAt(path)) {
    case Exchange::WebFolder::Absent:
    case Exchange::WebFolder::Empty:
        break;
    case Exchange::WebFolder::Catalogue:
        if (!Dialogs::service().ask(
                title,
                shown(path) +
                    QStringLiteral(" already holds a web catalogue.\nDo you want to replace it?")))
            return;
        break;
    case Exchange::WebFolder::Other:
        Dialogs::service().tell(QStringLiteral("Can't Export"),
             shown(path) +
                 QStringLiteral(
                     " already exists and is not a web catalogue. Choose a new folder name."),
             MessageIcon::Exclamation);
        return;
    }
    Exchange::WebCatalogueOptions web;
    // The pages' title is the collection's file name without folder and last extension, the same
    // base name the dialog proposed before " catalogue".
    web.title = QFileInfo(clipped(TROVELFILE)).completeBaseName();
    web.purchasePrices = dialog.options.at(0).checked;
    web.form = DisplayLocale::shown();
    int written = 0;
    QString error;
    bool ok = false;
    {
        const std::unique_ptr<ProgressWindow> progress = Dialogs::service().progress(
            title, QStringLiteral("Writing the web catalogue to %1").arg(shown(path)));
        ok = Exchange::exportWebCatalogue(file(), path, web, &written, &error,
                                          [&](int permille) { return progress->update(permille); });
    }
    // An export can end unfinished with no error text, and then no message is shown. With a text,
    // it is told.
    if (!ok) {
        if (!error.isEmpty())
            Dialogs::service().tell(QStringLiteral("Can't Export"), error, MessageIcon::Exclamation);
        return;
    }
    Dialogs::service().tell(title,
         exportedTo(written, path) +
             QStringLiteral("\n\nOpen index.html in it with a web browser, or copy the folder "
                            "to a web site as it is."),
         MessageIcon::Information);
}
