#pragma once
// What a kind of control does, in one place: how it is built and tied to the engine's
// events, how it shows its bound value, its text, and how it takes what the user typed.
// The engine leaves to these everything a kind does its own way; a new kind is a
// ControlKind, a file here with its ControlType, and a line in controlType().
#include "ui/WindowEngine.h"

#include <optional>

class QWidget;

class ControlType
{
public:
    virtual ~ControlType() = default;

    // The kind of the last declared control that a control without a parent number
    // joins: items join the last menu, tabs the last sheet, radios the last option group.
    virtual std::optional<ControlKind> joinsLast() const { return std::nullopt; }

    // Makes the control's widget in `box` (or its menu or action) and ties its signals to
    // the engine. True: the engine gives it font, colours, tip and key, places, displays
    // and shows it; false: the control has placed itself (tabs, tool bars).
    virtual bool build(WindowEngine &e, Control &c, QWidget *box) const = 0;
    // Sets the widget's geometry from the control's position.
    virtual void place(WindowEngine &e, Control &c) const;
    // A new position in dialog units (-1 keeps a coordinate).
    virtual void move(WindowEngine &e, Control &c, int x, int y, int w, int h) const;
    virtual void applyVisibility(WindowEngine &e, Control &c) const;
    virtual void setEnabled(WindowEngine &e, Control &c, bool enabled) const;
    // A key declared for the control: true when the kind acts on it itself (buttons are
    // pressed); otherwise the key gives the control the focus.
    virtual bool ownsKey() const { return false; }
    // Enter presses the control while it has the focus, as Space does.
    virtual bool pressesOnEnter() const { return false; }
    // Called before the engine deletes the control's widgets.
    virtual void removing(WindowEngine &, Control &) const {}

    // Shows the bound value; the engine suppresses events around it.
    virtual void display(WindowEngine &e, Control &c) const;
    virtual void setText(WindowEngine &, Control &, const QString &) const {}
    virtual QString text(const WindowEngine &, const Control &c) const { return c.decl.textValue; }
    virtual void setIcon(WindowEngine &e, Control &c, const QString &iconName) const;
    virtual void setRange(Control &, int, int) const {}
    virtual void selectText(Control &, int, int) const {} // start from 0, length

    // Fields whose typed text waits to be taken: they are taken before a command acts.
    virtual bool holdsTypedText() const { return false; }
    // Takes what the user typed into the binding and tells the window; false when the
    // text is refused (the field then keeps it, marked, and keeps the focus).
    virtual bool take(WindowEngine &, Control &, bool /*enter*/) const { return true; }
    // Kinds whose widget does not report its own focus: the window's event filter tells
    // the engine when they gain and lose it.
    virtual bool focusFromFilter() const { return false; }
    virtual void focusGained(Control &) const {}

    // Rows (lists and combos), from 1, 0 = no selection.
    virtual int selectedRow(const Control &) const { return 0; }
    virtual void selectRow(WindowEngine &, Control &, int) const {}
    virtual void refreshRows(WindowEngine &, Control &) const {}
};

// Kinds whose widget is a QAbstractButton: its text is the button's.
class ButtonTextType : public ControlType
{
public:
    void setText(WindowEngine &e, Control &c, const QString &text) const override;
    QString text(const WindowEngine &e, const Control &c) const override;
};

const ControlType &controlType(ControlKind kind);

// Places a button or radio; an icon it shows fills it but for a margin.
void placeWithIcon(WindowEngine &e, Control &c);

// The kinds, each family in its file here.
namespace ControlTypes
{
const ControlType &menu();
const ControlType &menuItem(); // items, check items and separators
const ControlType &sheet();
const ControlType &tab();
const ControlType &group();
const ControlType &optionGroup();
const ControlType &radio();
const ControlType &button();
const ControlType &check();
const ControlType &label(); // prompts and texts
const ControlType &entry();
const ControlType &combo();
const ControlType &spin();
const ControlType &list();
const ControlType &panel();
const ControlType &image();
const ControlType &textBox();
const ControlType &box();
const ControlType &progress();
const ControlType &toolbar();
} // namespace ControlTypes
