#pragma once
// How amounts and dates look to the user: currency symbol and its place, decimal and
// thousands separators, the order of day, month and year, four-digit years. They follow the
// system's locale, and each can be set in Preferences (Trovel.INI, section Display).
// Only what is shown and typed changes: stored values (day numbers, plain decimal amounts),
// exported files and the command line's messages use the plain form, which is also what the
// C and en_US locales show ("$1,234.56", " 3/15/19").
#include <QChar>
#include <QString>

class QLocale;

struct DisplayLocale {
    enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

    QString currencySymbol = QStringLiteral("$");
    bool symbolAfter = false;  // "1.250,00 €" rather than "$1,250.00"
    bool symbolSpaced = false; // a blank between the symbol and the digits
    QChar decimalPoint = QLatin1Char('.');
    QChar groupSeparator = QLatin1Char(','); // null: digits are not grouped
    DateOrder dateOrder = DateOrder::MonthDayYear;
    QChar dateSeparator = QLatin1Char('/');
    bool fourDigitYears = false; // else two digits where they read back as the same year

    bool operator==(const DisplayLocale &o) const;
    bool operator!=(const DisplayLocale &o) const { return !(*this == o); }

    // The plain form: files, exports and the command line.
    static DisplayLocale plain() { return DisplayLocale(); }
    // The form a locale uses; C and en_US give the plain form.
    static DisplayLocale of(const QLocale &locale);

    // The form the program shows and reads typed text in: plain until setShown().
    static DisplayLocale shown();
    static void setShown(const DisplayLocale &form);

    // The system's form with the choices saved in Preferences over it.
    static DisplayLocale fromSettings(const QLocale &system);
    // Saves the choices that differ from the system's form and forgets the others, so that
    // what the user left alone follows the system; false when the file cannot be written.
    bool save(const QLocale &system) const;

    // "1,250.00" as this form writes it, without the symbol; the symbol placed as here.
    QString withSymbol(const QString &number, bool negative) const;
    // "month/day/year" in this form's order, for messages.
    QString dateOrderWords() const;
    // Why the separators and symbol cannot be used together; empty when they can.
    QString conflict() const;
};
