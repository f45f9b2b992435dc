#pragma once
// The dialog of a column mapping (Dialogs.h): the file's first rows in a table, a choice of
// field above every column, the date order, and Import or Cancel.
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

private:
    QVector<QComboBox *> choices_;
    QComboBox *dateOrder_ = nullptr;
};
