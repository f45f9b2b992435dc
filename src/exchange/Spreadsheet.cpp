#include "Spreadsheet.h"

#include "ExchangeFields.h"
#include "Exported.h"

#include "core/DisplayLocale.h"
#include "core/Errors.h"
#include "core/KeyedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <memory>

namespace Exchange
{

namespace
{

// Columns' widths in characters, by what they hold.
double widthOf(const ExchangeField &field)
{
    if (field.field == exchangeFields().at(nameField()).field)
        return 32;
    switch (field.kind) {
    case FieldKind::Amount:
        return 13;
    case FieldKind::Date:
        return 12;
    case FieldKind::Stamp:
        return 20;
    case FieldKind::Text:
    case FieldKind::Other:
        break;
    }
    return field.caption == QLatin1String("Description") ||
                   field.caption == QLatin1String("Librarian")
               ? 40
               : 18;
}

// A stored amount as a number: plain decimal text ("1250.00", "-3.5"); false for anything
// else.
bool amountOf(const QByteArray &text, double *value)
{
    const QByteArray t = text.trimmed();
    if (t.isEmpty())
        return false;
    int digits = 0;
    bool point = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char c = t.at(i);
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else if (!(i == 0 && (c == '-' || c == '+')))
            return false;
    }
    bool ok = false;
    *value = t.toDouble(&ok);
    return ok && digits > 0;
}

// Spreadsheets count days from 1900 with a leap day that never was; dates from March 1900
// on mean the same everywhere.
bool spreadsheetDate(const QDate &date)
{
    return date.isValid() && date >= QDate(1900, 3, 1);
}

lxw_datetime datetimeOf(const QDate &date, const QTime &time = QTime())
{
    lxw_datetime d{};
    d.year = date.year();
    d.month = date.month();
    d.day = date.day();
    if (time.isValid()) {
        d.hour = time.hour();
        d.min = time.minute();
        d.sec = time.second() + time.msec() / 1000.0;
    }
    return d;
}

// A workbook given up before it is written.
struct WorkbookFree {
    void operator()(lxw_workbook *workbook) const { lxw_workbook_free(workbook); }
};

} // namespace

QString currencyFormat(const DisplayLocale &form)
{
    QString symbol = form.currencySymbol;
    symbol.remove(QLatin1Char('"'));
    QString number =
        form.groupSeparator.isNull() ? QStringLiteral("0.00") : QStringLiteral("#,##0.00");
    if (symbol.isEmpty())
        return number;
    const QString quoted =
        QLatin1Char('"') +
        (form.symbolSpaced && form.symbolAfter ? QStringLiteral(" ") : QString()) + symbol +
        (form.symbolSpaced && !form.symbolAfter ? QStringLiteral(" ") : QString()) +
        QLatin1Char('"');
    return form.symbolAfter ? number + quoted : quoted + number;
}

bool exportXlsx(KeyedFile &file, const QString &path, const DisplayLocale &form, int *written,
                QString *error)
{
    *written = 0;
    if (QFileInfo(path).isDir()) {
        *error = fileError(path, QStringLiteral("it is a folder"));
        return false;
    }
    // The library writes its file, and the rows on their way, in a private folder; the
    // whole file then replaces the one at `path`.
    QTemporaryDir work;
    if (!work.isValid()) {
        *error = fileError(path, QStringLiteral("no temporary folder can be made: ") +
                                     work.errorString());
        return false;
    }
    const QByteArray workPath = QFile::encodeName(work.path());
    const QByteArray bookPath = QFile::encodeName(work.filePath(QStringLiteral("book.xlsx")));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(workPath.constData());
    options.use_zip64 = LXW_TRUE;
    std::unique_ptr<lxw_workbook, WorkbookFree> book(
        workbook_new_opt(bookPath.constData(), &options));
    lxw_worksheet *sheet = book ? workbook_add_worksheet(book.get(), "Collection") : nullptr;
    if (!sheet) {
        *error = fileError(path, QStringLiteral("the spreadsheet cannot be started"));
        return false;
    }
    lxw_format *header = workbook_add_format(book.get());
    format_set_bold(header);
    lxw_format *money = workbook_add_format(book.get());
    const QByteArray moneyFormat = currencyFormat(form).toUtf8();
    format_set_num_format(money, moneyFormat.constData());
    lxw_format *day = workbook_add_format(book.get());
    format_set_num_format(day, "yyyy-mm-dd");
    lxw_format *stamp = workbook_add_format(book.get());
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm:ss");

    const QVector<ExchangeField> &fields = exchangeFields();
    const QStringList captions = captionsIn(FieldCaptions::read(file));
    const lxw_col_t lastColumn = lxw_col_t(fields.size() - 1);
    lxw_error failure = LXW_NO_ERROR;
    for (lxw_col_t c = 0; c <= lastColumn; ++c) {
        const ExchangeField &f = fields.at(int(c));
        worksheet_set_column(sheet, c, c, widthOf(f), nullptr);
        if (failure == LXW_NO_ERROR)
            failure = worksheet_write_string(sheet, 0, c, captions.at(int(c)).toUtf8().constData(),
                                             header);
    }
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_row_t row = 0;
    QByteArray text;
    const auto writeText = [&](lxw_col_t c, const QByteArray &bytes) {
        if (bytes.isEmpty())
            return LXW_NO_ERROR;
        text = bytes; // a copy of its own, ended by a zero byte
        text.detach();
        return worksheet_write_string(sheet, row, c, text.constData(), nullptr);
    };
    scanLiveEntries(file, [&](qint64, const KeyedFile::StoredField *stored) {
        if (row + 1 >= LXW_ROW_MAX) {
            failure = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
            return false;
        }
        ++row;
        for (lxw_col_t c = 0; c <= lastColumn && failure == LXW_NO_ERROR; ++c) {
            const ExchangeField &f = fields.at(int(c));
            const KeyedFile::StoredField &value = stored[f.field];
            switch (f.kind) {
            case FieldKind::Text:
            case FieldKind::Other:
                failure = writeText(c, utf8Of(value));
                break;
            case FieldKind::Amount: {
                double amount = 0;
                const QByteArray bytes = utf8Of(value);
                failure = amountOf(bytes, &amount)
                              ? worksheet_write_number(sheet, row, c, amount, money)
                              : writeText(c, bytes);
                break;
            }
            case FieldKind::Date: {
                const QDate date = dateOfStoredDay(value);
                if (spreadsheetDate(date)) {
                    lxw_datetime d = datetimeOf(date);
                    failure = worksheet_write_datetime(sheet, row, c, &d, day);
                } else {
                    failure = writeText(c, isoDayText(value));
                }
                break;
            }
            case FieldKind::Stamp: {
                const QDate date = dateOfDay(value.number);
                if (spreadsheetDate(date)) {
                    lxw_datetime d = datetimeOf(date, timeOfClock(stored[f.field + 1].number));
                    failure = worksheet_write_datetime(sheet, row, c, &d, stamp);
                } else {
                    failure = writeText(c, isoStamp(value.number, stored[f.field + 1].number));
                }
                break;
            }
            }
        }
        if (failure != LXW_NO_ERROR)
            return false;
        ++*written;
        return true;
    });
    if (Errors::code() != Errors::NoError) {
        *error = readError();
        return false;
    }
    if (failure == LXW_NO_ERROR)
        failure = worksheet_autofilter(sheet, 0, 0, row, lastColumn);
    if (failure != LXW_NO_ERROR) {
        *error = fileError(path, QStringLiteral("the spreadsheet refuses row %1: %2")
                                     .arg(row + 1)
                                     .arg(QString::fromUtf8(lxw_strerror(failure))));
        return false;
    }
    const lxw_error closed = workbook_close(book.release());
    if (closed != LXW_NO_ERROR) {
        *error = fileError(path, QString::fromUtf8(lxw_strerror(closed)));
        return false;
    }
    QFile made(QFile::decodeName(bookPath));
    QSaveFile out(path);
    if (!made.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        *error = fileError(path, made.isOpen() ? out.errorString() : made.errorString());
        return false;
    }
    while (!made.atEnd()) {
        const QByteArray piece = made.read(1 << 20);
        if (piece.isEmpty() || out.write(piece) != piece.size()) {
            *error = fileError(path, out.errorString());
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit()) {
        *error = fileError(path, out.errorString());
        return false;
    }
    return true;
}

} // namespace Exchange
