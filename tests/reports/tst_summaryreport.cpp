// The collection summary as a report, through the real run and engine: the figures, both
// charts, the ten most valuable and the loans of the hand-worked collection on the pages
// in order; an empty collection still gets its page, saying so; many loans run on over
// pages; the exported PDF read back as text.
#include "ReportTestSupport.h"
#include "SummaryFixture.h"

#include "reports/Reports.h"

#include <QProcess>
#include <QTest>

using namespace ReportTest;
using namespace SummaryFixture;

namespace {

// The texts of `texts` that are among `wanted`, in the order they were drawn.
QStringList inOrder(const QStringList &texts, const QStringList &wanted)
{
    QStringList found;
    for (const QString &t : texts)
        if (wanted.contains(t))
            found << t;
    return found;
}

// What a poppler tool prints for `arguments`; empty when it cannot run.
QString poppler(const QString &tool, const QStringList &arguments)
{
    QProcess p;
    p.start(tool, arguments);
    if (!p.waitForStarted(3000) || !p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestSummaryReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::isolate(); }
    void init() { TROVEL::USED = 0; }
    void cleanup() { closeFile(); }

    void handWorkedCollection();
    void emptyCollectionSaysSo();
    void manyLoansRunOnOverPages();
    void exportedPdfReadsBack();
};

void TestSummaryReport::handWorkedCollection()
{
    writeFile(QStringLiteral("report.TRV"), handFixture());
    PreviewAnswer preview(Response::Cancelled);
    QVERIFY(runReportOfMenuItem(summaryReportDefinition().control));
    QCOMPARE(preview.calls, 1);
    const QStringList texts = preview.allTexts();

    for (const char *shown : {"Trovella - ", "Collection Summary", "Collection: report.TRV",
                              "Entries:", "6", "Total value:", "$511.00", "$490.00",
                              "$5.50 over 3 entries with a value and a purchase price",
                              "1 entry with a value that is not a number: counted as without a value.",
                              "Value by Category", "Purchases by Year", "2019", "2021",
                              "The Ten Most Valuable", "Lent Out, Longest First"})
        QVERIFY2(texts.contains(QString::fromUtf8(shown)), shown);
    // The value chart's bars, largest first, each with its amount.
    QCOMPARE(inOrder(texts, L({"(No Category)", "Figurines", "Plush"})).mid(0, 3),
             L({"(No Category)", "Figurines", "Plush"}));
    QVERIFY(texts.indexOf(QStringLiteral("$300.00")) < texts.indexOf(QStringLiteral("$165.50")));
    // The ten most valuable, then the loans, longest lent first.
    QCOMPARE(inOrder(texts, L({"Doll", "Angel", "Bear", "Fox (Forest)"})),
             L({"Doll", "Angel", "Bear", "Fox (Forest)", "Doll", "Angel", "Fox (Forest)"}));
    QCOMPARE(inOrder(texts, L({"Bob", "Ann", "Dan"})), L({"Bob", "Ann", "Dan"}));
    QVERIFY(texts.contains(QStringLiteral("1/15/23")));
    // Nothing of the header, the deleted entry or the replaced version.
    for (const char *never : {"Header", "Ghost", "Ghost keeper", "$9,999.00", "1999"})
        QVERIFY2(!texts.contains(QString::fromUtf8(never)), never);
    QCOMPARE(TROVEL::USED, 0);
}

void TestSummaryReport::emptyCollectionSaysSo()
{
    writeFile(QStringLiteral("empty.TRV"), {header()});
    PreviewAnswer preview(Response::Cancelled);
    QVERIFY(runReportOfMenuItem(summaryReportDefinition().control));
    QCOMPARE(preview.calls, 1);
    QCOMPARE(int(preview.pages.size()), 1);
    const QStringList texts = preview.allTexts();
    QVERIFY(texts.contains(QStringLiteral("$0.00")));
    QCOMPARE(texts.count(QStringLiteral("The collection has no entries yet.")), 4);
    QVERIFY(texts.contains(QStringLiteral("none to tell: no entry has both a value and a purchase price")));
}

void TestSummaryReport::manyLoansRunOnOverPages()
{
    std::vector<Entry> entries{header()};
    for (int i = 1; i <= 60; ++i) {
        Entry e = entry(QByteArray("Lent %1").replace("%1", QByteArray::number(100 + i)).constData(), "Things");
        e.lentTo = QStringLiteral("Friend");
        e.dateLent = QString::number(day(2020, 1, 1) + i);
        entries.push_back(e);
    }
    writeFile(QStringLiteral("loans.TRV"), entries);
    PreviewAnswer preview(Response::Cancelled);
    QVERIFY(runReportOfMenuItem(summaryReportDefinition().control));
    QVERIFY(preview.pages.size() >= 2);
    const QStringList texts = preview.allTexts();
    QCOMPARE(texts.count(QStringLiteral("Friend")), 60);
    QVERIFY(texts.indexOf(QStringLiteral("Lent 101")) < texts.indexOf(QStringLiteral("Lent 160")));
    QCOMPARE(texts.count(QStringLiteral("Page #")), int(preview.pages.size()));
}


// The pages exported as the preview exports them: the PDF's text holds the figures, both
// charts' labels and amounts, the top ten and the loans, and the charts are no pictures.
void TestSummaryReport::exportedPdfReadsBack()
{
    writeFile(QStringLiteral("pdf.TRV"), handFixture());
    const QString pdf = TestSupport::tempPath(QStringLiteral("summary.pdf"));
    QString error;
    bool exported = false;
    ReportRun::hooks().preview = [&](PreviewQueue &queue) {
        QStringList files;
        for (const PreviewImage &image : queue.rows())
            files << image.PRINTPREVIEWIMAGE;
        exported = exportPdf(files, pdf, QStringLiteral("Collection Summary"), error);
        GLOBALRESPONSE = Response::Cancelled;
    };
    QVERIFY(runReportOfMenuItem(summaryReportDefinition().control));
    ReportRun::hooks().preview = nullptr;
    QVERIFY2(exported, qPrintable(error));

    const QString text = poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (text.isEmpty())
        QSKIP("pdftotext (poppler-utils) cannot run here");
    for (const char *shown : {"Collection Summary", "Collection: pdf.TRV", "Total value:", "$511.00",
                              "Total purchase price:", "$490.00", "Value by Category",
                              "(No Category)", "$300.00", "$165.50", "Purchases by Year", "2019",
                              "2021", "The Ten Most Valuable", "Fox (Forest)",
                              "Lent Out, Longest First", "1/15/23", "Bob", "Dan"})
        QVERIFY2(text.contains(QString::fromUtf8(shown)), shown);
    QVERIFY(!text.contains(QStringLiteral("Ghost")));
    // Drawn, not pasted in: the PDF holds no image (pdfimages lists only its two heading lines).
    const QString images = poppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QCOMPARE(images.trimmed().split(QLatin1Char('\n')).size(), 2);
}

QTEST_MAIN(TestSummaryReport)
#include "tst_summaryreport.moc"
