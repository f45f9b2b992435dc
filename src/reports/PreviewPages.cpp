/*
 * Draws report pages for the preview along two paths. Thumbnails are drawn on pool threads: want()
 * queues file and size pairs, workers draw them, and each image returns by a queued call to
 * deliver(), which caches it and emits ready() so that the thumbnails showing it repaint. The
 * drawing threads share only the Shared state, under its lock, and leave the cache to the
 * renderer's own thread. The zoomed page takes the other path: PageView reads its file at once in
 * setPage() and paints it directly at each paint event.
 */
#include "PreviewPages.h"

#include "print/ReportPage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QEvent>
#include <QPaintEvent>
#include <QFileInfo>
#include <QPainter>
#include <QThread>

#include <deque>
#include <mutex>
#include <set>

namespace {

// About 200 MB of drawn pages: a 10 x 10 grid of a 2,000-page report on a large screen.
constexpr int CacheKilobytes = 200 * 1024;

// Cost of an image in the cache's unit: 400 x 500 pixels at 4 bytes each is 800,000 bytes, so 781.
// The floor of 1 keeps small and null images from counting as free.
int imageKilobytes(const QImage &image)
{
    return qMax<int>(1, static_cast<int>(image.sizeInBytes() / 1024));
}

} // namespace

// What the interface thread and the drawing threads share.
struct PageRenderer::Shared {
    // Guards every field below; hold it for each read or write of them.
    std::mutex lock;
    std::deque<PageRequest> pending; // wanted, not started
    std::set<QString> busy;          // started, not yet arrived in the interface thread
    int workers = 0;                 // drawing threads running
    bool stopping = false;
};

PageRenderer::PageRenderer(QObject *parent)
    : QObject(parent), shared_(std::make_shared<Shared>()), cache_(CacheKilobytes)
{
    // All processors but the one the interface runs on, up to eight.
    pool_.setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, 8));
    pool_.setExpiryTimeout(5000);
}

PageRenderer::~PageRenderer()
{
    {
        // With the queue emptied and stopping set, each worker leaves after the page it is
        // drawing.
        std::lock_guard<std::mutex> guard(shared_->lock);
        shared_->stopping = true;
        shared_->pending.clear();
    }
    // Must run with the lock released: a worker needs that lock to see stopping and return, so
    // waiting while holding it would deadlock.
    pool_.waitForDone();
}

QString PageRenderer::key(const QString &file, const QSize &pixels)
{
    // The size is part of the key, as in "200x300:" followed by the file, so one page can be
    // cached at several sizes.
    return QString::number(pixels.width()) + QLatin1Char('x') + QString::number(pixels.height())
        + QLatin1Char(':') + file;
}

QImage PageRenderer::find(const QString &file, const QSize &pixels) const
{
    // The cache owns the object and may drop it at a later insert, so a QImage is returned by
    // value; it shares the pixels rather than copying them.
    const QImage *image = cache_.object(key(file, pixels));
    return image ? *image : QImage();
}

bool PageRenderer::isReady(const QString &file, const QSize &pixels) const
{
    return cache_.contains(key(file, pixels));
}

void PageRenderer::want(const std::vector<PageRequest> &requests)
{
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        // The new list replaces what was still waiting, so pages no longer wanted are not drawn;
        // those already started run to their end and are cached.
        shared_->pending.clear();
        std::set<QString> queued;
        for (const PageRequest &request : requests) {
            if (request.file.isEmpty() || request.pixels.isEmpty())
                continue;
            const QString k = key(request.file, request.pixels);
            // Skips what is cached, being drawn, or named earlier in this same list.
            if (cache_.contains(k) || shared_->busy.count(k) || !queued.insert(k).second)
                continue;
            shared_->pending.push_back(request);
        }
    }
    // Called after the block above has released the lock, because startWorkers() takes the same
    // non-recursive mutex.
    startWorkers();
}

void PageRenderer::startWorkers()
{
    std::shared_ptr<Shared> shared = shared_;
    std::lock_guard<std::mutex> guard(shared->lock);
    // Never more workers than waiting requests: 3 requests with none running start 3, while 1
    // request with 2 running starts none, since a running worker takes it when its page is done.
    while (!shared->stopping && shared->workers < pool_.maxThreadCount()
           && static_cast<size_t>(shared->workers) < shared->pending.size()) {
        ++shared->workers;
        pool_.start([shared, this] {
            for (;;) {
                PageRequest request;
                QString k;
                {
                    std::lock_guard<std::mutex> g(shared->lock);
                    // The check for an empty queue and the lowered count share one hold of the
                    // lock, so startWorkers() cannot count on a worker that has already decided to
                    // leave.
                    if (shared->stopping || shared->pending.empty()) {
                        --shared->workers;
                        return;
                    }
                    request = shared->pending.front();
                    shared->pending.pop_front();
                    k = key(request.file, request.pixels);
                    // Marked busy in the same hold that takes it off the queue; otherwise isIdle()
                    // could find it in neither place, and want() could queue it twice.
                    shared->busy.insert(k);
                }
                const QImage image = draw(request.file, request.pixels);
                // The renderer outlives its drawing threads (its destructor waits for
                // them), so the queued call always finds it.
                QMetaObject::invokeMethod(
                    this, [this, request, image] { deliver(request.file, request.pixels, image); },
                    Qt::QueuedConnection);
            }
        });
    }
}

void PageRenderer::deliver(const QString &file, const QSize &pixels, const QImage &image)
{
    const QString k = key(file, pixels);
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        shared_->busy.erase(k);
    }
    // The cache takes ownership of the new image. It goes in before ready() is emitted, because
    // the repaint that follows looks for it there.
    cache_.insert(k, new QImage(image), imageKilobytes(image));
    emit ready(file, pixels);
}

bool PageRenderer::isIdle() const
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->pending.empty() && shared_->busy.empty();
}

bool PageRenderer::waitUntilIdle(int msecs)
{
    QElapsedTimer timer;
    timer.start();
    while (!isIdle()) {
        if (timer.elapsed() >= msecs)
            return false;
        // Finished pages leave the busy set only in deliver(), a queued call, so without
        // processing events here the wait would always run into its time limit.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!isIdle())
            QThread::msleep(1);
    }
    return true;
}

int PageRenderer::cachedCount() const { return cache_.count(); }

void PageRenderer::clear() { cache_.clear(); }

int PageRenderer::threadCount() const { return pool_.maxThreadCount(); }

QImage PageRenderer::draw(const QString &file, const QSize &pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A null image, from a size that cannot be allocated, cannot be painted on.
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target(QPointF(0, 0), QSizeF(pixels));
    ReportPage page;
    QString why;
    if (readReportPage(file, page, why))
        paintReportPage(painter, page, target);
    else
        paintLostPage(painter, target);
    return image;
}

void paintLostPage(QPainter &painter, const QRectF &target)
{
    painter.save();
    painter.fillRect(target, Qt::white);
    // The cross is 1% of the page width thick, at least 1: 6 for a width of 600, 1 for a width of
    // 50.
    painter.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), qMax(1.0, target.width() / 100.0)));
    painter.drawLine(target.topLeft(), target.bottomRight());
    painter.drawLine(target.topRight(), target.bottomLeft());
    painter.restore();
}

// ---- PageThumbnail ----

PageThumbnail::PageThumbnail(PageRenderer *renderer, QWidget *control)
    : QObject(control), renderer_(renderer), control_(control), surface_(control)
{
    // A scroll area's content widget covers it, so the page has to be painted on that widget.
    if (auto *area = qobject_cast<QScrollArea *>(control); area && area->widget())
        surface_ = area->widget();
    surface_->installEventFilter(this);
    // The page covers the whole control, so what lies beneath it (the thumbnail's frame
    // box, the window's background) is not painted in vain.
    for (QWidget *w = surface_; w; w = w == control ? nullptr : w->parentWidget())
        w->setAttribute(Qt::WA_OpaquePaintEvent);
    // Every thumbnail hears of every finished page; one drawn for a size since changed does not
    // match and causes no repaint.
    connect(renderer, &PageRenderer::ready, this, [this](const QString &file, const QSize &pixels) {
        if (surface_ && file == file_ && pixels == pixelSize())
            surface_->update();
    });
}

void PageThumbnail::setPage(const QString &file)
{
    if (file == file_)
        return;
    file_ = file;
    // Without this the previous page's picture would be shown under the new file until its own
    // arrives.
    last_ = QImage();
    if (surface_)
        surface_->update();
}

QSize PageThumbnail::pixelSize() const
{
    // Device pixels, not logical ones: a 150 x 200 control at ratio 1.5 asks for 225 x 300.
    return control_->size() * control_->devicePixelRatioF();
}

bool PageThumbnail::isDrawn() const
{
    return renderer_ && renderer_->isReady(file_, pixelSize());
}

bool PageThumbnail::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == surface_ && event->type() == QEvent::Paint)
        paint(); // then the control paints what it has of its own over it
    return QObject::eventFilter(watched, event);
}

void PageThumbnail::paint()
{
    QPainter painter(surface_);
    const QImage image = renderer_ ? renderer_->find(file_, pixelSize()) : QImage();
    // The last picture is kept, so after a resize it is stretched to the new size until the sharp
    // one is ready.
    if (!image.isNull())
        last_ = image;
    const QRectF target(surface_->mapFrom(control_, QPoint(0, 0)), QSizeF(control_->size()));
    if (last_.isNull()) {
        painter.fillRect(target, Qt::white);
        return;
    }
    if (last_.size() != pixelSize())
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, last_);
}

// ---- PageView ----

PageView::PageView(QWidget *control) : QObject(control), surface_(control)
{
    if (auto *area = qobject_cast<QScrollArea *>(control); area && area->widget())
        surface_ = area->widget();
    surface_->installEventFilter(this);
}

PageView::~PageView() = default;

void PageView::setPage(const QString &file)
{
    // The test of page_ lets the first call through even when its file equals the initial file_.
    // An unreadable file also leaves page_ set, so it is not read again while it stays the current
    // one.
    if (file == file_ && page_)
        return;
    file_ = file;
    page_ = std::make_unique<ReportPage>();
    QString why;
    readable_ = readReportPage(file, *page_, why);
    if (surface_)
        surface_->update();
}

bool PageView::eventFilter(QObject *watched, QEvent *event)
{
    // Before the first setPage() there is no page_, and the control paints itself as usual.
    if (watched == surface_ && event->type() == QEvent::Paint && page_) {
        QPainter painter(surface_);
        painter.setClipRegion(static_cast<QPaintEvent *>(event)->region());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF sheet(surface_->rect());
        if (readable_)
            paintReportPage(painter, *page_, sheet);
        else
            paintLostPage(painter, sheet);
        // The sheet's edge, so that a page smaller than the view stands out from it.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        // A 1-pixel outline reaches one pixel past the rectangle's width and height, so a 300 x
        // 400 surface needs 299 x 399 to keep its right and bottom edges visible.
        painter.drawRect(surface_->rect().adjusted(0, 0, -1, -1));
        return true; // the page is the whole picture
    }
    return QObject::eventFilter(watched, event);
}
