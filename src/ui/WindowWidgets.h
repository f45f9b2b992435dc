#pragma once
// The widgets the window builder makes that Qt does not offer as they are: rows read on
// demand from a RowSource, an entry field that reports focus and Enter, a spin box that
// lets a value outside its range be typed so the window can reject it, a picture drawn
// scaled (SVG sharp at every size), a box with outline and fill, and the client area.
#include "Window.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QScrollArea>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTableView>
#include <QValidator>
#include <QWidget>

#include <functional>
#include <memory>

namespace WindowWidgets
{

// A list or combo box model over a RowSource. The count is cached so the view and the
// model agree between two refreshes even when the source already changed.
class RowModel : public QAbstractListModel
{
public:
    explicit RowModel(RowSource *source, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void reload();

private:
    RowSource *source_;
    int count_ = 0;
};

// List box view: a click below the last row leaves the selection as it is, as a list box
// does, instead of clearing the highlight of the row that is shown.
class ListView : public QListView
{
public:
    using QListView::QListView;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// The same for a list box shown as a table.
class TableView : public QTableView
{
public:
    using QTableView::QTableView;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// What a field tells the window: when it gains or loses the focus and when Enter is
// pressed. onEnter returns false when the text was refused; Enter then goes no further.
struct FieldHooks {
    std::function<void(Qt::FocusReason)> onFocusIn;
    std::function<void(Qt::FocusReason)> onFocusOut;
    std::function<bool()> onEnter;

    void focusIn(Qt::FocusReason reason) const { if (onFocusIn) onFocusIn(reason); }
    void focusOut(Qt::FocusReason reason) const { if (onFocusOut) onFocusOut(reason); }
    // True for Enter or Return when the window wants to be told of it.
    bool isEnter(const QKeyEvent *event) const;
};

// Entry field that tells the window through its hooks. With selectsAllOnEntry, entering
// the field by any means (a click too) selects its text.
class EntryEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    FieldHooks hooks;
    bool selectsAllOnEntry = false;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool selectOnPress_ = false;   // the focus came with a click still to arrive
    bool holdSelection_ = false;   // that click's drag does not undo the selection
};

// Refuses any edit that would make a line longer than `limit` characters; the line edit
// then keeps its text and reports inputRejected.
class LengthValidator : public QValidator
{
public:
    LengthValidator(int limit, QObject *parent) : QValidator(parent), limit_(limit) {}
    State validate(QString &input, int &) const override
    {
        return input.size() > limit_ ? Invalid : Acceptable;
    }

private:
    int limit_;
};

// Spin box whose arrows stay inside the declared range while typing may go outside it,
// so that the window can reject the value with a reason (above or below the range).
class SpinBox : public QSpinBox
{
public:
    explicit SpinBox(QWidget *parent = nullptr);
    void setDeclaredRange(int low, int high); // low > high: no range of its own
    bool hasDeclaredRange() const { return low_ <= high_; }
    int low() const { return low_; }
    int high() const { return high_; }
    std::function<void()> onStep; // the user stepped with arrows, keys or wheel
    FieldHooks hooks;

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int low_ = 1, high_ = 0;
};

// A picture (SVG or raster) drawn scaled to the size it is given.
class PictureWidget : public QWidget
{
public:
    explicit PictureWidget(QWidget *parent = nullptr);
    bool load(const QString &fileName); // false when the file is no picture
    void clear();
    bool isEmpty() const { return !svg_ && raster_.isNull(); }
    QSize naturalSize() const; // pixels
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<QSvgRenderer> svg_;
    QPixmap raster_;
    QPixmap cache_; // the picture at the current size
    QString file_;  // what is loaded, and when it was written
    QDateTime written_;
};

// Image control: a picture in a frameless scroll area. By default the picture fills the
// control; with a picture size of its own it scrolls when larger than the control.
class ImageView : public QScrollArea
{
public:
    explicit ImageView(QWidget *parent = nullptr);
    PictureWidget *picture() const { return picture_; }
    void setPictureSize(const QSize &pixels); // invalid: fill the control
    QSize sizeHint() const override;

private:
    PictureWidget *picture_;
};

// A rectangle with an outline colour and a fill colour.
class BoxWidget : public QWidget
{
public:
    explicit BoxWidget(QWidget *parent = nullptr);
    QColor line = Qt::black;
    QColor fill; // invalid: not filled
    QSize sizeHint() const override { return QSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The window's client area: the controls' parent, with a background colour and picture.
class ClientWidget : public QWidget
{
public:
    explicit ClientWidget(QWidget *parent = nullptr);
    QSize declaredSize; // pixels; invalid: from the controls
    void setBackgroundPicture(const QString &fileName);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<QSvgRenderer> svg_;
    QPixmap raster_;
};

// The cursor of a magnifier with a plus sign, drawn once.
QCursor zoomInCursor();
// Icons drawn by the program for the built-in names "STD:PRINTER", "STD:CANCEL",
// "STD:ZOOMIN"; a null icon for other names.
QIcon builtinIcon(const QString &name);

} // namespace WindowWidgets
