// Frames and radio groups: a group boxes controls, an option group makes its radios one
// choice, a radio is one of them (or, outside an option group, a button of its own).
#include "ControlType.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QToolButton>

namespace
{

// One class serves both frames and option groups; options_ decides whether a QButtonGroup is made
// and a number shown. For an option group the bound number is the ordinal of the chosen radio,
// counted from 1 in the order they are built.
class GroupType : public ControlType
{
public:
    explicit GroupType(bool options) : options_(options) {}

    bool build(WindowEngine &e, Control &c, QWidget *box) const override
    {
        QWidget *w;
        if (c.decl.textValue.isEmpty()) {
            // An unboxed group draws nothing and lets clicks through to what lies below.
            w = new QWidget(box);
            // Qt applies this attribute to child widgets too: a control made inside w would get no
            // clicks either.
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        } else {
            w = new QGroupBox(c.decl.textValue, box);
        }
        c.widget = w;
        if (!options_)
            return true;
        // The button group is a child of w and is deleted with it.
        c.group = new QButtonGroup(w);
        c.group->setExclusive(true);
        const int id = c.id;
        // The id Qt reports is the ordinal RadioType::build() gave the button. setChecked() does
        // not emit idClicked, so display() does not come back through here.
        QObject::connect(c.group, &QButtonGroup::idClicked, &e, [&e, id](int ordinal) {
            Control *ctl = e.byIdent(id);
            if (!ctl)
                return;
            e.settleFocusedField();
            WindowEngine::setBoundNumber(ctl->decl, ordinal);
            int number = ctl->decl.number;
            // A group without a number reports the clicked radio's own: if its second radio is
            // declared with number 12, a click stores 2 and fires Accepted for 12. A group
            // numbered 7 fires for 7 whichever radio is clicked.
            if (number == 0)
                for (auto &entry : e.controls)
                    if (entry.second->parent == ctl && entry.second->ordinal == ordinal)
                        number = entry.second->decl.number;
            e.fire(Event::Accepted, number);
        });
        return true;
    }
    void display(WindowEngine &e, Control &c) const override
    {
        if (!options_) {
            ControlType::display(e, c);
            return;
        }
        if (!WindowEngine::hasNumberBinding(c.decl) || !c.group)
            return;
        const int ordinal = static_cast<int>(WindowEngine::boundNumber(c.decl));
        if (QAbstractButton *b = c.group->button(ordinal)) {
            b->setChecked(true);
        } else if (QAbstractButton *checked = c.group->checkedButton()) {
            // No radio has the bound ordinal, as with 0, so none may stay checked. An exclusive
            // group refuses to uncheck its checked button, so exclusiveness is lifted for that one
            // call and must be restored.
            c.group->setExclusive(false);
            checked->setChecked(false);
            c.group->setExclusive(true);
        }
    }
    void setText(WindowEngine &, Control &c, const QString &text) const override
    {
        // A group built without text is a plain widget with no title: new text is ignored, and
        // text() goes on returning the declared one.
        if (auto *g = qobject_cast<QGroupBox *>(c.widget.data()))
            g->setTitle(text);
    }
    QString text(const WindowEngine &, const Control &c) const override
    {
        if (auto *g = qobject_cast<QGroupBox *>(c.widget.data()))
            return g->title();
        return c.decl.textValue;
    }

private:
    bool options_;
};

class RadioType : public ButtonTextType
{
public:
    std::optional<ControlKind> joinsLast() const override { return ControlKind::OptionGroup; }

    bool build(WindowEngine &e, Control &c, QWidget *box) const override
    {
        QAbstractButton *button;
        if (!c.decl.iconName.isEmpty()) {
            auto *tool = new QToolButton(box);
            tool->setIcon(iconFor(c.decl.iconName));
            tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
            tool->setAutoRaise(false);
            button = tool;
        } else {
            button = new QRadioButton(c.decl.textValue, box);
        }
        // A tool button is not checkable by itself, and without this an icon radio could not show
        // that it is chosen.
        button->setCheckable(true);
        c.widget = button;
        // Only an option group has a QButtonGroup, so a radio inside a plain frame takes the other
        // branch and sends a command, as a push button does.
        if (c.parent && c.parent->group) {
            int count = 0;
            for (auto &entry : e.controls)
                if (entry.second->parent == c.parent &&
                    entry.second->decl.kind == ControlKind::Radio)
                    ++count;
            // This relies on the engine having entered the control in e.controls, with its parent
            // set, before build() runs. The first radio then gets 1 and the third 3, which leaves
            // 0 free to mean no choice.
            c.ordinal = count; // this one is already counted
            c.parent->group->addButton(button, c.ordinal);
        } else {
            const int id = c.id;
            QObject::connect(button, &QAbstractButton::clicked, &e, [&e, id] { e.command(id); });
        }
        return true;
    }
    void place(WindowEngine &e, Control &c) const override { placeWithIcon(e, c); }
};

} // namespace

const ControlType &ControlTypes::group()
{
    static const GroupType type(false);
    return type;
}

const ControlType &ControlTypes::optionGroup()
{
    // This is a separate object from the one in group(), since options_ is fixed when it is made.
    static const GroupType type(true);
    return type;
}

const ControlType &ControlTypes::radio()
{
    static const RadioType type;
    return type;
}
