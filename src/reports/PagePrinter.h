#pragma once
// Printing a report's page files (print/ReportPage.h) on the default printer, and the paper
// the reports lay their pages out on. The only part of the program that talks to a printer
// (Qt Print Support); the report engine itself needs Qt Gui only.
#include <QSize>
#include <QString>

#include <memory>

// The default printer's default paper, portrait, in thousandths of an inch; without a
// default printer the locale's (localePaperSize, print/ReportEngine.h).
QSize defaultPaperSize();

// One print job on the default printer: begin, one printPage per page image, end. Every
// step returns false with errorString() (a sentence for the user) when it fails; after a
// failure nothing more is sent and the job is abandoned.
class PagePrinter {
public:
    PagePrinter();
    ~PagePrinter();             // abandons a job that was not ended
    PagePrinter(const PagePrinter &) = delete;
    PagePrinter &operator=(const PagePrinter &) = delete;

    bool begin(const QString &jobName);
    bool printPage(const QString &fileName);
    bool end();
    QString printerName() const;
    QString errorString() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
