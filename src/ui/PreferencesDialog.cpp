/*
 * Turns one DisplayLocale into a form of fields and the fields back into a DisplayLocale. show()
 * writes a locale into the fields and form() reads them again, so the two must agree on how each
 * field encodes its value. A change in a field leads to update(), which reads the whole form, asks
 * the result for a conflict, and either turns OK off with the reason shown or renews the example
 * line. The choices live in the fields alone, so a caller reads form() while the dialog still
 * exists.
 */
#include "PreferencesDialog.h"

#include "core/Clock.h"
#include "core/Picture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Order = DisplayLocale::DateOrder;

// A choice of one character: the item's data is the character, null for none.
void addChar(QComboBox *choice, const QString &name, QChar c)
{
    // No character is stored as an empty string, not as an invalid QVariant, so that findData() in
    // selectChar() compares strings with strings.
    choice->addItem(name, c.isNull() ? QVariant(QString()) : QVariant(QString(c)));
}

// The reverse of addChar(): an empty string, which is also what a box without a current item
// yields, comes back as the null QChar.
QChar charOf(const QComboBox *choice)
{
    const QString c = choice->currentData().toString();
    return c.isEmpty() ? QChar() : c.at(0);
}

// Selects the character's item, adding it first when the list lacks it (a locale's own).
void selectChar(QComboBox *choice, QChar c)
{
    const QVariant data = c.isNull() ? QVariant(QString()) : QVariant(QString(c));
    // findData() gives -1 when nothing matches. The thousands list has six items, so a separator
    // it lacks becomes item 6, labelled with the bare character; it stays in the list, and a later
    // call finds it there.
    int at = choice->findData(data);
    if (at < 0) {
        choice->addItem(QString(c), data);
        at = choice->count() - 1;
    }
    choice->setCurrentIndex(at);
}

} // namespace

PreferencesDialog::PreferencesDialog(const DisplayLocale &form, const DisplayLocale &system, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Preferences"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("How amounts and dates are shown and typed. What is "
                                            "stored in the collection file stays the same."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *fields = new QFormLayout;
    symbol_ = new QLineEdit(this);
    symbol_->setMaxLength(5);
    fields->addRow(QStringLiteral("Currency &symbol:"), symbol_);

    placement_ = new QComboBox(this);
    // The order of these items is a code: 2 for after the amount plus 1 for a space. show() and
    // form() calculate with it, so an item cannot be moved or added without changing both.
    placement_->addItems({QStringLiteral("Before the amount"), QStringLiteral("Before the amount, with a space"),
                          QStringLiteral("After the amount"), QStringLiteral("After the amount, with a space")});
    fields->addRow(QStringLiteral("Symbol &placement:"), placement_);

    decimal_ = new QComboBox(this);
    addChar(decimal_, QStringLiteral(". (point)"), QLatin1Char('.'));
    addChar(decimal_, QStringLiteral(", (comma)"), QLatin1Char(','));
    fields->addRow(QStringLiteral("&Decimal separator:"), decimal_);

    thousands_ = new QComboBox(this);
    addChar(thousands_, QStringLiteral(", (comma)"), QLatin1Char(','));
    addChar(thousands_, QStringLiteral(". (point)"), QLatin1Char('.'));
    // This is the no-break space U+00A0. A locale that groups with the ordinary space does not
    // match it and gets an item of its own.
    addChar(thousands_, QStringLiteral("Space"), QChar(0x00A0));
    addChar(thousands_, QStringLiteral("' (apostrophe)"), QLatin1Char('\''));
    addChar(thousands_, QStringLiteral("\u2019 (raised apostrophe)"), QChar(0x2019));
    addChar(thousands_, QStringLiteral("None"), QChar());
    fields->addRow(QStringLiteral("&Thousands separator:"), thousands_);

    dateOrder_ = new QComboBox(this);
    // The enum value is kept as item data, so the order of these three items is free to change.
    dateOrder_->addItem(QStringLiteral("Month, day, year"), int(Order::MonthDayYear));
    dateOrder_->addItem(QStringLiteral("Day, month, year"), int(Order::DayMonthYear));
    dateOrder_->addItem(QStringLiteral("Year, month, day"), int(Order::YearMonthDay));
    fields->addRow(QStringLiteral("Date &order:"), dateOrder_);

    dateSeparator_ = new QComboBox(this);
    addChar(dateSeparator_, QStringLiteral("/ (slash)"), QLatin1Char('/'));
    addChar(dateSeparator_, QStringLiteral(". (point)"), QLatin1Char('.'));
    addChar(dateSeparator_, QStringLiteral("- (hyphen)"), QLatin1Char('-'));
    fields->addRow(QStringLiteral("Date s&eparator:"), dateSeparator_);

    fourDigits_ = new QCheckBox(QStringLiteral("Always show &four-digit years"), this);
    fields->addRow(QString(), fourDigits_);
    layout->addLayout(fields);

    example_ = new QLabel(this);
    // The example contains the symbol as typed; as rich text, a symbol such as "<b>" would be
    // taken for markup.
    example_->setTextFormat(Qt::PlainText);
    layout->addWidget(example_);
    problem_ = new QLabel(this);
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00020;"));
    layout->addWidget(problem_);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true); // Return takes the choices from any field
    system_ = buttons->addButton(QStringLiteral("&Use System Settings"), QDialogButtonBox::ResetRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The locale is captured by value, because the reference may no longer be valid when the
    // button is clicked. A button of the reset role does not close the dialog.
    connect(system_, &QPushButton::clicked, this, [this, system] { show(system); });
    layout->addWidget(buttons);

    // The fields are filled before the connections below exist, so update() does not run here on a
    // half-filled form.
    show(form);
    connect(symbol_, &QLineEdit::textChanged, this, &PreferencesDialog::update);
    for (QComboBox *choice : {placement_, decimal_, thousands_, dateOrder_, dateSeparator_})
        connect(choice, &QComboBox::currentIndexChanged, this, &PreferencesDialog::update);
    connect(fourDigits_, &QCheckBox::toggled, this, &PreferencesDialog::update);
}

void PreferencesDialog::show(const DisplayLocale &form)
{
    symbol_->setText(form.currencySymbol);
    // After the amount with a space gives 2 + 1 = 3; before it without one gives 0.
    placement_->setCurrentIndex((form.symbolAfter ? 2 : 0) + (form.symbolSpaced ? 1 : 0));
    selectChar(decimal_, form.decimalPoint);
    selectChar(thousands_, form.groupSeparator);
    dateOrder_->setCurrentIndex(dateOrder_->findData(int(form.dateOrder)));
    selectChar(dateSeparator_, form.dateSeparator);
    fourDigits_->setChecked(form.fourDigitYears);
    // When the system button leads here, the changed fields have already run update() on a mix of
    // old and new values. This last run judges the complete set.
    update();
}

DisplayLocale PreferencesDialog::form() const
{
    DisplayLocale form;
    form.currencySymbol = symbol_->text().trimmed();
    // Takes the index of show() apart again: 3 is after (3 >= 2) and spaced (3 % 2 is 1), while 1
    // is before and spaced.
    form.symbolAfter = placement_->currentIndex() >= 2;
    form.symbolSpaced = placement_->currentIndex() % 2 == 1;
    form.decimalPoint = charOf(decimal_);
    form.groupSeparator = charOf(thousands_);
    form.dateOrder = Order(dateOrder_->currentData().toInt());
    form.dateSeparator = charOf(dateSeparator_);
    form.fourDigitYears = fourDigits_->isChecked();
    return form;
}

QString PreferencesDialog::example() const { return example_->text(); }
QString PreferencesDialog::problem() const { return problem_->text(); }

void PreferencesDialog::update()
{
    const DisplayLocale chosen = form();
    const QString why = chosen.conflict();
    problem_->setText(why);
    ok_->setEnabled(why.isEmpty());
    // On a conflict the example keeps its last text, and no Picture is made from the clashing
    // locale.
    if (!why.isEmpty())
        return;
    // The chosen locale is passed in, so the sample shows choices that are not yet in effect.
    const QString amount = Picture(QStringLiteral("N$15.2"), chosen).format(QStringLiteral("1250")).trimmed();
    // A day above 12 cannot be read as a month, so the example makes the date order plain.
    const QString date = Picture(QStringLiteral("d1"), chosen)
                             .format(QString::number(Clock::dayNumber(QDate(2019, 3, 15))))
                             .trimmed();
    // Both values go into one arg() call, which replaces in a single pass; with two calls, a
    // symbol containing "%2" would be filled in by the second.
    example_->setText(QStringLiteral("Example: %1 on %2").arg(amount, date));
}
