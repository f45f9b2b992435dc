#pragma once
// The report structures of the definitions, in thousandths of an inch, their bands showing
// a ReportFigures. The sixteen menu reports' layouts (ReportCatalogue.cpp) keep their places;
// where their amounts or totals could run into other text, the amounts get the room to
// their left and the totals band is laid out from the sums it shows. The grouped reports'
// layouts (GroupedLayouts.cpp) are built from their content: each column as wide as its
// caption and its widest value (amounts measured with their currency, in the fonts they
// print in), the text columns sharing what is left and wrapping onto more lines.
#include "ReportWriter.h"

// The structure of one of the sixteen (and, as a start, of a grouped report, whose layout
// groupedStructure() gives once its entries are in).
ReportStructure fixedStructure(const ReportDefinition &definition, const ReportFigures &figures);
// The value report's totals band, measured from the totals in `figures`.
ReportBand valueTotalsBand(const ReportFigures &figures);
// A grouped report's structure, measured from `content`.
ReportStructure groupedStructure(const ReportDefinition &definition, const ReportFigures &figures,
                                 const ReportContent &content);

// What the layouts are made of: the report font, the title, the heading box and its
// captions, the frame of header, body and footer, the entry band with its rule.
namespace ReportParts
{
constexpr int N = -1; // a natural size
// The rule's line width is 3 printer dots of 1/300 inch.
constexpr int ruleWidth = 3 * 1000 / 300;
constexpr int outlineWidth = 10;
extern const QColor darkRed;
extern const QColor lightYellow;
FontSpec arial(int points, bool bold = false, bool italic = false, QColor color = Qt::black);
QString qs(const char *text);
ReportControl title(QRect at);
ReportControl subtitle(QRect at, const char *text);
ReportControl headingBox(int y, int height);
ReportControl heading(QRect at, const char *text, bool right = false);
ReportControl rule();
ReportBand footer();
ReportStructure frame(int headerHeight, int bodyTop = 2000);
ReportBand detail(int height); // an entry band with its rule
} // namespace ReportParts

// Texts the layouts share.
namespace ReportText
{
// "1 entry", "12 entries".
QString entries(int count);
// An amount in cents as the reports print sums: in full, in the display form.
QString amount(qint64 cents);
// "Values as of January 3, 2027", in the display form's order with the locale's month names.
QString valuesAsOf();
} // namespace ReportText
