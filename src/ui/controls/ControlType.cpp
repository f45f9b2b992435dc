/*
 * Supplies the behaviour a kind gets when it does not override it, and maps each ControlKind to
 * the object that handles it. Those objects are shared and const, so what differs between controls
 * is kept in the Control passed in. A control is reached through its widget, its action or both,
 * and the defaults test which is there. Changes of position or icon end in a call to the engine's
 * place(), which brings the widget in line with the stored state.
 */
#include "ControlType.h"

#include <QAbstractButton>
#include <QAction>
#include <QWidget>

void ControlType::place(WindowEngine &e, Control &c) const
{
    e.placeAt(c, c.widget->sizeHint());
}

void ControlType::move(WindowEngine &e, Control &c, int x, int y, int w, int h) const
{
    // The move functions keep the size, where setLeft() or setTop() would keep the far edge
    // instead. From x 10, y 10, 50 by 12, move(20, -1, -1, 14) gives x 20, y 10, 50 by 14.
    QRect at = c.at;
    if (x >= 0)
        at.moveLeft(x);
    if (y >= 0)
        at.moveTop(y);
    if (w >= 0)
        at.setWidth(w);
    if (h >= 0)
        at.setHeight(h);
    c.at = at;
    e.place(c);
}

void ControlType::applyVisibility(WindowEngine &e, Control &c) const
{
    // A control with only an action has no tab to ask about. For a widget both conditions count
    // and c.hidden is only read, so this must run again when either changes.
    if (c.action && !c.widget) {
        c.action->setVisible(!c.hidden);
        return;
    }
    if (c.widget)
        c.widget->setVisible(!c.hidden && e.tabShowing(c));
}

void ControlType::setEnabled(WindowEngine &, Control &c, bool enabled) const
{
    if (c.widget)
        c.widget->setEnabled(enabled);
    if (c.action)
        c.action->setEnabled(enabled);
}

void ControlType::display(WindowEngine &, Control &c) const
{
    if (c.widget)
        c.widget->update();
}

void ControlType::setIcon(WindowEngine &e, Control &c, const QString &iconName) const
{
    const QIcon icon = iconFor(iconName);
    if (auto *button = qobject_cast<QAbstractButton *>(c.widget.data())) {
        button->setIcon(icon);
        // placeWithIcon() sizes an icon only while placing and skips a button that has none, so a
        // button given its first icon needs placing again.
        e.place(c);
    } else if (c.action) {
        c.action->setIcon(icon);
    }
}

void ButtonTextType::setText(WindowEngine &, Control &c, const QString &text) const
{
    // The cast is unchecked: the widget must exist and be a QAbstractButton, so this may be called
    // only after build().
    static_cast<QAbstractButton *>(c.widget.data())->setText(text);
}

QString ButtonTextType::text(const WindowEngine &, const Control &c) const
{
    return static_cast<QAbstractButton *>(c.widget.data())->text();
}

const ControlType &controlType(ControlKind kind)
{
    using namespace ControlTypes;
    // There is no default case, so a compiler can warn about a kind that is not listed; a value
    // that matches none is handled as a label.
    switch (kind) {
    case ControlKind::Menu:
        return menu();
    case ControlKind::Item:
    case ControlKind::CheckItem:
    case ControlKind::Separator:
        return menuItem();
    case ControlKind::Sheet:
        return sheet();
    case ControlKind::Tab:
        return tab();
    case ControlKind::Group:
        return group();
    case ControlKind::OptionGroup:
        return optionGroup();
    case ControlKind::Radio:
        return radio();
    case ControlKind::Button:
        return button();
    case ControlKind::Check:
        return check();
    case ControlKind::Prompt:
    case ControlKind::Text:
        return label();
    case ControlKind::Entry:
        return entry();
    case ControlKind::Combo:
        return combo();
    case ControlKind::Spin:
        return spin();
    case ControlKind::List:
        return list();
    case ControlKind::Panel:
        return panel();
    case ControlKind::Image:
        return image();
    case ControlKind::TextBox:
        return textBox();
    case ControlKind::Box:
        return box();
    case ControlKind::Progress:
        return progress();
    case ControlKind::Toolbar:
        return toolbar();
    }
    return label();
}
