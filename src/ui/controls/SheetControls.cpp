// A tabbed sheet and its tabs. A tab is a control of its own: controls declared .in() it
// show only while it is selected.
#include "ControlType.h"

#include <QTabWidget>

namespace
{

// Runs a QTabWidget whose pages are controls of their own. A tab adds an empty page to its
// parent's sheet, so the sheet must be built first; later calls find the tab by its page through
// indexOf, since positions shift when tabs are removed. When the tab changes, the sheet updates
// the tab members, then either returns to the former tab or stores the new number and fires
// NewSelection. e.suppress keeps adding, hiding and removing tabs from counting as a choice.
const char *const kShownTab = "trovellaShownTab"; // a sheet's tab before the change

QTabWidget *sheetOf(const Control &tab)
{
    // Null when the tab has no parent, or the parent's widget is gone or is no tab widget; callers
    // test for it.
    return tab.parent ? qobject_cast<QTabWidget *>(tab.parent->widget.data()) : nullptr;
}

class SheetType : public ControlType
{
public:
    bool build(WindowEngine &e, Control &c, QWidget *box) const override
    {
        auto *tabs = new QTabWidget(box);
        tabs->setUsesScrollButtons(true);
        c.widget = tabs;
        const int id = c.id;
        QObject::connect(tabs, &QTabWidget::currentChanged, &e, [&e, id, tabs](int index) {
            // Read before the next line overwrites it, as it is the tab to return to. A property
            // not yet set reads as 0, the first tab.
            const int shown = tabs->property(kShownTab).toInt();
            tabs->setProperty(kShownTab, index);
            // Done ahead of the suppress test, because the members must match the current tab even
            // when the change is not reported.
            e.updateTabMembers();
            Control *ctl = e.byIdent(id);
            if (!ctl || e.suppress > 0 || index < 0)
                return;
            e.settleFocusedField();
            // The entry with refused text in a field stays, on its tab, until it is mended.
            if (e.refusedFieldWaits()) {
                ++e.suppress;
                // This emits currentChanged again: the nested call records the former tab and
                // updates the members once more, then stops at suppress.
                tabs->setCurrentIndex(shown);
                --e.suppress;
                return;
            }
            // Tabs are numbered from 1 in the binding, so index 2 is stored as 3. It is stored
            // before the event, whose receiver may read it.
            WindowEngine::setBoundNumber(ctl->decl, index + 1);
            e.fire(Event::NewSelection, ctl->decl.number);
        });
        return true;
    }
    void display(WindowEngine &, Control &c) const override
    {
        if (!WindowEngine::hasNumberBinding(c.decl))
            return;
        auto *tabs = static_cast<QTabWidget *>(c.widget.data());
        const int index = static_cast<int>(WindowEngine::boundNumber(c.decl)) - 1;
        // A bound number of 0, or one above the tab count, leaves the current tab as it is.
        if (index >= 0 && index < tabs->count() && index != tabs->currentIndex())
            tabs->setCurrentIndex(index);
    }
};

class TabType : public ControlType
{
public:
    std::optional<ControlKind> joinsLast() const override { return ControlKind::Sheet; }

    bool build(WindowEngine &e, Control &c, QWidget *) const override
    {
        QTabWidget *tabs = sheetOf(c);
        if (!tabs)
            return false;
        auto *page = new QWidget;
        page->setProperty(kControlId, c.id);
        c.widget = page;
        // The first page added becomes current and emits currentChanged, which would otherwise be
        // reported as a choice.
        ++e.suppress;
        const int index = tabs->addTab(page, c.decl.textValue);
        if (c.hidden)
            tabs->setTabVisible(index, false);
        if (!c.enabled)
            tabs->setTabEnabled(index, false);
        if (!c.decl.tipText.isEmpty())
            tabs->setTabToolTip(index, c.decl.tipText);
        --e.suppress;
        // Called directly because adding a further tab leaves the current one alone and so emits
        // no signal.
        e.updateTabMembers();
        return false; // placed by its sheet
    }
    void place(WindowEngine &, Control &) const override {}
    void applyVisibility(WindowEngine &e, Control &c) const override
    {
        QTabWidget *tabs = sheetOf(c);
        if (!tabs || !c.widget)
            return;
        ++e.suppress;
        // Hiding the current tab makes Qt select another, and that is not the user's choice.
        tabs->setTabVisible(tabs->indexOf(c.widget), !c.hidden);
        --e.suppress;
        e.updateTabMembers();
    }
    void setEnabled(WindowEngine &, Control &c, bool enabled) const override
    {
        if (!c.parent)
            return;
        if (QTabWidget *tabs = sheetOf(c))
            tabs->setTabEnabled(tabs->indexOf(c.widget), enabled);
    }
    void removing(WindowEngine &e, Control &c) const override
    {
        if (QTabWidget *tabs = sheetOf(c)) {
            ++e.suppress;
            // removeTab takes the page out of the sheet without deleting it.
            tabs->removeTab(tabs->indexOf(c.widget));
            --e.suppress;
        }
    }
    void setText(WindowEngine &, Control &c, const QString &text) const override
    {
        if (QTabWidget *tabs = sheetOf(c))
            tabs->setTabText(tabs->indexOf(c.widget), text);
    }
    QString text(const WindowEngine &, const Control &c) const override
    {
        QTabWidget *tabs = sheetOf(c);
        return tabs ? tabs->tabText(tabs->indexOf(c.widget)) : QString();
    }
};

} // namespace

const ControlType &ControlTypes::sheet()
{
    static const SheetType type;
    return type;
}

const ControlType &ControlTypes::tab()
{
    static const TabType type;
    return type;
}
