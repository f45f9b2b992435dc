/*
 * Builds the dialog from a ColumnMapping and writes the user's answers back into one. The
 * constructor fills the boxes from the mapping's current choices and keeps them in the order of
 * its columns and amount questions. readInto() depends on that order, so it should be given the
 * mapping the dialog was built from, or one with the same lists.
 */
#include "ColumnMappingDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

ColumnMappingDialog::ColumnMappingDialog(const ColumnMapping &mapping, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(mapping.title);
    auto *layout = new QVBoxLayout(this);
    auto *summary = new QLabel(mapping.summary, this);
    summary->setWordWrap(true);
    layout->addWidget(summary);

    // Row 0 holds the choices; the file's first rows follow.
    auto *table = new QTableWidget(int(mapping.sample.size()) + 1, int(mapping.columns.size()), this);
    table->setHorizontalHeaderLabels(mapping.columns);
    QStringList rowNames{QStringLiteral("Field")};
    for (int r = 1; r <= mapping.sample.size(); ++r)
        rowNames << QString::number(r);
    table->setVerticalHeaderLabels(rowNames);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int c = 0; c < mapping.columns.size(); ++c) {
        auto *choice = new QComboBox(table);
        choice->addItems(mapping.choices);
        // A column without a stored choice starts at the first entry of the list.
        choice->setCurrentIndex(mapping.chosen.value(c, 0));
        choice->setAccessibleName(mapping.columns.at(c));
        table->setCellWidget(0, c, choice);
        choices_.push_back(choice);
        for (int r = 0; r < mapping.sample.size(); ++r) {
            // A row shorter than the heading gives empty cells for its missing columns.
            QString value = mapping.sample.at(r).value(c);
            if (value.size() > 60)
                value = value.left(57) + QStringLiteral("...");
            // A return arrow stands for each line break, which keeps the cell on one line.
            value.replace(QLatin1Char('\n'), QChar(0x21B5));
            table->setItem(r + 1, c, new QTableWidgetItem(value));
        }
    }
    // Must follow the filling, as the widths are measured from the cells.
    table->resizeColumnsToContents();
    table->setMinimumSize(640, 220);
    layout->addWidget(table, 1);

    if (!mapping.dateQuestion.isEmpty()) {
        auto *question = new QLabel(mapping.dateQuestion, this);
        question->setWordWrap(true);
        layout->addWidget(question);
    }
    auto *form = new QFormLayout;
    dateOrder_ = new QComboBox(this);
    dateOrder_->addItems(mapping.dateOrders);
    dateOrder_->setCurrentIndex(mapping.dateOrder);
    form->addRow(QStringLiteral("Dates are written as:"), dateOrder_);
    layout->addLayout(form);
    for (const ColumnMapping::AmountQuestion &q : mapping.amountQuestions) {
        auto *question = new QLabel(q.question, this);
        question->setWordWrap(true);
        layout->addWidget(question);
        auto *choice = new QComboBox(this);
        choice->addItems(q.readings);
        choice->setCurrentIndex(q.chosen);
        choice->setAccessibleName(q.question);
        layout->addWidget(choice);
        decimalMarks_.push_back(choice);
    }
    if (!mapping.note.isEmpty()) {
        auto *note = new QLabel(mapping.note, this);
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("&Import"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Stores list indexes, not texts. It does not look at how the dialog was closed, so telling Import
// from Cancel is up to the caller.
void ColumnMappingDialog::readInto(ColumnMapping &mapping) const
{
    // Emptied first, so that the new choices replace the old ones instead of following them.
    mapping.chosen.clear();
    for (const QComboBox *choice : choices_)
        mapping.chosen.push_back(choice->currentIndex());
    mapping.dateOrder = dateOrder_->currentIndex();
    // Stops at the shorter list, so a question without a box keeps its earlier reading.
    for (int q = 0; q < mapping.amountQuestions.size() && q < decimalMarks_.size(); ++q)
        mapping.amountQuestions[q].chosen = decimalMarks_.at(q)->currentIndex();
}
