#pragma once
// The shown entry's main photo, in the space the layout leaves below the fields: an image
// file dropped onto it or pasted into it becomes the photo, its menu (a right click, or the
// Keepsel menu) adds one through the file dialog, replaces or removes it, each after a
// question where a photo would be lost, and a double click shows it larger. The catalogue
// writes them to the file at once, whether or not the entry's fields are saved; a save's
// new version shows them too (core/Photos.h).
#include "print/PhotoImage.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

class Catalogue;
class QMimeData;

class PhotoPanel : public QLabel {
    Q_OBJECT
public:
    // Placed below `panel` (the fields' panel), above `letterRow` (a letter button), in
    // their parent, wherever the layout puts them.
    PhotoPanel(Catalogue &catalogue, QWidget *panel, QWidget *letterRow);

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
    void place();   // below the fields, above the letter row
    void redraw();
    qint64 shownRecord() const;

    Catalogue &catalogue_;
    QWidget *panel_;
    QWidget *letterRow_;
    qint64 position_ = 0;
    qint64 following_ = 0;
    QTimer followTimer_;
    Photo stored_;
    QPointer<QLabel> larger_;
};
