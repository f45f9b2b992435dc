#pragma once
// Pictures of report pages for the print preview. A page image is drawn once per size, off
// the interface thread, and kept, so that paging back and forth through a long report in
// a large grid of thumbnails shows pages already drawn at once. Page images with much text
// take tens of milliseconds each to draw, so a grid is shown at once with blank pages that
// fill in as their pictures arrive, the visible pages first.
#include <QCache>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QWidget>

class QPainter;
struct ReportPage;

#include <memory>
#include <vector>

struct PageRequest {
    QString file;
    QSize pixels;
};

class PageRenderer : public QObject {
    Q_OBJECT
public:
    explicit PageRenderer(QObject *parent = nullptr);
    ~PageRenderer() override; // drops what is queued and waits for pages being drawn

    // The page drawn at `pixels`, or a null image when it is not drawn yet.
    QImage find(const QString &file, const QSize &pixels) const;
    bool isReady(const QString &file, const QSize &pixels) const;

    // The pages to draw next, most wanted first. Replaces what an earlier call asked for
    // and has not started yet; pages already drawn or being drawn are skipped.
    void want(const std::vector<PageRequest> &requests);

    // True when nothing is queued or being drawn and every drawn page has arrived.
    bool isIdle() const;
    // Keeps the event loop turning until idle or `msecs` have passed; true when idle.
    bool waitUntilIdle(int msecs);

    int cachedCount() const;
    void clear();                         // forgets every drawn page
    int threadCount() const;

    // The drawing itself: the page file scaled to `pixels` on white. A file that is not a
    // readable page gives a blank page crossed out in grey, so a lost page shows as lost.
    static QImage draw(const QString &file, const QSize &pixels);
    static QString key(const QString &file, const QSize &pixels);

signals:
    void ready(const QString &file, const QSize &pixels);

private:
    struct Shared;
    void deliver(const QString &file, const QSize &pixels, const QImage &image);
    void startWorkers();

    std::shared_ptr<Shared> shared_;
    mutable QCache<QString, QImage> cache_;
    QThreadPool pool_;
};

// A page that could not be read: blank, crossed out in grey.
void paintLostPage(QPainter &painter, const QRectF &target);

// The picture of one thumbnail, drawn on an image control: it paints the page from the
// renderer whenever the control paints, at the control's size. Until the page at this size
// arrives it shows the same page at another size (after a resize) or a blank page. It adds
// no widget of its own, so a grid of 100 thumbnails costs no more widgets than its
// controls, and clicks reach the control as they would without it. Goes with the control.
class PageThumbnail : public QObject {
public:
    PageThumbnail(PageRenderer *renderer, QWidget *control);
    void setPage(const QString &file);
    QString page() const { return file_; }
    QSize pixelSize() const;              // the size the page is drawn at
    bool isDrawn() const;                 // the page at this size has arrived

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paint();

    QPointer<PageRenderer> renderer_;
    QWidget *control_;
    QPointer<QWidget> surface_;           // what is painted on: the control's picture
    QString file_;
    QImage last_;                         // the latest picture of file_ at any size
};

// The zoomed page: drawn straight from its page file on the image control's picture, at
// the picture's size, whenever it paints, so every zoom is sharp; edged in black so that
// a page smaller than the view stands out from the background. Goes with the control.
class PageView : public QObject {
public:
    explicit PageView(QWidget *control);
    ~PageView() override;
    void setPage(const QString &file);
    QString page() const { return file_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> surface_;
    QString file_;
    std::unique_ptr<ReportPage> page_;
    bool readable_ = false;
};
