#pragma once

#include "platform/RegionSelection.h"
#include "platform/ScreenSelection.h"

#include <QImage>
#include <QWidget>

#include <memory>

class QScreen;

// One screen's part of a selection: the frozen picture of that screen, shown
// pixel for pixel in a borderless window above everything, with a crosshair,
// the chosen region bright, the rest dimmed and the region's size in pixels
// beside it. Reports what the user chose, once, in the picture's pixels.
class SelectionOverlay : public QWidget
{
    Q_OBJECT

public:
    // The first paint waits for the frozen picture if it is still on its way.
    explicit SelectionOverlay(FrozenScreen frozen);

    // A new picture of the same screen and a new selection on it, for an
    // overlay shown again.
    void freeze(FrozenScreen frozen);
    // Lets go of the picture while the overlay is hidden.
    void releasePicture();
    // Hides once the compositor is done with the last frame shown: Qt 6.4's
    // Wayland client can crash when a window goes while the answer to its
    // last frame is on its way.
    void hideAfterLastFrame();

    // A hidden overlay of that screen without a picture, its full-screen
    // window made and its window buffer's memory touched once, so that the
    // first frame it shows waits for neither; it shows a picture once frozen.
    static std::unique_ptr<SelectionOverlay> prepared(QScreen *screen);

    // Asks the compositor to give the overlay its whole screen, for desktops
    // that place windows themselves and ignore where a window wants to go.
    void showFullScreenOnItsScreen();

    QScreen *targetScreen() const { return m_frozen.screen; }
    // The screen's frozen pixels, its device pixel ratio set.
    const QImage &picture() const;
    const RegionSelection &selection() const { return m_selection; }
    // The text shown beside the region, "640 × 480".
    static QString sizeText(QSize pixels);

signals:
    void taken(const QRect &pixels);
    void clicked(const QPoint &pixel);
    void cancelled();
    void pointerEntered();
    // After each paint, so that the first one can be waited for.
    void painted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static RegionSelection newSelection(const FrozenScreen &frozen);
    void touchWindowBuffer();
    void finishHiding();
    QPoint pixelAt(QPointF position) const;
    void apply(const SelectionStep &step);
    // The part of the window that shows the selection's state: the region,
    // its size label and the crosshair lines.
    QRegion markedArea() const;
    QRectF logical(const QRect &pixels) const;
    QRectF labelBox() const;
    void paintDim(QPainter &painter, const QRectF &bright) const;
    void paintCrosshair(QPainter &painter) const;
    void paintLabel(QPainter &painter) const;

    mutable FrozenScreen m_frozen;
    mutable QImage m_picture;
    mutable bool m_pictureTaken = false;
    RegionSelection m_selection;
    bool m_finished = false;
    bool m_hidingAfterFrame = false;
};
