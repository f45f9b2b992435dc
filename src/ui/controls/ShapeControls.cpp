// Controls that show without taking input: raised panels, boxes with an outline and a
// fill, pictures, and progress bars.
#include "ControlType.h"

#include "ui/WindowWidgets.h"

#include <QFrame>
#include <QProgressBar>

using namespace WindowWidgets;

namespace
{

// Builds the controls that only show something: a raised frame, a filled box, a picture and a
// progress bar. Each build creates its widget inside the given box and leaves it in c.widget,
// where the later calls find it. The picture settles its size when it is placed, from the file
// loaded in build, while the bar follows a bound number kept within its range.
class PanelType : public ControlType
{
public:
    bool build(WindowEngine &, Control &c, QWidget *box) const override
    {
        auto *panel = new QFrame(box);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setLineWidth(2);
        c.widget = panel;
        return true;
    }
};

class BoxType : public ControlType
{
public:
    bool build(WindowEngine &, Control &c, QWidget *box) const override
    {
        auto *b = new BoxWidget(box);
        // Without a valid declared colour the widget keeps the fill it was created with.
        if (c.decl.background.isValid())
            b->fill = c.decl.background;
        c.widget = b;
        return true;
    }
};

// A picture by resource name or file; without a size of its own it takes the picture's.
class ImageType : public ControlType
{
public:
    bool build(WindowEngine &, Control &c, QWidget *box) const override
    {
        auto *image = new ImageView(box);
        // The icon name goes first and the text serves only when there is none. If no file is
        // found for it, nothing is loaded.
        const QString file =
            pictureFile(c.decl.iconName.isEmpty() ? c.decl.textValue : c.decl.iconName);
        if (!file.isEmpty())
            image->picture()->load(file);
        c.widget = image;
        return true;
    }
    void place(WindowEngine &e, Control &c) const override
    {
        auto *view = static_cast<ImageView *>(c.widget.data());
        const QSize pic = view->picture()->naturalSize();
        // A picture with no width or no height counts as empty, and the view's size hint takes its
        // place.
        e.placeAt(c, pic.isEmpty() ? view->sizeHint() : pic);
        // A negative width means no picture size was set. The units are turned into pixels at each
        // placing, so the result follows the current scale.
        if (c.pictureUnits.width() >= 0)
            view->setPictureSize(
                QSize(e.pxX(c.pictureUnits.width()), e.pxY(c.pictureUnits.height())));
    }
    void setIcon(WindowEngine &e, Control &c, const QString &iconName) const override
    {
        e.q->setPicture(c.decl.number, iconName);
    }
};

class ProgressType : public ControlType
{
public:
    bool build(WindowEngine &, Control &c, QWidget *box) const override
    {
        auto *bar = new QProgressBar(box);
        // A range of 0 to 0 stands for none declared and becomes 0 to 100; 0 to 5 or -10 to 0 is
        // used as it is.
        const bool ranged = !(c.decl.rangeLow == 0 && c.decl.rangeHigh == 0);
        bar->setRange(ranged ? c.decl.rangeLow : 0, ranged ? c.decl.rangeHigh : 100);
        bar->setValue(bar->minimum());
        bar->setTextVisible(false);
        c.widget = bar;
        return true;
    }
    void display(WindowEngine &, Control &c) const override
    {
        if (!WindowEngine::hasNumberBinding(c.decl))
            return;
        auto *bar = static_cast<QProgressBar *>(c.widget.data());
        // QProgressBar ignores a value outside its range, so without the bound a value of 120 on a
        // 0 to 100 bar would leave the old value showing instead of a full bar.
        bar->setValue(qBound<int>(
            bar->minimum(), static_cast<int>(WindowEngine::boundNumber(c.decl)), bar->maximum()));
    }
    void setRange(Control &c, int low, int high) const override
    {
        // Passed on unchanged, unlike in build: 0 to 0 here puts the bar into Qt's busy display.
        static_cast<QProgressBar *>(c.widget.data())->setRange(low, high);
    }
};

} // namespace

const ControlType &ControlTypes::panel()
{
    static const PanelType type;
    return type;
}

const ControlType &ControlTypes::box()
{
    static const BoxType type;
    return type;
}

const ControlType &ControlTypes::image()
{
    static const ImageType type;
    return type;
}

const ControlType &ControlTypes::progress()
{
    static const ProgressType type;
    return type;
}
