/*
 * Decides from the raw arguments whether the program runs a command or opens the window, then
 * creates the matching Qt application object and reads the arguments through one shared parser.
 * Export, import and report each check their arguments and files first, then do the work and hand
 * back the exit code: 0 for done, 1 for a failure, 2 for a command line used wrongly. Results go
 * to stdout; errors, warnings and notes go to stderr. The application object has to exist before
 * the arguments are parsed, and the name and version have to be set by then.
 */
#include "CommandLine.h"

#include "cataloguewindow/CatalogueWindow.h"
#include "core/CheckOpen.h"
#include "core/DisplayLocale.h"
#include "core/FieldKinds.h"
#include "core/Trovel.h"
#include "exchange/Collection.h"
#include "exchange/Csv.h"
#include "exchange/Export.h"
#include "exchange/Import.h"
#include "exchange/Spreadsheet.h"
#include "exchange/WebCatalogue.h"
#include "print/PhotoImage.h"
#include "print/ReportEngine.h"
#include "reports/Reports.h"
#include "ui/QtDialogs.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {

// Called right after the application object is made and before readArguments(), because --version
// prints the name and version set here and then ends the program.
void nameTheProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("Trovella"));
    // QStringLiteral takes only a literal, so TROVELLA_VERSION has to be a macro that expands to a
    // quoted string.
    QCoreApplication::setApplicationVersion(QStringLiteral(TROVELLA_VERSION));
    // Lets the desktop match the program's windows to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.trovella.Trovella"));
}

// A message on stderr, after the program's name, as command-line tools give them.
int fail(const QString &message, int code = 1)
{
    // Qt::endl also flushes, so the message is out before the program goes on or ends. The code is
    // handed back unchanged, which lets a caller write "return fail(...)"; callers that only want
    // to warn drop it and carry on.
    QTextStream(stderr) << QStringLiteral("trovella: ") << message << Qt::endl;
    return code;
}

// Only results go through here to stdout, so a script can pipe them, such as the list of reports,
// without notes or errors mixed in.
void say(const QString &message)
{
    QTextStream(stdout) << message << Qt::endl;
}

// Shown by --help as the application's description. The text is written by hand, so a command or
// option changed in readArguments() or in the command functions has to be changed here too.
const QString &commandsText()
{
    static const QString text = QStringLiteral(
        "Trovella, the catalogue of a collection.\n"
        "\n"
        "Without a command, opens the catalogue window. Commands, which need no display:\n"
        "  trovella export FILE.TRV OUT.csv [--protect-formulas] [--force]\n"
        "      writes every entry to a CSV file, every cell exactly as stored; with\n"
        "      --protect-formulas, a cell starting with = + - @, a tab or a carriage\n"
        "      return (other than a plain number) gets a leading apostrophe, so that a\n"
        "      spreadsheet opening the file shows it as text instead of running it\n"
        "  trovella export FILE.TRV OUT.xlsx [--force]\n"
        "      writes every entry to a spreadsheet file: amounts as numbers, dates as\n"
        "      dates, every other cell as text, never as a formula\n"
        "  trovella export FILE.TRV OUTDIR --html [--purchase-prices] [--force]\n"
        "      writes a web catalogue into the folder OUTDIR: index.html, which any\n"
        "      browser opens from the disk, and a page per entry with its photo; the\n"
        "      purchase date, seller and price only with --purchase-prices\n"
        "  trovella import FILE.TRV IN.csv [--date-order mdy|dmy|ymd] [--decimal point|comma]\n"
        "                                 [--keep-other-columns] [--skip-bad-rows] [--sheet NAME]\n"
        "      adds the entries of a CSV file, a spreadsheet (.xlsx, .ods: its first\n"
        "      sheet, or the one --sheet names) or a Tellico collection (.tc), creating\n"
        "      FILE.TRV when there is none; a CSV column \"Photo\" names image files\n"
        "      (relative to the CSV's folder) that become the entries' photos\n"
        "  trovella report FILE.TRV --report NAME --pdf OUT.pdf [--force]\n"
        "      writes a report of the Reports menu as a PDF file\n"
        "  trovella --list-reports\n"
        "      lists the names of the reports");
    return text;
}

// What the command line asked for, as plain values, so that the commands do not depend on the
// parser. For a command, positional holds the command word first: "export a.TRV b.csv" gives three
// entries, with the collection at index 1. For the window it holds just the file. The strings are
// empty when their option was not given, and an option given an empty value looks the same.
struct Arguments {
    QStringList positional;
    bool force = false;
    bool skipBad = false;
    bool protectFormulas = false;
    bool keepOtherColumns = false;
    bool html = false;
    bool purchasePrices = false;
    QString sheet;
    QString dateOrder;
    QString decimal;
    QString report;
    QString pdf;
    bool listReports = false;
};

// Reads the arguments, for the window and the commands alike; --help, --version and
// arguments it cannot read end the program here, with their text.
Arguments readArguments(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(commandsText());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("The collection file to open; without one, the "
                                                "file open the last time."),
                                 QStringLiteral("[FILE.TRV]"));
    const QCommandLineOption force(
        QStringLiteral("force"),
        QStringLiteral("Replace an output file that exists, and write from a collection "
                       "that the full check finds damaged (with a warning)."));
    const QCommandLineOption skipBad(QStringLiteral("skip-bad-rows"),
                                     QStringLiteral("Import the rows that can be read when others cannot."));
    const QCommandLineOption protectFormulas(
        QStringLiteral("protect-formulas"),
        QStringLiteral(
            "Export CSV cells that a spreadsheet would run as formulas after an apostrophe."));
    const QCommandLineOption html(
        QStringLiteral("html"),
        QStringLiteral("Export a web catalogue: a folder that any browser opens."));
    const QCommandLineOption purchasePrices(
        QStringLiteral("purchase-prices"),
        QStringLiteral("Show the purchase date, seller and price in the web catalogue too."));
    const QCommandLineOption dateOrder(QStringLiteral("date-order"),
                                       QStringLiteral("The order of dates in the file: mdy, dmy or ymd."),
                                       QStringLiteral("order"));
    const QCommandLineOption decimal(
        QStringLiteral("decimal"),
        QStringLiteral("The mark before the cents of amounts in the file: point or comma."),
        QStringLiteral("mark"));
    const QCommandLineOption keepOthers(
        QStringLiteral("keep-other-columns"),
        QStringLiteral("Keep the columns that match no field, or a field already "
                       "taken, as \"Column: value\" lines in the description."));
    const QCommandLineOption sheet(
        QStringLiteral("sheet"),
        QStringLiteral("The sheet of the workbook to import, by its name."),
        QStringLiteral("name"));
    const QCommandLineOption report(QStringLiteral("report"), QStringLiteral("The report to write, by its name."),
                                    QStringLiteral("name"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("The PDF file the report is written to."),
                                 QStringLiteral("file"));
    const QCommandLineOption listReports(QStringLiteral("list-reports"), QStringLiteral("List the reports' names."));
    // Each option is known to the parser whatever the command, so one that a command has no use
    // for, such as --pdf with export, is accepted and has no effect there. An option missing from
    // this list would be refused as unknown.
    parser.addOptions({force, skipBad, protectFormulas, html, purchasePrices, dateOrder, decimal, keepOthers,
                       sheet, report, pdf, listReports});
    parser.process(app);
    Arguments args;
    args.positional = parser.positionalArguments();
    args.force = parser.isSet(force);
    args.skipBad = parser.isSet(skipBad);
    args.protectFormulas = parser.isSet(protectFormulas);
    args.html = parser.isSet(html);
    args.purchasePrices = parser.isSet(purchasePrices);
    // value() gives the last one when an option is repeated, so "--date-order mdy --date-order
    // dmy" reads as dmy, and an empty string when it is absent. The words are not checked here;
    // decideForms() does that for the date order and the decimal mark.
    args.dateOrder = parser.value(dateOrder);
    args.decimal = parser.value(decimal);
    args.keepOtherColumns = parser.isSet(keepOthers);
    args.sheet = parser.value(sheet);
    args.report = parser.value(report);
    args.pdf = parser.value(pdf);
    args.listReports = parser.isSet(listReports);
    return args;
}

// Writes the web catalogue for exportCommand(), which has already counted the arguments. It has
// its own rules for an output that exists, because the output is a folder and not a file.
int exportWebCommand(const QString &collection, const QString &output, const Arguments &args)
{
    const Exchange::WebFolder there = Exchange::webFolderAt(output);
    // This refusal comes before --force is looked at, so --force can replace an earlier web
    // catalogue but never a folder that holds something else.
    if (there == Exchange::WebFolder::Other)
        return fail(
            QStringLiteral("%1 already exists and is not a web catalogue; name a new folder.")
                .arg(output));
    if (there == Exchange::WebFolder::Catalogue && !args.force)
        return fail(QStringLiteral("%1 already holds a web catalogue; give --force to replace it.")
                        .arg(output));
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    QString error;
    if (!Exchange::openCollection(file, collection, false, &error))
        return fail(error);
    Exchange::WebCatalogueOptions options;
    options.title = QFileInfo(collection).completeBaseName();
    options.purchasePrices = args.purchasePrices;
    // The command line has no window that has set the shown form, so the user's saved preferences
    // are read here, over the system's locale.
    options.form = DisplayLocale::fromSettings(QLocale::system());
    int written = 0;
    const bool ok = Exchange::exportWebCatalogue(file, output, options, &written, &error);
    // Closed before the result is looked at, so success and failure both leave the collection
    // closed.
    file.close();
    if (!ok)
        return fail(error);
    // The path is filled in last: chained arg() calls also replace markers brought in by earlier
    // values, and a path may contain a "%1" of its own, while a number cannot.
    say(QStringLiteral("Exported %1 entries to %2.")
            .arg(written)
            .arg(QDir::toNativeSeparators(QDir(output).filePath(QStringLiteral("index.html")))));
    return 0;
}

// Writes a CSV file, a spreadsheet or, through exportWebCommand(), a web catalogue. The checks run
// from cheap to costly: the argument count, the output's existence, opening the collection, then
// the search for damage; the output is written only after all of them.
int exportCommand(const Arguments &args)
{
    // Three because the command word counts: "export", the collection and the output.
    if (args.positional.size() != 3)
        return fail(
            QStringLiteral(
                "usage: trovella export FILE.TRV OUT.csv|OUT.xlsx [--protect-formulas] [--force]\n"
                "       trovella export FILE.TRV OUTDIR --html [--purchase-prices] [--force]"),
            2);
    const QString collection = args.positional.at(1);
    const QString output = args.positional.at(2);
    // Handed over before the check for an existing output below, which would treat a folder as a
    // file to be replaced.
    if (args.html)
        return exportWebCommand(collection, output, args);
    // The output's extension chooses the kind of file; every other name is a CSV file.
    const bool spreadsheet =
        QFileInfo(output).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
    if (QFileInfo::exists(output) && !args.force)
        return fail(QStringLiteral("%1 already exists; give --force to replace it.").arg(output));
    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    QString error;
    if (!Exchange::openCollection(file, collection, false, &error))
        return fail(error);
    // The search is told about --force as well. Without --force any damage found ends the export
    // here, before the output is touched.
    const QString damage = damageFoundIn(file, collection, args.force);
    if (!damage.isEmpty() && !args.force)
        return fail(damage);
    // Reached only with --force: fail() is called for its message alone and its code is dropped,
    // so the export goes on and still ends with 0 if the writing succeeds.
    if (!damage.isEmpty())
        fail(damage);
    int written = 0;
    const bool ok =
        spreadsheet
            // Amounts carry the user's currency symbol, as the window's export gives them.
            ? Exchange::exportXlsx(file, output, DisplayLocale::fromSettings(QLocale::system()),
                                   &written, &error)
            : Exchange::exportCsv(file, output, &written, &error,
                                  args.protectFormulas ? Exchange::CsvCells::FormulasProtected
                                                       : Exchange::CsvCells::Exact);
    file.close();
    if (!ok)
        return fail(error);
    say(QStringLiteral("Exported %1 entries to %2.").arg(written).arg(QDir::toNativeSeparators(output)));
    return 0;
}

// "IN.csv:4: why" on stderr, one a line, as compilers name the lines they refuse.
void listProblems(const QString &input, const QVector<Exchange::RowProblem> &problems)
{
    for (const Exchange::RowProblem &p : problems)
        QTextStream(stderr) << input << QLatin1Char(':') << p.line << QStringLiteral(": ") << p.reason << Qt::endl;
}

// Like fail() but with no exit code, for what the user should know while the command carries on.
// It uses stderr to keep stdout for the result.
void note(const QString &message)
{
    QTextStream(stderr) << QStringLiteral("trovella: ") << message << Qt::endl;
}

// Where each column goes, on stderr: its field, the description's lines, or why it is skipped.
void tellColumns(const Exchange::ImportPlan &plan, const QVector<int> &proposed)
{
    // A target below photoTarget() is an index into exchangeFields(); photoTarget() and
    // otherColumnsTarget() are special values, and -1 is a skipped column. The targets passed in
    // `proposed` are those from before importCommand() turned unwanted other columns into -1,
    // which is the only way left to tell why a column is skipped.
    const Exchange::ImportMapping &m = plan.mapping;
    for (int c = 0; c < plan.columns.size(); ++c) {
        const QString column = plan.columns.at(c);
        const int t = m.targets.at(c);
        if (t >= 0 && t < Exchange::photoTarget()) {
            note(QStringLiteral("column \"%1\" goes to %2")
                     .arg(column, Exchange::exchangeFields().at(t).caption));
        } else if (t == Exchange::photoTarget()) {
            note(QStringLiteral("column \"%1\" names the photos").arg(column));
        } else if (t == Exchange::otherColumnsTarget()) {
            note(QStringLiteral("column \"%1\" goes into the description as \"%1: ...\" lines")
                     .arg(column));
        } else if (proposed.at(c) == Exchange::otherColumnsTarget()) {
            // If two columns match one field and the other one has it, matchColumn() still names
            // the field, so the note says it is taken; a negative result means that no field
            // matches at all.
            const int field = Exchange::matchColumn(column);
            const QString why = field >= 0
                                    ? QStringLiteral("its field %1 is taken by another column")
                                          .arg(Exchange::exchangeFields().at(field).caption)
                                    : QStringLiteral("no field matches it");
            // Both values go in with one arg() call, which fills the markers in a single pass, so
            // a column whose own name contains "%2" is printed as it is.
            note(QStringLiteral(
                     "column \"%1\" is skipped: %2 (give --keep-other-columns to keep it in the "
                     "description)")
                     .arg(column, why));
        } else if (plan.imageColumns.contains(c)) {
            note(QStringLiteral(
                     "column \"%1\" is skipped: an entry's photo comes from the first image field")
                     .arg(column));
        } else {
            note(QStringLiteral("column \"%1\" is skipped: it holds nothing").arg(column));
        }
    }
}

// The date order and the decimal marks: as given, or as the file settles them; false
// with the message when the file leaves one open and the command line gives none.
bool decideForms(const Arguments &args, Exchange::ImportPlan &plan, QString *error)
{
    // Changes the plan's mapping in place. The dates are settled first, so when both forms are
    // open or wrong only the date message is given. Messages about a bad option value begin with
    // "--", and importCommand() relies on that to choose its exit code.
    Exchange::ImportMapping &m = plan.mapping;
    if (!args.dateOrder.isEmpty()) {
        if (!Exchange::dateOrderOf(args.dateOrder, &m.dateOrder)) {
            *error = QStringLiteral("--date-order must be mdy, dmy or ymd, not \"%1\"")
                         .arg(args.dateOrder);
            return false;
        }
    } else {
        const Exchange::DateDecision dates = Exchange::dateDecision(plan);
        if (!dates.settled) {
            *error = QStringLiteral(
                         "dates such as %1 could be read either way; give --date-order dmy or "
                         "--date-order mdy")
                         .arg(dates.examples.first().value);
            return false;
        }
        m.dateOrder = dates.order;
    }
    if (!args.decimal.isEmpty()) {
        // The mark may be typed in capitals or with spaces around it, so "Comma" is taken as
        // comma.
        const QString mark = args.decimal.trimmed().toLower();
        if (mark != QLatin1String("point") && mark != QLatin1String("comma")) {
            *error =
                QStringLiteral("--decimal must be point or comma, not \"%1\"").arg(args.decimal);
            return false;
        }
        // A mark given by the user holds for every column and the amounts are not examined; fill()
        // keeps the list's length, one mark per column. With "--decimal comma" each column gets
        // Comma, whatever its field.
        m.decimalMarks.fill(mark == QLatin1String("comma") ? Exchange::DecimalMark::Comma
                                                           : Exchange::DecimalMark::Point);
        return true;
    }
    // Without --decimal each amount column is settled by itself, so one file may mix both marks.
    // The first column that stays open ends the import, and its name is in the message.
    for (int c = 0; c < plan.columns.size(); ++c) {
        const int t = m.targets.at(c);
        if (t < 0 || t >= Exchange::photoTarget() ||
            Exchange::exchangeFields().at(t).kind != FieldKind::Amount)
            continue;
        const Exchange::AmountDecision amounts = Exchange::amountDecision(plan, c);
        if (!amounts.settled) {
            *error =
                QStringLiteral("amounts such as %1 in column \"%2\" could be read either way; give "
                               "--decimal point or --decimal comma")
                    .arg(amounts.examples.first().value, plan.columns.at(c));
            return false;
        }
        m.decimalMarks[c] = amounts.mark;
    }
    return true;
}

// What the import reads the dates and amounts as, on stderr.
void tellForms(const Exchange::ImportPlan &plan)
{
    // Comes after decideForms(), which has put the final date order and marks into the mapping.
    // For a workbook sheet one note is enough, because the cells carry their own types.
    const Exchange::ImportMapping &m = plan.mapping;
    if (!plan.sheet.isEmpty()) {
        note(QStringLiteral("dates and numbers read as the sheet's cells type them"));
        return;
    }
    if (Exchange::hasDates(plan))
        note(QStringLiteral("dates read as %1")
                 .arg(Exchange::dateOrderNames().at(int(m.dateOrder))));
    for (int c = 0; c < plan.columns.size(); ++c) {
        const int t = m.targets.at(c);
        const Exchange::ColumnForms &forms = plan.forms.at(c);
        if (t >= 0 && t < Exchange::photoTarget() &&
            Exchange::exchangeFields().at(t).kind == FieldKind::Amount &&
            forms.decimalPoint + forms.decimalComma + forms.eitherAmount > 0)
            note(QStringLiteral("amounts in column \"%1\" read with a %2")
                     .arg(plan.columns.at(c), Exchange::decimalMarkName(m.decimalMarks.at(c))));
    }
}

// Plans the import, settles and reports how columns, dates and amounts are read, and checks the
// rows, all before the collection is opened or created. A refusal up to that point therefore
// leaves no new file behind and an existing one untouched.
int importCommand(const Arguments &args)
{
    if (args.positional.size() != 3)
        return fail(
            QStringLiteral("usage: trovella import FILE.TRV IN.csv [--date-order mdy|dmy|ymd] "
                           "[--decimal point|comma] [--keep-other-columns] [--skip-bad-rows] "
                           "[--sheet NAME]"),
            2);
    const QString collection = args.positional.at(1);
    const QString input = args.positional.at(2);
    QString error;
    Exchange::ImportPlan plan;
    if (!Exchange::planImport(input, &plan, &error, &PhotoImage::fromFile, args.sheet))
        return fail(QStringLiteral("%1: %2").arg(input, error));
    if (plan.sheets.size() > 1)
        note(QStringLiteral("sheet \"%1\" read, of %2 (give --sheet NAME for another)")
                 .arg(plan.sheet, plan.sheets.join(QStringLiteral(", "))));
    // Kept before the replacement below, for tellColumns(). With --keep-other-columns the plan
    // stays as proposed; otherwise every column meant for the description becomes -1 and is
    // skipped.
    const QVector<int> proposed = plan.mapping.targets;
    if (!args.keepOtherColumns)
        std::replace(plan.mapping.targets.begin(), plan.mapping.targets.end(),
                     Exchange::otherColumnsTarget(), -1);
    // A wrong option value, as in "--decimal must be point or comma", is a usage error and gives
    // 2; a file whose dates or amounts are ambiguous gives 1.
    if (!decideForms(args, plan, &error))
        return fail(error, error.startsWith(QStringLiteral("--")) ? 2 : 1);
    tellColumns(plan, proposed);
    tellForms(plan);

    const Exchange::ImportCheck check = Exchange::checkImport(plan);
    listProblems(input, check.problems);
    // The list of problems may be shorter than their count. With 250 bad rows of which 100 are
    // listed, the note says that 150 more cannot be read.
    if (check.problemCount > check.problems.size())
        note(QStringLiteral("and %1 more rows that cannot be read")
                 .arg(Exchange::countText(check.problemCount - check.problems.size())));
    if (check.problemCount > 0 && !args.skipBad)
        return fail(
            QStringLiteral("%1 rows cannot be read; nothing was imported (give --skip-bad-rows to "
                           "import the other %2).")
                .arg(Exchange::countText(check.problemCount))
                .arg(Exchange::countText(check.good)));
    // Also stops an import with no rows at all, where there are no problems to report, and one
    // with --skip-bad-rows whose rows are all bad. An empty collection is thus never created.
    if (check.good == 0)
        return fail(QStringLiteral("no row can be read; nothing was imported."));

    TrovelRecord buffer;
    KeyedFile file(trovelDeclaration(), buffer);
    // Has to be asked before createCollection(), after which the file would exist in either case.
    // It decides further down whether a failed import may delete the file.
    const bool created = !QFileInfo::exists(collection);
    if (created ? !Exchange::createCollection(file, buffer, collection, &error)
                : !Exchange::openCollection(file, collection, true, &error))
        return fail(error);
    int added = 0;
    QVector<Exchange::RowProblem> photoProblems;
    const Exchange::ImportEnd end = Exchange::runImport(plan, file, buffer, nullptr, &added, &error, &photoProblems);
    file.close();
    if (end != Exchange::ImportEnd::Done) {
        // Only a collection made by this run is removed; one that was there before is left in
        // place. The file is closed first because some platforms refuse to delete an open file.
        if (created)
            QFile::remove(collection);
        return fail(error + QStringLiteral("; nothing was imported."));
    }
    // The entries of photos that cannot be read are imported without them.
    listProblems(input, photoProblems);
    // Photo problems do not change the outcome: the entries are in, so the command still reports
    // them as imported and ends with 0.
    if (!photoProblems.isEmpty())
        QTextStream(stderr) << QStringLiteral("trovella: ") << Exchange::photosNotRead(int(photoProblems.size()))
                            << Qt::endl;
    say(QStringLiteral("Imported %1 entries into %2.").arg(added).arg(QDir::toNativeSeparators(collection)));
    return 0;
}

// Writes one report as a PDF. Only two positional arguments are expected, the command word and the
// collection, because the report's name and the output come as options; leaving out either option
// is a usage error.
int reportCommand(const Arguments &args)
{
    if (args.positional.size() != 2 || args.report.isEmpty() || args.pdf.isEmpty())
        return fail(QStringLiteral("usage: trovella report FILE.TRV --report NAME --pdf OUT.pdf [--force]"), 2);
    const QString collection = args.positional.at(1);
    if (!QFileInfo::exists(collection))
        return fail(QStringLiteral("%1: no such collection file.").arg(collection));
    if (QFileInfo::exists(args.pdf) && !args.force)
        return fail(QStringLiteral("%1 already exists; give --force to replace it.").arg(args.pdf));
    // A report reads as the window would print it, in the user's form of amounts and dates.
    DisplayLocale::setShown(DisplayLocale::fromSettings(QLocale::system()));
    QString error, warning;
    // The collection is passed by name and is not opened here. A failure fills `error` and ends
    // with 1; a warning is printed below through fail(), whose code is dropped, and the command
    // still ends with 0.
    if (!exportReportToPdf(collection, args.report, args.pdf, error, args.force, &warning))
        return fail(error);
    if (!warning.isEmpty())
        fail(warning);
    say(QStringLiteral("Wrote \"%1\" to %2.").arg(args.report, QDir::toNativeSeparators(args.pdf)));
    return 0;
}

// Reports lay out their pages with fonts, which need a GUI application; with no display
// it draws offscreen.
bool needsFonts(int argc, char *argv[])
{
    // Looks at every argument, because --list-reports may stand anywhere. A match by chance, such
    // as a file called "report" in an export, only means that the GUI application is used where
    // the plain one would do.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "report") == 0 || qstrcmp(argv[i], "--list-reports") == 0)
            return true;
    return false;
}

// Runs one command without a window. The application object is held through its base class, so the
// rest is the same for both kinds, and it lives until the command has returned.
int runCommand(int argc, char *argv[])
{
    std::unique_ptr<QCoreApplication> app;
    if (needsFonts(argc, argv)) {
        // Qt picks its platform plugin while the application object is being constructed, so this
        // has to be set before. A platform that the user has set is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    nameTheProgram();
    const Arguments args = readArguments(*app);
    // Looked at before the command word, so "export a.TRV b.csv --list-reports" prints the names
    // and exports nothing.
    if (args.listReports) {
        for (const QString &name : reportNames())
            say(name);
        return 0;
    }
    // value(0) gives an empty string when there are no positional arguments, where at(0) would not
    // be allowed.
    const QString command = args.positional.value(0);
    if (command == QLatin1String("export"))
        return exportCommand(args);
    if (command == QLatin1String("import"))
        return importCommand(args);
    if (command == QLatin1String("report"))
        return reportCommand(args);
    return 0; // --help and --version have ended the program
}

// A command, or a request that needs no window (help, version, the reports' names).
bool runsHeadless(int argc, char *argv[])
{
    if (argc < 2)
        return false;
    // Works on the raw arguments, because the kind of application object depends on the answer and
    // the parser needs that object. A command counts only as the first argument; a collection file
    // called "export" can still be opened as "./export".
    const QByteArray first(argv[1]);
    if (first == "export" || first == "import" || first == "report")
        return true;
    // These requests are found at any place, so "my.TRV --help" prints the help without opening a
    // window or needing a display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h" || a == "--help-all" || a == "--version" || a == "-v" || a == "-?"
            || a == "--list-reports")
            return true;
    }
    return false;
}

// Opens the catalogue window on the file named, if any. The file is checked before anything is set
// up, so a wrong name is reported on stderr and no window appears.
int runWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    nameTheProgram();
    const QStringList files = readArguments(app).positional;
    if (files.size() > 1)
        return fail(QStringLiteral("give one collection file to open, not %1").arg(files.size()), 2);
    QString file;
    if (!files.isEmpty()) {
        const QFileInfo info(files.first());
        if (!info.exists())
            return fail(QStringLiteral("%1: no such file").arg(files.first()));
        if (info.isDir())
            return fail(QStringLiteral("%1: is a folder, not a collection file").arg(files.first()));
        // Made absolute, so the name still means the same file if the working directory changes
        // later. With no argument `file` stays empty, and the window is opened without a name.
        file = info.absoluteFilePath();
    }

    // The dialogs, the form of amounts and dates, and the help file are set up before
    // DISPLAYTROVEL() opens the window that depends on them.
    Dialogs::installQt();
    DisplayLocale::setShown(DisplayLocale::fromSettings(QLocale::system()));
    removeAbandonedPageFolders(); // left by a copy of the program killed during a report
    nameHelpFile(QStringLiteral("TRV.HLP"));
    DISPLAYTROVEL(file);
    return 0;
}

} // namespace

namespace CommandLine {

// The one way in from outside: exactly one of the two paths runs, and each creates its own
// application object, since Qt allows one at a time.
int run(int argc, char *argv[])
{
    if (runsHeadless(argc, argv))
        return runCommand(argc, argv);
    return runWindow(argc, argv);
}

} // namespace CommandLine
