#pragma once

#include <QGraphicsView>

// The view that shows the scene. It applies the zoom factor and tells the scene's grid when the
// pointer enters or leaves the drawing area, so pointer snapping starts afresh each time.
// Ctrl+wheel zooms about the pointer and a drag with the middle button moves the view; each
// zoom is one undo step.
class EvolveCanvas : public QGraphicsView {
    Q_OBJECT
public:
    // The zoom factors the wheel, fitting and the zoom dialog keep to.
    static constexpr double minimumZoom = 0.2;
    static constexpr double maximumZoom = 100.0;

    explicit EvolveCanvas(QWidget* parent = nullptr);

    // Replaces the view transform by a uniform scale (not combined with the previous one) and
    // shows the factor in the main window's status bar.
    void setZoom(double factor);
    // setZoom, then scrolls so that scenePoint shows at viewPoint (viewport coordinates) as far
    // as the scroll range allows.
    void setZoomAbout(double factor, const QPointF& scenePoint, const QPointF& viewPoint);
    double zoom() const { return zoomFactor; }

    // Zooms to newZoom (kept within the limits) as one undo step; the scene point under
    // viewPoint stays there.
    void zoomAbout(double newZoom, const QPointF& viewPoint);
    // Zooms as one undo step so that the structure of the mesh (its switched-on plates with their
    // loads and supports), or else the drawing, or else the whole scene rectangle fills the
    // window, centred.
    void fitToWindow();
    // The scene area fitToWindow() shows.
    QRectF fitArea() const;

    // Whether the pointer was inside the scene rectangle at the last mouse move.
    bool isInsideScene() const { return insideScene; }

signals:
    // The pointer left the scene rectangle or the view: what was read under it is stale.
    void pointerLeft();

protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    bool insideScene = false;
    double zoomFactor = 1.0;
    // Middle-button panning: where the pointer was at the last move, while the button is down.
    bool panning = false;
    QPoint panFrom;
};
