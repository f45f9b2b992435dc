// Menus of the menu bar, their items, check items and separators: actions, no widgets.
#include "ControlType.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace
{

// Builds the contents of the menu bar as QMenu and QAction objects. A menu hangs on its parent's
// menu or else on the bar, and items reach it through c.parent->menu, so a menu has to be built
// before its items. A chosen item passes through one handler that checks the menus above it,
// stores the state of a check item and then runs e.command; display carries the bound number back
// to the tick.
class MenuType : public ControlType
{
public:
    bool build(WindowEngine &e, Control &c, QWidget *) const override
    {
        e.ensureMenuBar();
        QMenu *parentMenu = c.parent && c.parent->menu ? c.parent->menu.data() : nullptr;
        c.menu = parentMenu ? parentMenu->addMenu(c.decl.textValue)
                            : e.menuBar->addMenu(c.decl.textValue);
        c.menu->setFont(e.font);
        // The action that stands for the menu in its parent, so a menu can be reached through
        // c.action as an item can.
        c.action = c.menu->menuAction();
        return true;
    }
    void setText(WindowEngine &, Control &c, const QString &text) const override
    {
        if (c.menu)
            c.menu->setTitle(text);
    }
    QString text(const WindowEngine &, const Control &c) const override
    {
        return c.menu ? c.menu->title() : QString();
    }
};

class MenuItemType : public ControlType
{
public:
    std::optional<ControlKind> joinsLast() const override { return ControlKind::Menu; }

    bool build(WindowEngine &e, Control &c, QWidget *) const override
    {
        const ControlDecl &decl = c.decl;
        QMenu *menu = c.parent && c.parent->menu ? c.parent->menu.data() : nullptr;
        if (!menu) {
            e.ensureMenuBar();
            if (decl.kind == ControlKind::Separator) {
                // A separator is finished here: it gets no text, key or triggered handler.
                c.action = e.menuBar->addSeparator();
                return true;
            }
            c.action = e.menuBar->addAction(decl.textValue);
        } else if (decl.kind == ControlKind::Separator) {
            c.action = menu->addSeparator();
            return true;
        } else {
            c.action = menu->addAction(decl.textValue);
        }
        if (decl.kind == ControlKind::CheckItem)
            c.action->setCheckable(true);
        if (!decl.messageText.isEmpty())
            c.action->setStatusTip(decl.messageText);
        if (!decl.tipText.isEmpty())
            c.action->setToolTip(decl.tipText);
        if (!decl.iconName.isEmpty())
            c.action->setIcon(iconFor(decl.iconName));
        if (!decl.keyText.isEmpty()) {
            const QKeySequence sequence(decl.keyText);
            c.action->setShortcut(sequence);
            c.action->setShortcutContext(Qt::WindowShortcut);
            // Only the first chord is recorded, so "Ctrl+K, Ctrl+S" is entered under Ctrl+K. Text
            // that gives no key sequence is left out, as there is no first chord to read.
            if (!sequence.isEmpty())
                e.itemKeys[sequence[0].toCombined()] = c.id;
            // Qt judges a shortcut's context by the widgets that hold the action, so the frame
            // holds it too and the key does not depend on the menu alone.
            e.frame->addAction(c.action);
        }
        const int id = c.id;
        QObject::connect(c.action, &QAction::triggered, &e, [&e, id](bool checked) {
            Control *ctl = e.byIdent(id);
            if (!ctl)
                return;
            // The whole chain is walked, so a disabled outer menu also stops the items of its
            // submenus.
            for (Control *p = ctl->parent; p; p = p->parent)
                if (!p->enabled)
                    return; // an item of a disabled menu is not chosen by its key
            // Stored before the command runs, so that whatever the command starts already reads
            // the new state.
            if (ctl->decl.kind == ControlKind::CheckItem)
                WindowEngine::setBoundNumber(ctl->decl, checked ? 1 : 0);
            e.command(id);
        });
        return true;
    }
    void display(WindowEngine &, Control &c) const override
    {
        // setChecked does not emit triggered, so showing the bound value cannot run the item's
        // command.
        if (c.decl.kind == ControlKind::CheckItem && WindowEngine::hasNumberBinding(c.decl) &&
            c.action)
            c.action->setChecked(WindowEngine::boundNumber(c.decl) != 0);
    }
    void setText(WindowEngine &, Control &c, const QString &text) const override
    {
        if (c.decl.kind != ControlKind::Separator && c.action)
            c.action->setText(text);
    }
    QString text(const WindowEngine &, const Control &c) const override
    {
        if (c.decl.kind == ControlKind::Separator)
            return c.decl.textValue;
        return c.action ? c.action->text() : QString();
    }
};

} // namespace

const ControlType &ControlTypes::menu()
{
    static const MenuType type;
    return type;
}

const ControlType &ControlTypes::menuItem()
{
    static const MenuItemType type;
    return type;
}
