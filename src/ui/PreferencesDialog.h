#pragma once
// Preferences: how amounts and dates look (DisplayLocale). Every choice starts at the form
// shown now; "Use System Settings" brings back the system's; an example shows the choices
// at once, and a clash of them is said in words beside it, with OK turned off until mended.
#include "core/DisplayLocale.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    PreferencesDialog(const DisplayLocale &form, const DisplayLocale &system, QWidget *parent = nullptr);
    DisplayLocale form() const;

    QLineEdit *symbolField() const { return symbol_; }
    QComboBox *placementChoice() const { return placement_; }
    QComboBox *decimalChoice() const { return decimal_; }
    QComboBox *thousandsChoice() const { return thousands_; }
    QComboBox *dateOrderChoice() const { return dateOrder_; }
    QComboBox *dateSeparatorChoice() const { return dateSeparator_; }
    QCheckBox *fourDigitYearsCheck() const { return fourDigits_; }
    QPushButton *okButton() const { return ok_; }
    QPushButton *systemButton() const { return system_; }
    QString example() const;
    QString problem() const;

private:
    void show(const DisplayLocale &form);
    void update();

    QLineEdit *symbol_ = nullptr;
    QComboBox *placement_ = nullptr;
    QComboBox *decimal_ = nullptr;
    QComboBox *thousands_ = nullptr;
    QComboBox *dateOrder_ = nullptr;
    QComboBox *dateSeparator_ = nullptr;
    QCheckBox *fourDigits_ = nullptr;
    QLabel *example_ = nullptr;
    QLabel *problem_ = nullptr;
    QPushButton *ok_ = nullptr;
    QPushButton *system_ = nullptr;
};
