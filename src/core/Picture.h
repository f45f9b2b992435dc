#pragma once
// Display pictures: how entry fields, windows and reports show and accept values.
//   sN       text, first N characters            d1  mm/dd/yy from a day number, the
//                                                    year in four digits where two would
//                                                    be read as another year
//   t1       hh:mm from a clock value, with :ss   N$9.2B  an amount, "$1,234.56"
//            and .cc where it has them
//   n2 N3 n4 whole numbers, leading zeros blank  n5  whole number with thousands ","
// Those are the plain form's looks; a picture made with another DisplayLocale shows and reads
// amounts and dates in that form (" 1.234,56 €", 15.03.19), while what it stores stays the
// same plain text.
// A stored value is the text kept in the record: a day number, clock value or amount as
// plain decimal text, other text as typed. Amounts are stored with their decimals
// ("1234.50"), whole numbers plainly ("42"); blank stored text means no value, and under a
// blank-when-zero picture (the "B" of "N$9.2B") a zero is stored blank too. Stored text that
// is not a number at all is shown as it is, so nothing in a record is hidden.
#include "DisplayLocale.h"

#include <QString>

class Picture {
public:
    explicit Picture(const QString &spec, const DisplayLocale &form = DisplayLocale::plain());

    bool isValid() const { return kind_ != Kind::Invalid; }
    QString spec() const { return spec_; }
    bool isText() const { return kind_ == Kind::Text; }
    int width() const { return width_; } // characters of the shown form (N for sN)
    // The most characters a field of this picture takes: as many as parse() can read
    // (a four-digit year, a time with seconds, the largest amount with its commas); 0 for
    // no limit.
    int inputWidth() const;

    // What the picture shows for a stored value.
    QString format(const QString &stored) const;
    // A number shown as its stored value would be: rounded to the picture's decimals (whole
    // pictures to the nearest whole number, half away from zero).
    QString formatNumber(double value) const;

    // Reads text typed in the picture's form. On success puts the value to store into *stored and returns true;
    // on rejection leaves *stored alone, puts a short reason into *reason, returns false.
    bool parse(const QString &typed, QString *stored, QString *reason) const;

    // The number a stored value stands for (day number, clock value, amount, whole number);
    // 0 and *ok false when the text is blank or not a number. Text pictures read it as a
    // plain decimal number.
    double value(const QString &stored, bool *ok = nullptr) const;

private:
    enum class Kind { Invalid, Text, Date, Time, Amount, Whole };
    QString spec_;
    Kind kind_ = Kind::Invalid;
    int width_ = 0;
    bool thousands_ = false;
    bool currency_ = false;  // the currency symbol beside the digits
    bool blankZero_ = false; // zero shows (and is stored) blank
    int decimals_ = 0;
    DisplayLocale form_;
};
