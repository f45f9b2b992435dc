// Push buttons and check boxes.
#include "ControlType.h"

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QShortcut>

namespace
{

class ButtonType : public ButtonTextType
{
public:
    bool build(WindowEngine &e, Control &c, QWidget *box) const override
    {
        const ControlDecl &decl = c.decl;
        auto *button = new QPushButton(decl.textValue, box);
        if (!decl.iconName.isEmpty())
            button->setIcon(iconFor(decl.iconName));
        // Inside a dialog Qt makes push buttons auto-default, so whichever has the focus would
        // become the default button; switching this off for the others keeps the declared one.
        if (decl.isDefault) {
            button->setDefault(true);
            button->setAutoDefault(true);
        } else {
            button->setAutoDefault(false);
        }
        c.widget = button;
        // Handlers capture the id, not a reference to c: the shortcut below looks the control up
        // when it fires and does nothing if it is gone.
        const int id = c.id;
        QObject::connect(button, &QPushButton::clicked, &e, [&e, id] { e.command(id); });
        const bool enterKey =
            decl.keyText.compare(QLatin1String("Enter"), Qt::CaseInsensitive) == 0;
        if (enterKey && e.dialogFrame) {
            // Enter presses it as the default button does, after the field is taken.
            button->setDefault(true);
            button->setAutoDefault(true);
        } else if (!decl.keyText.isEmpty()) {
            // Qt reads the text "Enter" as the keypad key, so the main key is given by its code.
            // The shortcut belongs to the frame and so can fire while another control has the
            // focus.
            c.shortcut = new QShortcut(
                enterKey ? QKeySequence(Qt::Key_Return) : QKeySequence(decl.keyText), e.frame);
            QObject::connect(c.shortcut, &QShortcut::activated, &e, [&e, id] {
                Control *ctl = e.byIdent(id);
                // click() checks only that the button is enabled; without the visibility test the
                // key would press a hidden button.
                if (ctl && ctl->widget && ctl->widget->isEnabled() && ctl->widget->isVisible())
                    static_cast<QPushButton *>(ctl->widget.data())->click();
            });
        }
        return true;
    }
    bool ownsKey() const override { return true; }
    void place(WindowEngine &e, Control &c) const override { placeWithIcon(e, c); }
    bool pressesOnEnter() const override { return true; }
};

class CheckType : public ButtonTextType
{
public:
    bool build(WindowEngine &e, Control &c, QWidget *box) const override
    {
        auto *check = new QCheckBox(c.decl.textValue, box);
        c.widget = check;
        const int id = c.id;
        // clicked, unlike toggled, is not emitted by setChecked(), so display() cannot store a
        // value or fire Accepted through this handler.
        QObject::connect(check, &QCheckBox::clicked, &e, [&e, id](bool checked) {
            Control *ctl = e.byIdent(id);
            if (!ctl)
                return;
            // The focused field is settled before the new value is stored and Accepted fires.
            e.settleFocusedField();
            WindowEngine::setBoundNumber(ctl->decl, checked ? 1 : 0);
            e.fire(Event::Accepted, ctl->decl.number);
        });
        return true;
    }
    void display(WindowEngine &, Control &c) const override
    {
        // Any value but 0 shows as checked: a bound 5 is checked, the next click stores 0, and the
        // one after stores 1, not 5. Without a number binding the box keeps its own state.
        if (WindowEngine::hasNumberBinding(c.decl))
            static_cast<QCheckBox *>(c.widget.data())
                ->setChecked(WindowEngine::boundNumber(c.decl) != 0);
    }
};

} // namespace

void placeWithIcon(WindowEngine &e, Control &c)
{
    const QSize size = e.placeAt(c, c.widget->sizeHint());
    auto *button = qobject_cast<QAbstractButton *>(c.widget.data());
    if (!button || button->icon().isNull())
        return;
    // The margin is 6 pixels in all and the icon never goes below 8: a button of 80 by 24 gets an
    // icon of 18, one of 10 by 10 gets 8.
    const int side = qMax(8, qMin(size.width(), size.height()) - 6);
    button->setIconSize(QSize(side, side));
}

const ControlType &ControlTypes::button()
{
    static const ButtonType type;
    return type;
}

const ControlType &ControlTypes::check()
{
    static const CheckType type;
    return type;
}
