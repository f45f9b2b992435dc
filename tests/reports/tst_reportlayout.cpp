// Every report's pages, laid out for collections that push them (long names, amounts from a
// cent to ten billion, entries without values or dates), in two locales and on two papers:
// no text over another, none past its column or the page, in the page files and in the PDF
// made from them (read back with pdftotext -bbox); the grouped reports print every word of
// every name and every amount with its currency; and the totals of the value report, the
// valuation, the inventory and the summary agree on one file.
#include "ReportTestSupport.h"
#include "TestSupport.h"

#include "core/DisplayLocale.h"
#include "core/Errors.h"
#include "print/ReportPage.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportWriter.h"
#include "reports/Reports.h"
#include "summary/CollectionSummary.h"

#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace ReportTest;

namespace
{

const QSize letter(8500, 11000);
const QSize a4(8268, 11693);

// Entries that fill every field a report is sorted or grouped by, with names as long as a
// name may be (45 characters), long
// series and categories, and amounts from 0.01 to 9,999,999,999.99; some have no value,
// no purchase price or no dates.
std::vector<Fill> demandingEntries()
{
    struct Row {
        const char *name, *series, *number, *category, *location, *value, *price;
        bool dated;
    };
    const Row rows[] = {
        {"Kraftwerk – Trans-Europa Express (Remastered)",
         "Electronic Pioneers of the Seventies and Eighties", "12",
         "Records and Other Recorded Music", "Living room, left-hand shelf behind the glass door",
         "9999999999.99", "9999999999.99", true},
        {"Mercedes Sosa – Gracias a la Vida", "Voices of Latin America", "3",
         "Records and Other Recorded Music", "Living room, left-hand shelf behind the glass door",
         "0.01", "0.01", true},
        {"Miles Davis – Kind of Blue", "Jazz Classics", "1", "Records and Other Recorded Music",
         "Attic", "", "1281.09", false},
        {"Aureus of Hadrian", "Roman Gold", "7", "Coins", "Bank safe deposit box 1142",
         "1234567.89", "", true},
        {"Denarius", "Roman Silver", "x", "Coins", "Bank safe deposit box 1142", "120.50", "99.95",
         false},
        {"Angel with Harp and a Name Beyond Any Column", "Christmas Angels", "4", "Figurines", "",
         "120", "89.5", true},
        {"Winter Maiden", "Four Seasons", "", "", "Attic", "", "", false},
    };
    std::vector<Fill> entries;
    int i = 0;
    for (const Row &row : rows) {
        ++i;
        entries.push_back([row, i](TrovelRecord &r) {
            r.NAME = QString::fromUtf8(row.name);
            r.SERIES = QString::fromUtf8(row.series);
            r.SERIESNUM = QString::fromUtf8(row.number);
            r.CATEGORY = QString::fromUtf8(row.category);
            r.LOCATION = QString::fromUtf8(row.location);
            r.VALUE = QString::fromUtf8(row.value);
            r.PURPRICE = QString::fromUtf8(row.price);
            r.MANUF = QStringLiteral("Manufactured by an Old Family Firm of Makers %1").arg(i);
            r.ARTIST = QStringLiteral("Artist %1").arg(i);
            r.CONDITION =
                i % 2 ? QStringLiteral("Near Mint, sleeve with ring wear") : QStringLiteral("Good");
            r.YEAR = QString::number(1950 + i);
            r.CUSTOM1 = QStringLiteral("STK-%1").arg(i * 1111);
            r.CUSTOM2 = QStringLiteral("Blue");
            r.CUSTOM3 = QStringLiteral("Tall");
            r.LENTTO = QStringLiteral("A Neighbour With a Long Name %1").arg(i);
            r.GIVENTO = QStringLiteral("A Cousin %1").arg(i);
            r.PURFROM = QStringLiteral("Estate sale");
            r.DESCRIPTION = QStringLiteral(
                "Bought at an estate sale together with two others of the same series; "
                "the sleeve carries the previous owner's name in pencil.");
            if (row.dated) {
                r.PURDATE = QString::number(72000 + i * 400);
                r.DATELENT = QString::number(80000 + i);
                r.DATEGIVEN = QString::number(79000 + i);
            }
        });
    }
    return entries;
}

// Entries with names and categories only: no values, no prices, no dates.
std::vector<Fill> bareEntries()
{
    std::vector<Fill> entries;
    for (int i = 1; i <= 4; ++i)
        entries.push_back([i](TrovelRecord &r) {
            r.NAME = QStringLiteral("Plain Entry %1").arg(i);
            r.CATEGORY = i % 2 ? QStringLiteral("Stamps") : QString();
            r.SERIES = QStringLiteral("Definitives");
            r.SERIESNUM = QString::number(i * 2);
            r.LOCATION = QStringLiteral("Album %1").arg(i % 2);
        });
    return entries;
}

struct Written {
    std::vector<ReportPage> pages;
    QString pdf;
    QString error; // why nothing was written
};

// Writes the report as the command line does, keeping its page files, then its PDF.
Written writeReport(const ReportDefinition &definition, const QString &collection, QSize paper,
                    const QString &pdf)
{
    Written out;
    KeyedFile &file = TROVEL::file();
    file.setName(collection);
    file.open(KeyedFile::Read | KeyedFile::DenyNone);
    if (Errors::code() != 0) {
        out.error = Errors::text();
        return out;
    }
    QStringList names;
    {
        ReportWriter writer(definition, file, paper);
        bool opened = false;
        if (!writer.readsEntries()) {
            opened = writer.open([&names](const QString &page) { names << page; });
        } else {
            file.setKey(definition.key);
            for (file.next(); Errors::code() == 0; file.next()) {
                if (TL.DELETED != 0)
                    continue;
                if (!opened &&
                    !(opened = writer.open([&names](const QString &page) { names << page; })))
                    break;
                writer.entry(TL, file.position());
            }
        }
        if (!opened) {
            out.error = writer.nothingToPrint(collection);
        } else {
            writer.finish();
            for (const QString &name : names) {
                ReportPage page;
                QString error;
                if (!readReportPage(name, page, error))
                    out.error = error;
                out.pages.push_back(page);
            }
            if (out.error.isEmpty() && exportPdf(names, pdf, QStringLiteral("layout"), out.error))
                out.pdf = pdf;
        }
    }
    file.close();
    return out;
}

// The box a text takes on its page: from its left end to its right, and from the top of
// its capitals to the bottom of its descenders (a little inside the font's whole height,
// so that lines set at the font's spacing touch without overlapping).
QRectF boxOf(const ReportPage &page, const PageItem &text)
{
    const qreal size = page.fonts[size_t(text.font)].points * 1000.0 / 72.0;
    return QRectF(text.textLeft(), text.y - 0.72 * size, text.w, 0.92 * size);
}

bool overlap(const QRectF &a, const QRectF &b, qreal slack)
{
    return a.left() + slack < b.right() && b.left() + slack < a.right() &&
           a.top() + slack < b.bottom() && b.top() + slack < a.bottom();
}

// What is wrong with a page's texts: one over another, past its column or past the page.
QStringList faultsOf(const ReportPage &page)
{
    QStringList faults;
    std::vector<const PageItem *> texts;
    for (const PageItem &item : page.items)
        if (item.kind == PageItem::Text && !item.text.trimmed().isEmpty())
            texts.push_back(&item);
    const QRectF paper(0, 0, page.size.width(), page.size.height());
    for (size_t i = 0; i < texts.size(); ++i) {
        const PageItem &t = *texts[i];
        const QRectF box = boxOf(page, t);
        if (!paper.contains(box))
            faults << QStringLiteral("\"%1\" runs off the page").arg(t.text);
        if (box.left() < t.left - 2 || box.right() > t.right + 2)
            faults << QStringLiteral("\"%1\" (%2 to %3) runs past its column (%4 to %5)")
                          .arg(t.text)
                          .arg(box.left())
                          .arg(box.right())
                          .arg(t.left)
                          .arg(t.right);
        for (size_t j = i + 1; j < texts.size(); ++j)
            if (overlap(box, boxOf(page, *texts[j]), 1))
                faults << QStringLiteral("\"%1\" and \"%2\" overlap").arg(t.text, texts[j]->text);
    }
    return faults;
}

struct PdfWord {
    int page = 0;
    QRectF box; // points
    QString text;
};

QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(5000) || !p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The words of a PDF with their boxes, and the pages' sizes, as pdftotext -bbox reads them.
std::vector<PdfWord> wordsOf(const QString &pdf, std::vector<QSizeF> &pages)
{
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    static const QRegularExpression tag(
        QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|<word xMin=\"([0-9.-]+)\" "
                       "yMin=\"([0-9.-]+)\" "
                       "xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    for (QRegularExpressionMatchIterator it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).isEmpty()) {
            pages.push_back(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
            continue;
        }
        PdfWord w;
        w.page = int(pages.size());
        w.box = QRectF(QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()),
                       QPointF(m.captured(5).toDouble(), m.captured(6).toDouble()));
        w.text = m.captured(7);
        words.push_back(w);
    }
    return words;
}

// The middle of a word's line: pdftotext gives each word its font's whole height, which
// lines set at the font's spacing share.
QRectF middleOf(const QRectF &box)
{
    return box.adjusted(0, box.height() * 0.25, 0, -box.height() * 0.25);
}

QStringList pdfFaults(const QString &pdf, QString *text)
{
    QStringList faults;
    std::vector<QSizeF> pages;
    const std::vector<PdfWord> words = wordsOf(pdf, pages);
    if (pages.empty())
        return {QStringLiteral("pdftotext read no page of %1").arg(pdf)};
    for (size_t i = 0; i < words.size(); ++i) {
        const PdfWord &w = words[i];
        *text += w.text + QLatin1Char(' ');
        const QSizeF &size = pages[size_t(w.page - 1)];
        if (!QRectF(QPointF(0, 0), size).contains(middleOf(w.box)))
            faults << QStringLiteral("\"%1\" on page %2 runs off it").arg(w.text).arg(w.page);
        for (size_t j = i + 1; j < words.size() && words[j].page == w.page; ++j)
            if (overlap(middleOf(w.box), middleOf(words[j].box), 0.3))
                faults << QStringLiteral("\"%1\" and \"%2\" overlap on page %3")
                              .arg(w.text, words[j].text)
                              .arg(w.page);
    }
    return faults;
}

QString unescaped(QString text)
{
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    return text;
}

// Switches the display form and the locale's month names, and back.
struct Locale {
    explicit Locale(const QString &name)
    {
        QLocale::setDefault(QLocale(name));
        DisplayLocale::setShown(DisplayLocale::of(QLocale(name)));
    }
    ~Locale()
    {
        QLocale::setDefault(QLocale::c());
        DisplayLocale::setShown(DisplayLocale::plain());
    }
};

std::vector<QString> allTexts(const std::vector<ReportPage> &pages)
{
    std::vector<QString> texts;
    for (const ReportPage &page : pages)
        for (const PageItem &item : page.items)
            if (item.kind == PageItem::Text)
                texts.push_back(item.text);
    return texts;
}

bool holds(const std::vector<QString> &texts, const QString &text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

class TestReportLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void nothingOverlapsOrRunsOver_data();
    void nothingOverlapsOrRunsOver();
    void totalsAgree_data();
    void totalsAgree();

private:
    QString demanding_, bare_;
};

void TestReportLayout::initTestCase()
{
    TestSupport::isolate();
    TestSupport::scriptDialogs();
    demanding_ = TestSupport::tempPath(QStringLiteral("demanding.TRV"));
    bare_ = TestSupport::tempPath(QStringLiteral("bare.TRV"));
    QVERIFY(makeCollection(demanding_, demandingEntries()));
    QVERIFY(makeCollection(bare_, bareEntries()));
}

void TestReportLayout::cleanup()
{
    if (TROVEL::file().isOpen())
        TROVEL::file().close();
}

void TestReportLayout::nothingOverlapsOrRunsOver_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("collection");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QSize>("paper");
    for (const ReportDefinition &def : reportDefinitions())
        for (const char *collection : {"demanding", "bare"})
            for (const char *locale : {"en_US", "de_DE"})
                for (const auto &[paperName, paper] :
                     {std::pair{"Letter", letter}, std::pair{"A4", a4}})
                    QTest::addRow("%s, %s, %s, %s", def.name, collection, locale, paperName)
                        << QString::fromLatin1(def.name) << QString::fromLatin1(collection)
                        << QString::fromLatin1(locale) << paper;
}

void TestReportLayout::nothingOverlapsOrRunsOver()
{
    QFETCH(QString, report);
    QFETCH(QString, collection);
    QFETCH(QString, locale);
    QFETCH(QSize, paper);
    const Locale shown(locale);
    const ReportDefinition *def = reportNamed(report);
    QVERIFY(def);
    const bool demanding = collection == QLatin1String("demanding");
    const QString pdf = TestSupport::tempPath(QStringLiteral("layout.pdf"));
    const Written written = writeReport(*def, demanding ? demanding_ : bare_, paper, pdf);
    if (written.pdf.isEmpty()) {
        // Only a report by a field that none of these entries fills has nothing to print.
        QVERIFY2(!demanding && written.error.startsWith(QLatin1String("No entry ")),
                 qPrintable(written.error));
        return;
    }
    QStringList faults;
    for (size_t p = 0; p < written.pages.size(); ++p) {
        QCOMPARE(written.pages[p].size, paper);
        for (const QString &fault : faultsOf(written.pages[p]))
            faults << QStringLiteral("page %1: %2").arg(p + 1).arg(fault);
    }
    QString pdfText;
    faults << pdfFaults(written.pdf, &pdfText);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    // Blank dates print nothing, not their separators alone.
    const std::vector<QString> texts = allTexts(written.pages);
    static const QRegularExpression separatorsAlone(QStringLiteral("^[\\s/.-]+$"));
    for (const QString &t : texts)
        QVERIFY2(!separatorsAlone.match(t).hasMatch(), qPrintable(QStringLiteral("\"%1\"").arg(t)));

    if (!demanding || !(def->grouped() || def->family == ReportDefinition::Family::Value))
        return;
    // The grouped reports cut no name, and every amount keeps its currency however large.
    pdfText = unescaped(pdfText);
    if (def->grouped())
        for (const Fill &fill : demandingEntries()) {
            TrovelRecord r;
            fill(r);
            if (def->family == ReportDefinition::Family::Checklist && r.SERIES.isEmpty())
                continue;
            for (const QString &word : r.NAME.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                QVERIFY2(pdfText.contains(word),
                         qPrintable(QStringLiteral("%1 of %2 in %3").arg(word, r.NAME, pdfText)));
        }
    if (def->totals())
        for (qint64 cents : {qint64(999999999999), qint64(1), qint64(123456789)}) {
            const QString amount = SummaryText::amount(cents);
            QVERIFY2(amount.contains(DisplayLocale::shown().currencySymbol), qPrintable(amount));
            QVERIFY2(holds(texts, amount), qPrintable(amount));
        }
}

void TestReportLayout::totalsAgree_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("en_US") << QStringLiteral("en_US");
    QTest::newRow("de_DE") << QStringLiteral("de_DE");
}

void TestReportLayout::totalsAgree()
{
    // The value report, the valuation and the inventory total every entry, as the summary
    // does, and say how many have no value.
    QFETCH(QString, locale);
    const Locale shown(locale);
    KeyedFile &file = TROVEL::file();
    file.setName(demanding_);
    file.open(KeyedFile::Read | KeyedFile::DenyNone);
    QCOMPARE(Errors::code(), 0);
    const CollectionSummary summary = CollectionSummary::of(file);
    file.close();
    QCOMPARE(summary.entries, qint64(7));
    const QString value = SummaryText::amount(summary.valueCents);
    const QString price = SummaryText::amount(summary.purchaseCents);
    const QString withoutValue = SummaryText::count(summary.entries - summary.valued);
    struct Expected {
        const char *report;
        QString withoutValueLine;
    } reports[] = {
        {"Print Sorted by Value - Totals",
         QStringLiteral("Entries without a value: %1 (not listed above)").arg(withoutValue)},
        {"Valuation by Category", QStringLiteral("Entries without a value: %1").arg(withoutValue)},
        {"Insurance Inventory", QStringLiteral("Entries without a value: %1").arg(withoutValue)},
    };
    for (const Expected &e : reports) {
        const Written written =
            writeReport(*reportNamed(QString::fromLatin1(e.report)), demanding_, letter,
                        TestSupport::tempPath(QStringLiteral("totals.pdf")));
        QVERIFY2(written.error.isEmpty(), qPrintable(written.error));
        // The totals are the last page's last amounts.
        const std::vector<QString> last = allTexts({written.pages.back()});
        QVERIFY2(holds(last, value),
                 qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(e.report), value)));
        QVERIFY2(holds(last, price),
                 qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(e.report), price)));
        QVERIFY2(holds(last, e.withoutValueLine), qPrintable(e.withoutValueLine));
    }
}

QTEST_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
