#pragma once
// The dialog of a column mapping (Dialogs.h): the file's first rows in a table, a choice of
// field above every column, the date order (asked with sample rows when the file does not
// settle it), the decimal mark of columns whose amounts could be read either way, and
// Import or Cancel.
#include "core/Dialogs.h"

#include <QDialog>
#include <QVector>

class QComboBox;
class QLabel;

class ColumnMappingDialog : public QDialog {
    Q_OBJECT
public:
    ColumnMappingDialog(const ColumnMapping &mapping, QWidget *parent = nullptr);
    void readInto(ColumnMapping &mapping) const;

    QComboBox *columnChoice(int column) const { return choices_.value(column); }
    QComboBox *dateOrderChoice() const { return dateOrder_; }
    QComboBox *decimalMarkChoice(int question) const { return decimalMarks_.value(question); }

private:
    QVector<QComboBox *> choices_;
    QComboBox *dateOrder_ = nullptr;
    QVector<QComboBox *> decimalMarks_; // one per amount question
};
