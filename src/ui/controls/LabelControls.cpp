// Prompts (a label that names the next control that takes the focus) and texts (a label
// that may show a bound value through its picture).
#include "ControlType.h"

#include <QLabel>

namespace
{

class LabelType : public ControlType
{
public:
    bool build(WindowEngine &e, Control &c, QWidget *box) const override
    {
        auto *label = new QLabel(c.decl.textValue, box);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(c.decl.align);
        c.widget = label;
        if (c.decl.kind == ControlKind::Prompt)
            e.pendingBuddy = label;
        return true;
    }
    void display(WindowEngine &e, Control &c) const override
    {
        if (c.decl.kind == ControlKind::Prompt) {
            ControlType::display(e, c);
            return;
        }
        if (!WindowEngine::isBound(c.decl))
            return;
        static_cast<QLabel *>(c.widget.data())->setText(e.shownText(c));
        if (c.at.width() < 0 || c.at.height() < 0)
            e.place(c);
    }
    void setText(WindowEngine &, Control &c, const QString &text) const override
    {
        static_cast<QLabel *>(c.widget.data())->setText(text);
    }
    QString text(const WindowEngine &, const Control &c) const override
    {
        return static_cast<QLabel *>(c.widget.data())->text();
    }
};

} // namespace

const ControlType &ControlTypes::label()
{
    static const LabelType type;
    return type;
}
