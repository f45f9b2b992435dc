/*
 * Shows the photo of the catalogue's shown entry in the gap between the panel and the letter row,
 * and hands added, pasted, dropped or removed photos to the catalogue. A record position comes in
 * through follow, which puts the read off to the event loop; showPhotoOf then reads the photo into
 * stored_, and redraw draws from that copy at each new size. The larger view decodes the same
 * copy. The add and remove commands leave stored_ alone: they go to the catalogue, and the display
 * changes when a position is shown again.
 */
#include "PhotoPanel.h"

#include "catalogue/Catalogue.h"
#include "core/Dialogs.h"
#include "core/Errors.h"
#include "core/Photos.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

namespace {

const QString AddTitle = QStringLiteral("Can't Add Photo");

void tell(const QString &text) { Dialogs::service().tell(AddTitle, text); }

// Takes the first local file and skips other addresses; when several files are dropped, the rest
// are ignored. An empty string means there is none.
QString localFileOf(const QMimeData &data)
{
    for (const QUrl &url : data.urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return QString();
}

} // namespace

// The panel needs a parent widget: the photo becomes its sibling, and place() works in that
// parent's coordinates.
PhotoPanel::PhotoPanel(Catalogue &catalogue, QWidget *panel, QWidget *letterRow)
    : QLabel(panel->parentWidget()), catalogue_(catalogue), panel_(panel), letterRow_(letterRow)
{
    setObjectName(QStringLiteral("photo"));
    setAlignment(Qt::AlignCenter);
    setAcceptDrops(true);
    // Without focus by click, the paste and delete keys would not reach keyPressEvent.
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(1, 1);
    setToolTip(QStringLiteral("The entry's photo: drop an image file here, paste one (Ctrl+V), or right-click to "
                              "add, replace or remove it. Double-click to see it larger."));
    // Placed from the controls around it, wherever the layout puts them.
    panel_->installEventFilter(this);
    letterRow_->installEventFilter(this);
    followTimer_.setSingleShot(true);
    followTimer_.setInterval(0);
    connect(&followTimer_, &QTimer::timeout, this, [this] { showPhotoOf(following_); });
    place();
    redraw();
    show();
}

// Several calls before the event loop runs again cost one read, of the last position: following_
// is overwritten and the zero timer restarted.
void PhotoPanel::follow(qint64 position)
{
    if (position != position_ && !stored_.isNull()) {
        // Another entry's photo is never shown beside this entry's fields, not even briefly.
        stored_ = Photo();
        // Position 0 also keeps redraw() from showing the "No photo" hint while the new entry's
        // photo has yet to be read.
        position_ = 0;
        redraw();
    }
    following_ = position;
    followTimer_.start();
}

// Gives 0 when no file is open; the callers take 0 as no entry to work on.
qint64 PhotoPanel::shownRecord() const
{
    return catalogue_.fileIsOpen() ? catalogue_.shownEntry().CURRENTPOINTER() : 0;
}

void PhotoPanel::showPhotoOf(qint64 position)
{
    // Showing the entry leaves the error state of what showed it as it was.
    const Errors::Saved before = Errors::save();
    // A direct call makes a read still pending from follow() needless.
    followTimer_.stop();
    position_ = position;
    stored_ = position != 0 ? Photos(catalogue_.file()).read(position) : Photo();
    if (Errors::code() != Errors::NoError)
        stored_ = Photo(); // an unreadable photo shows as none; the file's check tells of damage
    // Only after the check above, which needs the error code the read left.
    before.restore();
    redraw();
    if (larger_)
        showLarger();
}

void PhotoPanel::redraw()
{
    if (stored_.isNull()) {
        clear();
        // The hint needs an entry and room for two lines of text; otherwise the label stays blank.
        setText(position_ != 0 && height() >= fontMetrics().height() * 2
                    ? QStringLiteral("No photo: drop or paste an image here, or right-click")
                    : QString());
        return;
    }
    // Decoded in device pixels: a label of 200 by 100 at ratio 2 asks for 400 by 200, and the
    // ratio set on the pixmap below brings it back to 200 by 100.
    const QImage image = PhotoImage::decode(stored_.image, size() * devicePixelRatioF(), stored_.format);
    if (image.isNull()) {
        setText(QStringLiteral("The photo cannot be shown"));
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.width() > width() * devicePixelRatioF() || pixmap.height() > height() * devicePixelRatioF())
        pixmap = pixmap.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    setPixmap(pixmap);
}

void PhotoPanel::place()
{
    const QWidget *panel = panel_;
    const QWidget *letter = letterRow_;
    QWidget *parent = parentWidget();
    // Mapped through global coordinates, since the panel and the letter row need not share a
    // parent.
    const QPoint panelAt = parent->mapFromGlobal(panel->mapToGlobal(QPoint(0, 0)));
    const int gap = 4;
    const int top = panelAt.y() + panel->height() + gap;
    const int bottom = parent->mapFromGlobal(letter->mapToGlobal(QPoint(0, 0))).y() - gap;
    // With the panel's bottom at 200 and the letter row at 300, the photo runs from 204 to 296, 92
    // high. Where the two leave no gap the height is 0, and below 12 the photo is hidden.
    const QRect at(panelAt.x(), top, panel->width(), qMax(0, bottom - top));
    if (at != geometry())
        setGeometry(at);
    setVisible(at.height() >= 12);
}

bool PhotoPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        place();
    // The event is only observed; the watched control still gets it.
    return QLabel::eventFilter(watched, event);
}

void PhotoPanel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    redraw();
}

void PhotoPanel::addFromFile()
{
    if (shownRecord() == 0) {
        tell(QStringLiteral("No entry is shown to add a photo to."));
        return;
    }
    FileDialog dialog;
    dialog.kind = FileDialogKind::Open;
    dialog.title = QStringLiteral("Add Photo");
    dialog.filter = QStringLiteral("Images|") + PhotoImage::readablePatterns() + QStringLiteral("|All files|*");
    dialog.startPath = catalogue_.dialogFolder();
    const QString chosen = Dialogs::service().fileDialog(dialog);
    if (chosen.isEmpty())
        return;
    catalogue_.storePhoto(PhotoImage::fromFile(chosen), QFileInfo(chosen).fileName());
}

void PhotoPanel::addFromMime(const QMimeData &data)
{
    // A file goes before image data, so that the photo comes with the file's own name when the
    // data offers both.
    const QString file = localFileOf(data);
    if (!file.isEmpty())
        catalogue_.storePhoto(PhotoImage::fromFile(file), QFileInfo(file).fileName());
    else if (data.hasImage())
        catalogue_.storePhoto(PhotoImage::fromImage(qvariant_cast<QImage>(data.imageData())),
                             QStringLiteral("the pasted image"));
    else
        tell(QStringLiteral("There is no image here to make a photo of: drop or paste an image, or an "
                            "image file."));
}

void PhotoPanel::paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data) {
        tell(QStringLiteral("The clipboard holds no image."));
        return;
    }
    addFromMime(*data);
}

void PhotoPanel::remove() { catalogue_.removePhoto(); }

void PhotoPanel::showLarger()
{
    // showPhotoOf() also comes here while the larger window is open, so moving to an entry without
    // a photo closes it.
    if (stored_.isNull()) {
        if (larger_)
            larger_->close();
        return;
    }
    if (!larger_) {
        // A separate window, yet owned by the panel. Closing it deletes it, and the tests of
        // larger_ rely on the pointer being null after that.
        larger_ = new QLabel(this, Qt::Window);
        larger_->setAttribute(Qt::WA_DeleteOnClose);
        larger_->setAlignment(Qt::AlignCenter);
        larger_->setWindowTitle(QStringLiteral("Photo"));
    }
    // Four fifths of the usable screen: 1920 by 1040 gives 1536 by 832.
    const QSize screen = (this->screen() ? this->screen()->availableSize() : QSize(1280, 1024)) * 8 / 10;
    const QImage image = PhotoImage::decode(stored_.image, screen, stored_.format);
    larger_->setPixmap(QPixmap::fromImage(image));
    larger_->resize(image.size());
    larger_->show();
    larger_->raise();
}

void PhotoPanel::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    const bool entry = shownRecord() != 0;
    menu.addAction(showsPhoto() ? QStringLiteral("&Replace Photo...") : QStringLiteral("&Add Photo..."), this,
                   &PhotoPanel::addFromFile)
        ->setEnabled(entry);
    menu.addAction(QStringLiteral("&Paste Photo"), this, &PhotoPanel::paste)->setEnabled(entry);
    menu.addAction(QStringLiteral("Re&move Photo"), this, &PhotoPanel::remove)->setEnabled(showsPhoto());
    menu.addAction(QStringLiteral("&View Larger"), this, &PhotoPanel::showLarger)->setEnabled(showsPhoto());
    menu.exec(event->globalPos());
}

void PhotoPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLabel::mouseDoubleClickEvent(event);
    showLarger();
}

void PhotoPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    if (event->matches(QKeySequence::Delete)) {
        remove();
        return;
    }
    QLabel::keyPressEvent(event);
}

void PhotoPanel::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt delivers a drop only where the drag was accepted, so this test also keeps dropEvent()
    // from running without an entry or an image.
    if (shownRecord() != 0 && (!localFileOf(*event->mimeData()).isEmpty() || event->mimeData()->hasImage()))
        event->acceptProposedAction();
}

void PhotoPanel::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    addFromMime(*event->mimeData());
}
