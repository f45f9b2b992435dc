/*
 * Words the reports' shared phrases for entry counts, amounts in cents and today's date, leaving
 * number and date formats to SummaryText.
 */
#include "ReportLayouts.h"

#include "core/Clock.h"
#include "summary/CollectionSummary.h"

#include <QDate>

namespace ReportText
{

QString entries(int count)
{
    return count == 1 ? QStringLiteral("1 entry")
                      : QStringLiteral("%1 entries").arg(SummaryText::count(count));
}

QString amount(qint64 cents)
{
    return SummaryText::amount(cents);
}

QString valuesAsOf()
{
    return QStringLiteral("Values as of %1")
        .arg(SummaryText::longDate(Clock::dateOfDay(Clock::today())));
}

} // namespace ReportText
