/*
 * Computes the figures of a collection in one pass over its file and puts them into words for
 * whoever shows them. CollectionSummary::of() gives scan() a callback that adds each live, named
 * record to the totals, its category, its purchase year, the running top ten and the loans; the
 * lists are put in order after the scan, when the totals are final. figures() and remarks() then
 * word the finished numbers through SummaryText, whose other functions prepare chart rows, axis
 * ticks and labels. StoredAmount::read() decides what counts as an amount, and the scan reaches it
 * through readAmount().
 */
#include "CollectionSummary.h"

#include "core/Clock.h"
#include "core/KeyedFile.h"
#include "core/Picture.h"
#include "core/Text.h"
#include "core/Trovel.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The stored fields the summary reads, by their index in the declaration.
struct SummaryFields {
    int name = indexOf("NAME");
    int category = indexOf("CATEGORY");
    int series = indexOf("SERIES");
    int value = indexOf("VALUE");
    int purchaseDate = indexOf("PURDATE");
    int purchasePrice = indexOf("PURPRICE");
    int deleted = indexOf("DELETED");
    int dateLent = indexOf("DATELENT");
    int lentTo = indexOf("LENTTO");
    int dateGiven = indexOf("DATEGIVEN");
    int givenTo = indexOf("GIVENTO");

    QVector<int> all() const
    {
        // The scan is asked for these fields only, while its callback finds them by declaration
        // index. A field newly read there has to be added to this list as well.
        return {name, category, series, value, purchaseDate, purchasePrice, deleted, dateLent,
                lentTo, dateGiven, givenTo};
    }

    static int indexOf(const char *field)
    {
        const int i = trovelDeclaration().fieldIndex(QLatin1String(field));
        // A misspelt name stops a build with asserts; without them the index becomes 0, so it is
        // never negative.
        Q_ASSERT_X(i >= 0, "SummaryFields", field);
        return std::max(0, i);
    }
};

bool blank(const KeyedFile::StoredField &f)
{
    // Looks at the stored bytes without decoding them. A field of no bytes is blank; any byte
    // other than a space, a tab included, makes it not blank.
    for (int i = 0; i < f.bytes; ++i)
        if (f.utf8[i] != ' ')
            return false;
    return true;
}

const Picture &amountPicture()
{
    static const Picture p(QStringLiteral("N$9.2B"));
    return p;
}

const Picture &datePicture()
{
    static const Picture p(QStringLiteral("d1"));
    return p;
}

using Reading = StoredAmount::Reading;

// A stored amount in cents.
Reading readAmount(const KeyedFile::StoredField &f, qint64 *cents)
{
    // Tested on the raw bytes, so a blank field is not decoded at all. `*cents` is written only
    // when the result is Number, so callers must look at the result first.
    if (blank(f))
        return Reading::Blank;
    return StoredAmount::read(f.text(), cents);
}

// A stored date as a day number, 0 when it is none.
qint32 readDay(const KeyedFile::StoredField &f)
{
    if (blank(f))
        return 0;
    bool ok = false;
    const double v = datePicture().value(f.text(), &ok);
    // The range is tested while the number is still a double, because converting one too large for
    // qint32 is undefined. A stored 0 fails `v < 1`, which leaves 0 free to mean no date.
    if (!ok || v < 1 || v > 2147483647.0 || !Clock::dateOfDay(qint32(v)).isValid())
        return 0;
    return qint32(v);
}

// Value largest first; equal values by name, then the older entry (lower position) first.
bool moreValuable(const ValuableEntry &a, const ValuableEntry &b)
{
    if (a.valueCents != b.valueCents)
        return a.valueCents > b.valueCents;
    const int byName = compareTextNoCase(a.name, b.name);
    if (byName != 0)
        return byName < 0;
    // Two records never share a position, so no two entries tie and the order does not depend on
    // how std::sort treats equals.
    return a.position < b.position;
}

// Longest lent first; entries without a date after those with one; then by name, borrower.
bool lentLonger(const LoanEntry &a, const LoanEntry &b)
{
    // Decided before the days are compared: as a plain number, 0 for no date would come out as the
    // longest loan. With days 0, 80200 and 80100 the order is 80100, 80200, 0.
    if ((a.dayLent == 0) != (b.dayLent == 0))
        return a.dayLent != 0;
    if (a.dayLent != b.dayLent)
        return a.dayLent < b.dayLent;
    if (const int byName = compareTextNoCase(a.name, b.name))
        return byName < 0;
    if (const int byBorrower = compareTextNoCase(a.lentTo, b.lentTo))
        return byBorrower < 0;
    return a.position < b.position;
}

} // namespace

StoredAmount::Reading StoredAmount::read(const QString &stored, qint64 *cents)
{
    if (isBlank(stored))
        return Reading::Blank;
    bool ok = false;
    // The amount is rounded to cents, not cut off: 19.99 * 100 is slightly below 1999 as a double,
    // and cutting would lose a cent.
    const double v = amountPicture().value(stored, &ok);
    if (!ok)
        return Reading::NotANumber;
    *cents = std::llround(v * 100.0);
    return Reading::Number;
}

CollectionSummary CollectionSummary::of(KeyedFile &file)
{
    CollectionSummary s;
    const SummaryFields at;
    // Categories are gathered by their stored bytes, decoded once each.
    QHash<QByteArray, int> categoryIndex;
    // An ordered map, so the years come out ascending at the end without a sort.
    std::map<int, YearFigures> years;
    // The ten most valuable so far, kept as a heap whose top is the least of them.
    std::vector<ValuableEntry> top;
    // One place more than the limit, because a candidate is pushed before the least entry is
    // dropped.
    top.reserve(mostValuableCount + 1);

    bool header = true;
    file.scan(at.all(), [&](qint64 position, const KeyedFile::StoredField *f) {
        if (header) { // the first record is the header record
            header = false;
            return true;
        }
        // Stands before all counting, so a skipped record adds to none of the figures.
        if (f[at.deleted].number != 0 || blank(f[at.name]))
            return true;
        ++s.entries;

        // This key only points at the record's bytes, which spares a copy for each lookup. The
        // insert below makes a real copy, since the hash outlives the record. Names that differ in
        // any byte, such as in case, get separate rows.
        const QByteArray categoryKey = QByteArray::fromRawData(f[at.category].utf8, f[at.category].bytes);
        auto known = categoryIndex.constFind(categoryKey);
        if (known == categoryIndex.constEnd()) {
            CategoryFigures figures;
            figures.category = clipped(f[at.category].text());
            s.categories.push_back(figures);
            known = categoryIndex.insert(QByteArray(categoryKey.constData(), categoryKey.size()),
                                         int(s.categories.size()) - 1);
        }
        // Taken after the push_back above, which can move the rows in memory. For the same reason
        // the hash holds indexes, not pointers.
        CategoryFigures &category = s.categories[size_t(known.value())];
        ++category.entries;

        qint64 value = 0, price = 0;
        const Reading valueRead = readAmount(f[at.value], &value);
        const Reading priceRead = readAmount(f[at.purchasePrice], &price);
        if (valueRead == Reading::NotANumber)
            ++s.valueNotNumber;
        if (priceRead == Reading::NotANumber)
            ++s.priceNotNumber;
        const bool hasValue = valueRead == Reading::Number;
        const bool hasPrice = priceRead == Reading::Number;
        if (hasValue) {
            ++s.valued;
            s.valueCents += value;
            ++category.valued;
            category.valueCents += value;
        }
        if (hasPrice) {
            ++s.priced;
            s.purchaseCents += price;
        }
        // Summed apart because the gain is not total value minus total price. With one entry worth
        // 50 and bought for 30, one worth 20 without a price and one bought for 10 without a
        // value, the totals differ by 30 but the gain is 20.
        if (hasValue && hasPrice) {
            ++s.gainEntries;
            s.gainCents += value - price;
        }

        const qint32 purchased = readDay(f[at.purchaseDate]);
        // Blank dates and unreadable ones both count as undated; the second counter holds just the
        // unreadable ones, so it never exceeds the first.
        if (purchased == 0) {
            ++s.undatedPurchases;
            if (!blank(f[at.purchaseDate]))
                ++s.purchaseDateNotDate;
        } else {
            YearFigures &year = years[Clock::dateOfDay(purchased).year()];
            ++year.entries;
            if (hasPrice) {
                ++year.priced;
                year.purchaseCents += price;
            }
        }

        // A cheap test before any text is decoded. An equal value passes, since its name may still
        // place it ahead of the least entry kept.
        if (hasValue && (top.size() < size_t(mostValuableCount) || value >= top.front().valueCents)) {
            ValuableEntry candidate;
            candidate.position = position;
            candidate.name = clipped(f[at.name].text());
            candidate.valueCents = value;
            if (top.size() < size_t(mostValuableCount) || moreValuable(candidate, top.front())) {
                candidate.series = clipped(f[at.series].text());
                candidate.category = category.category;
                top.push_back(std::move(candidate));
                // With moreValuable as the heap's "less", the front is the entry that sorts last,
                // the least valuable. An eleventh entry is pushed, then pop_heap moves the least
                // to the back, where pop_back drops it.
                std::push_heap(top.begin(), top.end(), moreValuable);
                if (top.size() > size_t(mostValuableCount)) {
                    std::pop_heap(top.begin(), top.end(), moreValuable);
                    top.pop_back();
                }
            }
        }

        // Either field alone makes a loan, so a loan may lack its borrower or its date. Each one
        // counted also gets a row, which keeps `lent` equal to the size of `loans`.
        const bool lent = !blank(f[at.lentTo]) || !blank(f[at.dateLent]);
        if (lent) {
            ++s.lent;
            LoanEntry loan;
            loan.position = position;
            loan.name = clipped(f[at.name].text());
            loan.series = clipped(f[at.series].text());
            loan.lentTo = clipped(f[at.lentTo].text());
            loan.dateLent = f[at.dateLent].text().trimmed();
            loan.dayLent = readDay(f[at.dateLent]);
            s.loans.push_back(std::move(loan));
        }
        if (!blank(f[at.givenTo]) || !blank(f[at.dateGiven]))
            ++s.given;
        return true;
    });

    // Must wait for the end of the scan: the hash refers to categories by index, and sorting moves
    // them.
    std::sort(s.categories.begin(), s.categories.end(),
              [](const CategoryFigures &a, const CategoryFigures &b) {
                  if (a.valueCents != b.valueCents)
                      return a.valueCents > b.valueCents;
                  if (a.entries != b.entries)
                      return a.entries > b.entries;
                  return compareTextNoCase(a.category, b.category) < 0;
              });
    for (auto &[year, figures] : years) {
        figures.year = year;
        s.years.push_back(figures);
    }
    // The heap keeps only its front in place, so the ten still need a full sort.
    std::sort(top.begin(), top.end(), moreValuable);
    s.mostValuable = std::move(top);
    std::sort(s.loans.begin(), s.loans.end(), lentLonger);
    return s;
}

namespace {

QString entriesText(qint64 n)
{
    return n == 1 ? QStringLiteral("1 entry") : SummaryText::count(n) + QStringLiteral(" entries");
}

} // namespace

std::vector<CollectionSummary::Figure> CollectionSummary::figures() const
{
    // Gives seven lines for any collection: when no entry has both amounts, the gain line says so
    // instead of showing a zero.
    std::vector<Figure> f{
        {QStringLiteral("Entries:"), SummaryText::count(entries)},
        {QStringLiteral("Entries with a value:"), SummaryText::count(valued)},
        {QStringLiteral("Total value:"), SummaryText::amount(valueCents)},
        {QStringLiteral("Total purchase price:"), SummaryText::amount(purchaseCents)},
    };
    if (gainEntries > 0)
        f.push_back({QStringLiteral("Gain:"),
                     QStringLiteral("%1 over %2 with a value and a purchase price")
                         .arg(SummaryText::amount(gainCents), entriesText(gainEntries))});
    else
        f.push_back({QStringLiteral("Gain:"),
                     QStringLiteral("none to tell: no entry has both a value and a purchase price")});
    f.push_back({QStringLiteral("Entries lent:"), SummaryText::count(lent)});
    f.push_back({QStringLiteral("Entries given:"), SummaryText::count(given)});
    return f;
}

QStringList CollectionSummary::remarks() const
{
    QStringList said;
    if (valueNotNumber > 0)
        said << QStringLiteral("%1 with a value that is not a number: counted as without a value.")
                    .arg(entriesText(valueNotNumber));
    if (priceNotNumber > 0)
        said << QStringLiteral("%1 with a purchase price that is not a number: counted as without "
                               "a purchase price.")
                    .arg(entriesText(priceNotNumber));
    // With 5 undated entries, 2 of them holding text that is no date, this reads "5 entries
    // without a purchase date (2 of them with one that is not a date): not counted by year."
    if (entries > 0 && undatedPurchases > 0) {
        QString line = QStringLiteral("%1 without a purchase date").arg(entriesText(undatedPurchases));
        if (purchaseDateNotDate > 0)
            line += QStringLiteral(" (%1 of them with one that is not a date)")
                        .arg(SummaryText::count(purchaseDateNotDate));
        said << line + QStringLiteral(": not counted by year.");
    }
    return said;
}

namespace SummaryText {

QString amount(qint64 cents)
{
    // Shown whole however large: the picture gives the form, not a limit.
    const Picture picture(QStringLiteral("N$9.2"), DisplayLocale::shown());
    const bool negative = cents < 0;
    // Adding 1 before negating keeps the lowest qint64 from overflowing: -1200 goes by 1199 to
    // 1200. The sign is written separately because -5 cents has 0 whole units, which could not
    // carry it, and the padding makes that "-0.05".
    const quint64 magnitude = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
    const QString stored = (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100)
        + QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return picture.format(stored).trimmed();
}

QString count(qint64 n)
{
    const Picture picture(QStringLiteral("n5"), DisplayLocale::shown());
    return picture.format(QString::number(n)).trimmed();
}

QString date(const QString &stored)
{
    if (isBlank(stored))
        return QString();
    const QString shown =
        Picture(QStringLiteral("d1"), DisplayLocale::shown()).format(stored).trimmed();
    // A day number of 0 (no date) shows the picture's separators alone: nothing to say.
    return std::any_of(shown.cbegin(), shown.cend(), [](QChar c) { return c.isLetterOrNumber(); })
               ? shown
               : QString();
}

QString longDate(const QDate &date)
{
    const QLocale locale;
    const DisplayLocale form = DisplayLocale::shown();
    // The locale's long form without the weekday ("MMMM d, yyyy", "d. MMMM yyyy") where its
    // order is the display form's; otherwise the display form's order with the locale's
    // month name.
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // Takes the weekday out together with the punctuation and spaces beside it: "dddd, MMMM d,
    // yyyy" becomes "MMMM d, yyyy".
    pattern.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*|[,.]?\\s*d{4}")));
    pattern = pattern.trimmed();
    // The match may begin one character before the day, which does no harm as the positions are
    // only compared. In "d. MMMM yyyy" the day is at 0 and the month at 3, so the order is
    // DayMonthYear.
    const int d =
        int(pattern.indexOf(QRegularExpression(QStringLiteral("(^|[^d])d{1,2}($|[^d])"))));
    const int m = int(pattern.indexOf(QLatin1String("MMMM")));
    const int y = int(pattern.indexOf(QLatin1Char('y')));
    DisplayLocale::DateOrder order = DisplayLocale::DateOrder::MonthDayYear;
    if (y >= 0 && m >= 0 && d >= 0 && y < m && y < d)
        order = DisplayLocale::DateOrder::YearMonthDay;
    else if (d >= 0 && m >= 0 && d < m)
        order = DisplayLocale::DateOrder::DayMonthYear;
    // A pattern lacking a day, a year or a month written out, or still holding a weekday, is
    // replaced even if its order seems to agree.
    const bool whole = d >= 0 && m >= 0 && y >= 0 && !pattern.contains(QLatin1String("ddd"));
    if (!whole || order != form.dateOrder) {
        switch (form.dateOrder) {
        case DisplayLocale::DateOrder::MonthDayYear:
            pattern = QStringLiteral("MMMM d, yyyy");
            break;
        case DisplayLocale::DateOrder::DayMonthYear:
            pattern = QStringLiteral("d MMMM yyyy");
            break;
        case DisplayLocale::DateOrder::YearMonthDay:
            pattern = QStringLiteral("yyyy MMMM d");
            break;
        }
    }
    return locale.toString(date, pattern);
}

std::vector<double> roundTicks(double low, double high, int most)
{
    most = std::max(1, most);
    // An empty or reversed range is made one unit wide, so that log10 below gets a number above 0.
    if (!(high > low))
        high = low + 1;
    const double raw = (high - low) / most;
    double step = std::pow(10.0, std::floor(std::log10(raw)));
    // Picks the smallest round step that is not below the raw one. For 0 to 1700 in 6 steps the
    // raw step is about 283 and the power 100; 100 and 200 are too small, so it is 500, with ticks
    // 0, 500, 1000, 1500 and 2000. The small tolerance keeps a rounding error from skipping a step
    // that fits exactly.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * step >= raw * (1 - 1e-9)) {
            step *= m;
            break;
        }
    std::vector<double> ticks;
    // Rounds down for negative bounds too: with a step of 50, -30 starts at -50.
    const double first = std::floor(low / step + 1e-9) * step;
    for (double t = first;; t += step) {
        // Adding steps can leave a tiny remainder where 0 is meant, so that is set to a plain 0.
        // The size test ends the loop even if `high` is not reached.
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
        if (t >= high - step * 1e-9 || ticks.size() > size_t(most) + 2)
            break;
    }
    return ticks;
}

QString axisAmount(double amount)
{
    // Takes whole units of currency, where amount() takes cents.
    const Picture picture(QStringLiteral("N$15"), DisplayLocale::shown());
    return picture.format(QString::number(std::llround(amount))).trimmed();
}

int yearLabelStep(int years, int most)
{
    // At least one label must be allowed, or the loop below would not end for a positive number of
    // years. The division there rounds up: 30 years need 30 labels at step 1, 15 at step 2 and 6
    // at step 5, so with `most` 12 the step is 5.
    most = std::max(1, most);
    for (int power = 1;; power *= 10)
        for (int m : {1, 2, 5})
            if ((years + m * power - 1) / (m * power) <= most)
                return m * power;
}

QString category(const QString &stored)
{
    return stored.isEmpty() ? QStringLiteral("(No Category)") : stored;
}

QString entryName(const QString &name, const QString &series)
{
    return isBlank(series) ? name : name + QStringLiteral(" (") + series + QLatin1Char(')');
}

std::vector<CategoryFigures> chartedCategories(const CollectionSummary &s, bool byValue, int shown)
{
    std::vector<CategoryFigures> rows;
    for (const CategoryFigures &c : s.categories)
        if (!byValue || c.valued > 0)
            rows.push_back(c);
    // The rows arrive sorted by value, so only the chart by entries needs sorting. A stable sort
    // leaves categories with equally many entries in their order by value.
    if (!byValue)
        std::stable_sort(rows.begin(), rows.end(), [](const CategoryFigures &a, const CategoryFigures &b) {
            return a.entries > b.entries;
        });
    // One row past `shown` stays as it is, since a sum row would take the same place. With `shown`
    // 8, 9 categories all keep their names, while 10 give 8 rows and "2 other categories".
    if (int(rows.size()) <= shown + 1)
        return rows;
    CategoryFigures others;
    for (size_t i = size_t(shown); i < rows.size(); ++i) {
        others.entries += rows[i].entries;
        others.valued += rows[i].valued;
        others.valueCents += rows[i].valueCents;
    }
    others.category = QStringLiteral("%1 other categories").arg(rows.size() - size_t(shown));
    rows.resize(size_t(shown));
    rows.push_back(others);
    return rows;
}

QString whyEmpty(const CollectionSummary &s, Part part)
{
    if (s.entries == 0)
        return QStringLiteral("The collection has no entries yet.");
    switch (part) {
    case Part::ValueByCategory:
        return s.valued == 0 ? QStringLiteral("No entry has a value yet, so there is no value by "
                                              "category to show.")
                             : QString();
    case Part::EntriesByCategory:
        // Never empty past the test above, since each counted entry belongs to a category row,
        // even one without a category.
        return QString();
    case Part::PurchasesByYear:
        return s.years.empty() ? QStringLiteral("No entry has a purchase date, so there is no "
                                                "growth by year to show.")
                               : QString();
    case Part::MostValuable:
        return s.mostValuable.empty() ? QStringLiteral("No entry has a value yet.") : QString();
    case Part::Loans:
        return s.loans.empty() ? QStringLiteral("Nothing is lent out.") : QString();
    }
    return QString();
}

} // namespace SummaryText
