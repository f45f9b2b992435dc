// A tool bar band: controls declared .in() it are placed relative to it. In a main
// window it is a fixed tool bar; in a dialog a band above the client area.
#include "ControlType.h"

#include <QLayout>
#include <QMainWindow>
#include <QToolBar>
#include <QVBoxLayout>

namespace
{

class ToolbarType : public ControlType
{
public:
    bool build(WindowEngine &e, Control &c, QWidget *) const override
    {
        auto *band = new QWidget;
        band->setProperty(kControlId, c.id);
        band->setFont(e.font);
        const int w = c.decl.at.width() > 0 ? e.pxX(c.decl.at.width()) : 0;
        const int h = c.decl.at.height() > 0 ? e.pxY(c.decl.at.height()) : e.pxY(18);
        if (w > 0)
            band->setMinimumWidth(w);
        band->setFixedHeight(h);
        c.container = band;
        if (e.mainFrame) {
            auto *bar = new QToolBar;
            bar->setMovable(false);
            bar->setFloatable(false);
            bar->setContextMenuPolicy(Qt::PreventContextMenu);
            bar->layout()->setContentsMargins(0, 0, 0, 0);
            bar->layout()->setSpacing(0);
            bar->addWidget(band);
            e.mainFrame->addToolBar(Qt::TopToolBarArea, bar);
            c.widget = bar;
        } else {
            e.dialogLayout->insertWidget(0, band);
            c.widget = band;
        }
        c.widget->setProperty(kControlId, c.id);
        if (c.hidden)
            c.widget->hide();
        if (!c.enabled)
            c.widget->setEnabled(false);
        return false;
    }
    void place(WindowEngine &, Control &) const override {}
    // A band keeps its place; only its width and height change.
    void move(WindowEngine &e, Control &c, int, int, int w, int h) const override
    {
        if (c.container && w >= 0)
            c.container->setMinimumWidth(e.pxX(w));
        if (c.container && h >= 0)
            c.container->setFixedHeight(e.pxY(h));
    }
};

} // namespace

const ControlType &ControlTypes::toolbar()
{
    static const ToolbarType type;
    return type;
}
