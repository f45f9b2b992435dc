// Spin boxes: a whole number stepped with arrows, keys or wheel, or typed; a typed value
// outside the declared range is refused with the reason.
#include "ControlType.h"

#include "ui/WindowWidgets.h"

using namespace WindowWidgets;

namespace
{

// Brings a number from a spin box to its binding by two paths. A step is stored at once and fires
// NewSelection, while typed text waits for take, which checks it against the declared range and
// either refuses it or stores it and fires Accepted. The refusal is remembered in the control, and
// a step, a display of the bound value or an accepted entry clears it.
class SpinType : public ControlType
{
public:
    bool build(WindowEngine &e, Control &c, QWidget *box) const override
    {
        const ControlDecl &decl = c.decl;
        auto *spin = new SpinBox(box);
        // 0 to 0 means no range was declared and a reversed range is passed over; 1 to 10 or -5 to
        // 0 is set.
        if (decl.rangeLow <= decl.rangeHigh && !(decl.rangeLow == 0 && decl.rangeHigh == 0))
            spin->setDeclaredRange(decl.rangeLow, decl.rangeHigh);
        spin->setReadOnly(decl.readOnly);
        spin->setAlignment(decl.align);
        const int id = c.id;
        spin->onStep = [&e, id] {
            Control *ctl = e.byIdent(id);
            auto *sb = ctl ? static_cast<SpinBox *>(ctl->widget.data()) : nullptr;
            if (!sb || e.suppress > 0)
                return;
            e.clearRejected(*ctl);
            WindowEngine::setBoundNumber(ctl->decl, sb->value());
            e.fire(Event::NewSelection, ctl->decl.number);
        };
        e.tieField(spin->hooks, id);
        c.widget = spin;
        return true;
    }
    void display(WindowEngine &e, Control &c) const override
    {
        if (!WindowEngine::hasNumberBinding(c.decl))
            return;
        const qint64 value = WindowEngine::boundNumber(c.decl);
        static_cast<SpinBox *>(c.widget.data())->setValue(static_cast<int>(value));
        e.clearRejected(c);
    }
    void setText(WindowEngine &, Control &c, const QString &text) const override
    {
        // Text that is no whole number becomes 0, so "abc" and an empty string both show 0, while
        // " 12 " shows 12.
        static_cast<SpinBox *>(c.widget.data())->setValue(text.trimmed().toInt());
    }
    QString text(const WindowEngine &, const Control &c) const override
    {
        return static_cast<SpinBox *>(c.widget.data())->text();
    }
    void setRange(Control &c, int low, int high) const override
    {
        static_cast<SpinBox *>(c.widget.data())->setDeclaredRange(low, high);
    }
    bool holdsTypedText() const override { return true; }

    // Returns false when the entry is refused or still stands refused, and true when nothing holds
    // the user in the field.
    bool take(WindowEngine &e, Control &c, bool enter) const override
    {
        auto *sb = static_cast<SpinBox *>(c.widget.data());
        if (!sb || sb->isReadOnly())
            return true;
        // Makes value() reflect the text as typed before it is read.
        sb->interpretText();
        const int value = sb->value();
        const QString typed = QString::number(value);
        // Without a binding there is nothing to compare with, so the value counts as changed.
        const bool changed =
            !WindowEngine::hasNumberBinding(c.decl) || value != WindowEngine::boundNumber(c.decl);
        // Leaving an unchanged field is silent, but Enter goes on and can fire Accepted for the
        // same value.
        if (!enter && !changed && !c.rejected)
            return true;
        // With a range of 1 to 10, a typed 15 is refused below; leaving again with 15 still there
        // only keeps the focus, without a second refusal. Enter skips this and is refused anew.
        if (!enter && c.rejected && typed == c.rejectedText) {
            e.keepFocus(c.id);
            return false;
        }
        if (sb->hasDeclaredRange() && value > sb->high()) {
            e.refuse(c, typed, QStringLiteral("The highest value is %1").arg(sb->high()), 1);
            return false;
        }
        if (sb->hasDeclaredRange() && value < sb->low()) {
            e.refuse(c, typed, QStringLiteral("The lowest value is %1").arg(sb->low()), 2);
            return false;
        }
        e.clearRejected(c);
        // Stored before Accepted fires, so the receiver finds the new number in the binding.
        WindowEngine::setBoundNumber(c.decl, value);
        e.fire(Event::Accepted, c.decl.number);
        return true;
    }
};

} // namespace

const ControlType &ControlTypes::spin()
{
    static const SpinType type;
    return type;
}
