// Text boxes: text of several lines, at most maxChars characters, told as Accepted when
// the box loses the focus with other text than it had when it gained it.
#include "ControlType.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace
{

QPlainTextEdit *editOf(const Control &c)
{
    return static_cast<QPlainTextEdit *>(c.widget.data());
}

// Keeps the box within its limit and its binding up to date as the user types.
void limitText(WindowEngine &e, int id, int position, int added)
{
    Control *c = e.byIdent(id);
    if (!c || !c->widget)
        return;
    QPlainTextEdit *t = editOf(*c);
    const int limit = c->decl.maxChars;
    if (limit > 0 && e.suppress == 0) {
        const int length = t->document()->characterCount() - 1; // without the final mark
        if (length > limit) {
            // Refuse what goes past the limit: cut it from the text just typed or pasted.
            const int excess = qMin(length - limit, added);
            if (excess > 0) {
                ++e.suppress;
                QTextCursor cursor(t->document());
                cursor.setPosition(position + added - excess);
                cursor.setPosition(position + added, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                --e.suppress;
                QTextCursor at = t->textCursor();
                at.setPosition(
                    qMin(position + added - excess, t->document()->characterCount() - 1));
                t->setTextCursor(at);
                e.tellLimit(t, limit);
            }
        }
    }
    if (c->decl.boundText && e.suppress == 0)
        *c->decl.boundText = t->toPlainText();
}

class TextBoxType : public ControlType
{
public:
    bool build(WindowEngine &e, Control &c, QWidget *box) const override
    {
        auto *text = new QPlainTextEdit(box);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        text->setReadOnly(c.decl.readOnly);
        text->setTabChangesFocus(true);
        text->setPlainText(c.decl.textValue);
        c.widget = text;
        const int id = c.id;
        QObject::connect(
            text->document(), &QTextDocument::contentsChange, &e,
            [&e, id](int position, int, int added) { limitText(e, id, position, added); });
        return true;
    }
    void display(WindowEngine &, Control &c) const override
    {
        if (c.decl.boundText && editOf(c)->toPlainText() != *c.decl.boundText)
            editOf(c)->setPlainText(*c.decl.boundText);
    }
    void setText(WindowEngine &, Control &c, const QString &text) const override
    {
        editOf(c)->setPlainText(text);
    }
    QString text(const WindowEngine &, const Control &c) const override
    {
        return editOf(c)->toPlainText();
    }
    void selectText(Control &c, int start, int length) const override
    {
        QPlainTextEdit *text = editOf(c);
        QTextCursor cursor = text->textCursor();
        const int end = text->document()->characterCount() - 1;
        cursor.setPosition(qMin(start, end));
        cursor.setPosition(qMin(start + length, end), QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
    }
    bool focusFromFilter() const override { return true; }
    void focusGained(Control &c) const override { c.textAtFocus = editOf(c)->toPlainText(); }
    // The box is left: its text is taken as it stands (the binding follows every change).
    bool take(WindowEngine &e, Control &c, bool) const override
    {
        if (editOf(c)->toPlainText() != c.textAtFocus) {
            c.textAtFocus = editOf(c)->toPlainText();
            e.fire(Event::Accepted, c.decl.number);
        }
        return true;
    }
};

} // namespace

const ControlType &ControlTypes::textBox()
{
    static const TextBoxType type;
    return type;
}
