/*
 * Supplies the widgets that stand for a window's controls and its client area, and draws the
 * built-in icons and the zoom cursor. Lists and tables pull their texts through a row model over a
 * source, by a count fixed at each reload. Entries and spins judge nothing themselves: they let
 * the Qt base class handle a focus change first, then pass it on through hooks, and they ask a
 * hook on Enter whether the key may go on. Pictures are loaded as SVG or raster; a picture control
 * paints from a cached copy at screen size, the window background is scaled anew at each paint.
 */
#include "WindowWidgets.h"

#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <climits>

namespace WindowWidgets
{

// ---- RowModel ----

RowModel::RowModel(RowSource *source, QObject *parent)
    : QAbstractListModel(parent), source_(source), count_(source ? source->rowCount() : 0)
{
}

// Gives the count taken at the last reload, not the source's present one: Qt requires a change of
// rows to be announced, so the views must not see the source grow or shrink by itself. A valid
// parent has no rows, as the list is flat.
int RowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count_;
}

QVariant RowModel::data(const QModelIndex &index, int role) const
{
    if (!source_ || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const int row = index.row();
    // The source may have shrunk since the last refresh: show nothing rather than read
    // past its end.
    if (row >= count_ || row >= source_->rowCount())
        return QVariant();
    // The view counts rows from 0, the source from 1: with five rows, index 0 reads rowText(1) and
    // index 4 reads rowText(5).
    return source_->rowText(row + 1);
}

// Must be called after the source's rows change. The reset makes attached views drop their current
// row and selection, so a caller that wants them kept has to set them again.
void RowModel::reload()
{
    beginResetModel();
    count_ = source_ ? source_->rowCount() : 0;
    endResetModel();
}

// ---- ListView ----

void ListView::mousePressEvent(QMouseEvent *event)
{
    // A press on the empty space below the rows is used up here, so the base class cannot change
    // the current row or the selection.
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void ListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click comes as an event of its own, so it is stopped
    // separately.
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void TableView::mousePressEvent(QMouseEvent *event)
{
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// ---- FieldHooks ----

bool FieldHooks::isEnter(const QKeyEvent *event) const
{
    // Also false while onEnter is unset, so callers may call onEnter straight after a true result.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnter;
}

// ---- EntryEdit ----

void EntryEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // When the window is activated again or a popup closes, the user is returning to the same
    // edit, so cursor and selection stay as they were.
    if (selectsAllOnEntry && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        selectAll();
        // The click that brought the focus arrives next and would place the cursor.
        selectOnPress_ = reason == Qt::MouseFocusReason;
    }
    // Last, because the engine may fire Selected from here and its handler may change this field;
    // the selection is settled by then.
    hooks.focusIn(reason);
}

void EntryEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    // The base class has just placed the cursor, so everything is selected again. The flag is
    // dropped after one press, so the next click places the cursor as usual.
    if (selectOnPress_ && event->button() == Qt::LeftButton) {
        selectAll();
        holdSelection_ = true;
    }
    selectOnPress_ = false;
}

void EntryEdit::mouseMoveEvent(QMouseEvent *event)
{
    // Until the button is released, a slight move of the mouse would otherwise turn the full
    // selection into a dragged one.
    if (holdSelection_) {
        event->accept();
        return;
    }
    QLineEdit::mouseMoveEvent(event);
}

void EntryEdit::mouseReleaseEvent(QMouseEvent *event)
{
    holdSelection_ = false;
    QLineEdit::mouseReleaseEvent(event);
}

void EntryEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    hooks.focusOut(event->reason());
}

void EntryEdit::keyPressEvent(QKeyEvent *event)
{
    // onEnter takes the text, so it runs once for each Enter. A true result lets the key go on to
    // the base class.
    if (hooks.isEnter(event) && !hooks.onEnter()) {
        event->accept(); // refused: the default button is not pressed
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---- SpinBox ----

SpinBox::SpinBox(QWidget *parent) : QSpinBox(parent)
{
    // The widget itself takes any number, so a typed value outside the declared range
    // reaches the window, which rejects it with its reason.
    setRange(INT_MIN + 1, INT_MAX - 1);
    // The value changes when editing ends, not at each digit: typing 120 does not report 1 and 12
    // on the way.
    setKeyboardTracking(false);
    setAccelerated(true);
}

// Limits stepping only. Qt's own range stays wide, so a typed value outside these limits can still
// reach the window.
void SpinBox::setDeclaredRange(int low, int high)
{
    low_ = low;
    high_ = high;
}

void SpinBox::stepBy(int steps)
{
    // Added in 64 bits, so a step near the end of int cannot overflow. With a declared range of 1
    // to 10, 9 plus 10 steps gives 19 and is cut to 10.
    long long v = static_cast<long long>(value()) + steps;
    if (hasDeclaredRange())
        v = qBound<long long>(static_cast<long long>(low_), v, static_cast<long long>(high_));
    v = qBound<long long>(static_cast<long long>(minimum()), v, static_cast<long long>(maximum()));
    if (v == value())
        return;
    setValue(static_cast<int>(v));
    selectAll();
    // Not reached when the value stayed the same, nor by typing or a setValue() from outside.
    if (onStep)
        onStep();
}

QAbstractSpinBox::StepEnabled SpinBox::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    StepEnabled on = StepNone;
    const int v = value();
    // A value beyond the range can only step back towards it: at 50 in a range of 1 to 10 only
    // down is enabled, and that step lands on 10.
    if (!hasDeclaredRange() || v < high_)
        on |= StepUpEnabled;
    if (!hasDeclaredRange() || v > low_)
        on |= StepDownEnabled;
    return on;
}

void SpinBox::focusInEvent(QFocusEvent *event)
{
    QSpinBox::focusInEvent(event);
    hooks.focusIn(event->reason());
}

void SpinBox::focusOutEvent(QFocusEvent *event)
{
    QSpinBox::focusOutEvent(event);
    hooks.focusOut(event->reason());
}

void SpinBox::keyPressEvent(QKeyEvent *event)
{
    if (hooks.isEnter(event)) {
        // Without keyboard tracking value() lags behind the typed text, so the text is turned into
        // the value before onEnter looks at it.
        interpretText();
        if (!hooks.onEnter()) {
            event->accept();
            return;
        }
    }
    QSpinBox::keyPressEvent(event);
}

// ---- PictureWidget ----

PictureWidget::PictureWidget(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

bool PictureWidget::load(const QString &fileName)
{
    const QDateTime written = QFileInfo(fileName).lastModified();
    // The time is compared as well as the name, so a file rewritten under the same name is read
    // again.
    if (!isEmpty() && fileName == file_ && written == written_)
        return true; // the same picture again: pages are shown over and over
    // Done before the checks, so a failed load leaves the widget empty rather than showing the
    // previous picture.
    clear();
    if (fileName.isEmpty() || !QFile::exists(fileName))
        return false;
    file_ = fileName;
    written_ = written;
    const auto loadSvg = [this, &fileName] {
        auto renderer = std::make_unique<QSvgRenderer>(fileName);
        if (!renderer->isValid()) {
            // Also forgets the name and time stored above, so they do not stand for a picture that
            // was never loaded.
            clear();
            return false;
        }
        svg_ = std::move(renderer);
        return true;
    };
    if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        if (!loadSvg())
            return false;
    } else {
        QImageReader reader(fileName);
        // Turns photos upright by the orientation stored in the file.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull()) {
            // Not a raster picture: it may still be SVG under another name.
            if (!loadSvg())
                return false;
        } else {
            raster_ = QPixmap::fromImage(image);
        }
    }
    // sizeHint() follows the picture, so the layout has to ask for it again.
    updateGeometry();
    update();
    return true;
}

void PictureWidget::clear()
{
    file_.clear();
    written_ = QDateTime();
    svg_.reset();
    raster_ = QPixmap();
    // paintEvent() checks the cache by size alone; a copy left here would show the old picture in
    // place of a new one.
    cache_ = QPixmap();
    update();
}

QSize PictureWidget::naturalSize() const
{
    if (svg_)
        return svg_->defaultSize();
    return raster_.size();
}

QSize PictureWidget::sizeHint() const
{
    const QSize natural = naturalSize();
    return natural.isEmpty() ? QSize(16, 16) : natural;
}

void PictureWidget::paintEvent(QPaintEvent *)
{
    if (isEmpty() || width() <= 0 || height() <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    // In device pixels: 100 x 80 at a ratio of 1.5 gives a cache of 150 x 120, drawn back at 100 x
    // 80. A resize or a change of ratio alters the target and so renews the cache.
    const QSize target = size() * ratio;
    if (cache_.size() != target) {
        if (svg_) {
            QImage image(target, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            svg_->render(&p, QRectF(QPointF(0, 0), QSizeF(target)));
            p.end();
            cache_ = QPixmap::fromImage(image);
        } else {
            // Scaled from the original each time, so repeated resizing does not blur it further.
            // The shape is not kept: whoever sizes the widget decides the proportions.
            cache_ = raster_.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        cache_.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, cache_);
}

// ---- ImageView ----

ImageView::ImageView(QWidget *parent) : QScrollArea(parent), picture_(new PictureWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The scroll area becomes the owner of picture_.
    setWidget(picture_);
    // setWidget() makes the picture fill its background, which on a translucent widget
    // paints a black square behind the picture's clear parts.
    picture_->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void ImageView::setPictureSize(const QSize &pixels)
{
    if (!pixels.isValid()) {
        setWidgetResizable(true);
        return;
    }
    // Must come before the resize, or the scroll area would fit the picture to its viewport again.
    // An invalid size, such as -1 x -1, asks for just that fit.
    setWidgetResizable(false);
    picture_->resize(pixels);
}

QSize ImageView::sizeHint() const
{
    return picture_->sizeHint();
}

// ---- BoxWidget ----

BoxWidget::BoxWidget(QWidget *parent) : QWidget(parent) {}

void BoxWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (fill.isValid())
        p.fillRect(rect(), fill);
    if (line.isValid()) {
        p.setPen(QPen(line, 1));
        // A one-pixel pen draws at the far edge of the rectangle: in a box 50 wide the right line
        // falls on x = 49, where without the adjustment it would be at 50 and cut off.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// ---- ClientWidget ----

ClientWidget::ClientWidget(QWidget *parent) : QWidget(parent) {}

void ClientWidget::setBackgroundPicture(const QString &fileName)
{
    // Both are dropped first, so at most one is ever set, and an empty name or unreadable file
    // leaves no background.
    svg_.reset();
    raster_ = QPixmap();
    if (!fileName.isEmpty()) {
        if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
            auto renderer = std::make_unique<QSvgRenderer>(fileName);
            if (renderer->isValid())
                svg_ = std::move(renderer);
        } else {
            raster_ = QPixmap(fileName);
        }
    }
    update();
}

QSize ClientWidget::sizeHint() const
{
    if (declaredSize.isValid())
        return declaredSize;
    // Repeats the left and top margins on the far sides, plus 8 pixels. Children at (10, 6) sized
    // 200 x 100 reach to 210 x 106, which gives 228 x 120. Hidden children do not count.
    return childrenRect().united(QRect(0, 0, 1, 1)).adjusted(0, 0, 8, 8).size() +
           QSize(childrenRect().x(), childrenRect().y());
}

void ClientWidget::paintEvent(QPaintEvent *)
{
    if (!svg_ && raster_.isNull())
        return;
    // The picture is centred and scaled to fit the client area, keeping its shape.
    const QSizeF natural = svg_ ? QSizeF(svg_->defaultSize()) : QSizeF(raster_.size());
    if (natural.isEmpty())
        return;
    // A 400 x 200 picture in an area of 1000 x 800 becomes 1000 x 500 and starts 150 pixels down.
    const QSizeF fitted = natural.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                        fitted);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // A faint watermark: the texts and fields in front of it stay readable.
    p.setOpacity(0.18);
    if (svg_)
        svg_->render(&p, target);
    else
        p.drawPixmap(target, raster_, QRectF(raster_.rect()));
}

// ---- drawn cursor and icons ----

namespace
{

void drawMagnifier(QPainter &p, qreal size, bool plus)
{
    const qreal r = size * 0.30;
    const QPointF c(size * 0.40, size * 0.40);
    p.setRenderHint(QPainter::Antialiasing);
    // The wider white stroke under the black one leaves a light rim, so the handle shows on dark
    // ground too.
    p.setPen(QPen(Qt::white, size * 0.16, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(r * 0.7, r * 0.7), QPointF(size * 0.92, size * 0.92));
    p.setPen(QPen(Qt::black, size * 0.10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(r * 0.7, r * 0.7), QPointF(size * 0.90, size * 0.90));
    p.setBrush(QColor(255, 255, 255, 220));
    p.setPen(QPen(Qt::black, size * 0.07));
    p.drawEllipse(c, r, r);
    if (plus) {
        p.setPen(QPen(Qt::black, size * 0.06));
        p.drawLine(c - QPointF(r * 0.55, 0), c + QPointF(r * 0.55, 0));
        p.drawLine(c - QPointF(0, r * 0.55), c + QPointF(0, r * 0.55));
    }
}

} // namespace

QCursor zoomInCursor()
{
    // Built at the first call and then reused; a QPixmap needs the application object, so this
    // cannot be a global.
    static const QCursor cursor = [] {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        drawMagnifier(p, 32, true);
        p.end();
        return QCursor(pixmap, 13, 13); // hot spot at the lens centre
    }();
    return cursor;
}

QIcon builtinIcon(const QString &name)
{
    // Names match in any case; an unknown one gives a null icon.
    const QString key = name.toUpper();
    const int size = 32;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (key == QLatin1String("STD:PRINTER")) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 14, 10)); // paper going in
        p.setBrush(QColor(0x70, 0x70, 0x78));
        p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2); // body
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 19, 16, 10)); // printed sheet
        p.setPen(QPen(Qt::darkGray, 1));
        p.drawLine(QPointF(11, 23), QPointF(21, 23));
        p.drawLine(QPointF(11, 26), QPointF(19, 26));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0xc0, 0x30));
        p.drawEllipse(QPointF(25, 15.5), 1.5, 1.5);
    } else if (key == QLatin1String("STD:CANCEL")) {
        p.setPen(QPen(QColor(0xc0, 0x10, 0x10), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(24, 24));
        p.drawLine(QPointF(24, 8), QPointF(8, 24));
    } else if (key == QLatin1String("STD:ZOOMIN")) {
        drawMagnifier(p, size, true);
    } else {
        return QIcon();
    }
    // Painting must end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pixmap);
}

} // namespace WindowWidgets
