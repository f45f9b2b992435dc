#pragma once
// The shown entry's main photo, in the space the layout leaves below the fields: an image
// file dropped onto it or pasted into it becomes the photo, its menu (a right click, or the
// Keepsel menu) adds one through the file dialog, replaces or removes it, each after a
// question where a photo would be lost, and a double click shows it larger. Photos are
// written to the file at once, whether or not the entry's fields are saved; a save's new
// version shows them too (core/Photos.h).
#include "print/PhotoImage.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

class CatalogueWindow;
class QMimeData;

class PhotoPanel : public QLabel {
    Q_OBJECT
public:
    explicit PhotoPanel(CatalogueWindow &window);

    // Shows the main photo of the record at `position` (0: none), read afresh.
    void showPhotoOf(qint64 position);
    // The same once the window has shown the rest of the entry: the fields come first, and
    // entries passed over quickly have no photo read at all.
    void follow(qint64 position);
    bool showsPhoto() const { return !stored_.isNull(); }

    // The commands. Each tells in words why it did nothing, and changes nothing then.
    void addFromFile();                    // through the file dialog
    void addFromMime(const QMimeData &data); // dropped or pasted: image files or an image
    void paste();
    void remove();
    void showLarger();
    QWidget *largerView() const { return larger_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Stores the photo on the shown entry, asking first when it would replace one.
    void store(const PhotoImage::Prepared &prepared, const QString &from);
    void place();   // below the fields, above the letter row
    void redraw();
    qint64 shownRecord() const;

    CatalogueWindow &window_;
    qint64 position_ = 0;
    qint64 following_ = 0;
    QTimer followTimer_;
    Photo stored_;
    QPointer<QLabel> larger_;
};
