// Entry fields and combo boxes: a line of text taken through the field's picture when it
// loses the focus or on Enter; a combo also offers rows from its RowSource.
#include "ControlType.h"

#include "core/Picture.h"
#include "ui/WindowWidgets.h"

#include <QComboBox>

using namespace WindowWidgets;

namespace
{

QLineEdit *lineOf(const Control &c)
{
    if (c.decl.kind == ControlKind::Combo)
        return static_cast<QComboBox *>(c.widget.data())->lineEdit();
    return static_cast<QLineEdit *>(c.widget.data());
}

// Shows the bound value in the field's line, as its picture formats it.
void displayLine(WindowEngine &e, Control &c)
{
    if (!WindowEngine::isBound(c.decl))
        return;
    if (QLineEdit *edit = lineOf(c)) {
        edit->setText(e.shownText(c));
        edit->setModified(false);
    }
    e.clearRejected(c);
}

void selectInLine(Control &c, int start, int length)
{
    if (QLineEdit *edit = lineOf(c))
        edit->setSelection(start, length);
}

// Takes the typed line into the binding through the picture; refused text stays.
bool takeLine(WindowEngine &e, Control &c, bool enter)
{
    QLineEdit *edit = lineOf(c);
    if (!edit || edit->isReadOnly())
        return true;
    const QString typed = edit->text();
    // A combo's completer rewrites the text while it is typed, which clears the modified
    // flag: there the text itself tells whether the user changed the value.
    const bool changed =
        edit->isModified() || (c.decl.kind == ControlKind::Combo && typed != e.shownText(c));
    if (!changed) {
        // Nothing was typed: the stored value stays exactly as it is, even where the field
        // shows it shorter than it is held.
        if (enter)
            e.fire(Event::Accepted, c.decl.number);
        return true;
    }
    if (!enter && c.rejected && typed == c.rejectedText) {
        e.keepFocus(c.id); // still the refused text: no second report of it
        return false;
    }
    QString stored = typed;
    QString reason;
    const Picture pic(c.decl.pictureSpec, DisplayLocale::shown());
    const auto refuse = [&](const QString &why) {
        edit->setModified(true); // leaving again tries the text again
        e.refuse(c, typed, why, 3);
        return false;
    };
    if (pic.isValid() && !pic.parse(typed, &stored, &reason))
        return refuse(reason);
    if (WindowEngine::hasNumberBinding(c.decl) && !c.decl.boundText) {
        bool ok = false;
        const qint64 value = stored.trimmed().toLongLong(&ok);
        if (!ok && !stored.trimmed().isEmpty())
            return refuse(QStringLiteral("Enter a whole number"));
        WindowEngine::setBoundNumber(c.decl, ok ? value : 0);
    } else if (c.decl.boundText) {
        *c.decl.boundText = stored;
    }
    e.clearRejected(c);
    if (WindowEngine::isBound(c.decl)) {
        ++e.suppress;
        edit->setText(e.shownText(c)); // the value as the picture shows it
        --e.suppress;
    }
    edit->setModified(false);
    e.fire(Event::Accepted, c.decl.number);
    return true;
}

class EntryType : public ControlType
{
public:
    bool build(WindowEngine &e, Control &c, QWidget *box) const override
    {
        const ControlDecl &decl = c.decl;
        auto *entry = new EntryEdit(box);
        const Picture pic(decl.pictureSpec, DisplayLocale::shown());
        e.limitInput(c.id, entry, pic);
        // A date, time or number is typed whole: entering the field selects its text, so
        // that what is typed replaces it instead of joining the blanks of "  /  /  ".
        entry->selectsAllOnEntry = pic.isValid() && !pic.isText();
        entry->setReadOnly(decl.readOnly);
        entry->setAlignment(decl.align);
        entry->setText(decl.textValue);
        e.tieField(entry->hooks, c.id);
        c.widget = entry;
        return true;
    }
    void display(WindowEngine &e, Control &c) const override { displayLine(e, c); }
    void setText(WindowEngine &, Control &c, const QString &text) const override
    {
        static_cast<QLineEdit *>(c.widget.data())->setText(text);
    }
    QString text(const WindowEngine &, const Control &c) const override
    {
        return static_cast<QLineEdit *>(c.widget.data())->text();
    }
    void selectText(Control &c, int start, int length) const override
    {
        selectInLine(c, start, length);
    }
    bool holdsTypedText() const override { return true; }
    bool take(WindowEngine &e, Control &c, bool enter) const override
    {
        return takeLine(e, c, enter);
    }
};

class ComboType : public ControlType
{
public:
    bool build(WindowEngine &e, Control &c, QWidget *box) const override
    {
        const ControlDecl &decl = c.decl;
        auto *combo = new QComboBox(box);
        combo->setEditable(!decl.readOnly);
        combo->setInsertPolicy(QComboBox::NoInsert);
        if (decl.dropRows > 0)
            combo->setMaxVisibleItems(decl.dropRows);
        c.model = new RowModel(decl.rows, combo);
        combo->setModel(c.model);
        combo->setCurrentIndex(-1);
        const Picture pic(decl.pictureSpec, DisplayLocale::shown());
        const int id = c.id;
        if (combo->lineEdit()) {
            e.limitInput(id, combo->lineEdit(), pic);
            combo->lineEdit()->setText(decl.textValue);
            QObject::connect(combo->lineEdit(), &QLineEdit::returnPressed, &e, [&e, id] {
                if (Control *ctl = e.byIdent(id))
                    e.commitField(*ctl, true);
            });
        }
        QObject::connect(combo, &QComboBox::activated, &e, [&e, id](int) {
            Control *ctl = e.byIdent(id);
            if (!ctl)
                return;
            if (auto *cb = qobject_cast<QComboBox *>(ctl->widget.data()); cb && cb->lineEdit())
                cb->lineEdit()->setModified(true);
            e.commitField(*ctl, true);
        });
        c.widget = combo;
        return true;
    }
    void display(WindowEngine &e, Control &c) const override { displayLine(e, c); }
    void setText(WindowEngine &, Control &c, const QString &text) const override
    {
        if (QLineEdit *edit = lineOf(c))
            edit->setText(text);
    }
    QString text(const WindowEngine &, const Control &c) const override
    {
        return static_cast<QComboBox *>(c.widget.data())->currentText();
    }
    void selectText(Control &c, int start, int length) const override
    {
        selectInLine(c, start, length);
    }
    bool holdsTypedText() const override { return true; }
    bool take(WindowEngine &e, Control &c, bool enter) const override
    {
        return takeLine(e, c, enter);
    }
    bool focusFromFilter() const override { return true; }

    void selectRow(WindowEngine &, Control &c, int row) const override
    {
        static_cast<QComboBox *>(c.widget.data())
            ->setCurrentIndex(row >= 1 && row <= c.model->rowCount() ? row - 1 : -1);
    }
    void refreshRows(WindowEngine &, Control &c) const override
    {
        auto *combo = static_cast<QComboBox *>(c.widget.data());
        // A reset empties an editable combo's text: keep what the user sees.
        QLineEdit *edit = combo->lineEdit();
        const QString text = edit ? edit->text() : QString();
        const bool modified = edit && edit->isModified();
        c.model->reload();
        combo->setCurrentIndex(-1);
        if (edit) {
            edit->setText(text);
            edit->setModified(modified);
        }
    }
};

} // namespace

const ControlType &ControlTypes::entry()
{
    static const EntryType type;
    return type;
}

const ControlType &ControlTypes::combo()
{
    static const ComboType type;
    return type;
}
