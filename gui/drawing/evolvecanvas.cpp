/*
 * Runs the drawing view. Each zoom change made here is pushed to the application undo stack as a
 * ZoomCommand, carrying the old factor, the new factor and an anchor. Mouse handling adds
 * middle-button panning and tracks whether the pointer is inside the scene rectangle. On each
 * crossing it tells the scene's grid, and it emits pointerLeft when the pointer goes out.
 */
#include "evolvecanvas.h"

#include "evolvescene.h"
#include "evolvestatusbar.h"
#include "griditem.h"
#include "itemtypes.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "project/undostack.h"
#include "project/zoomcommand.h"
#include "symmetry/symmetryaxes.h"

#include <QMainWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTransform>
#include <QUndoStack>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// One notch of the wheel (120 eighths of a degree) zooms by this factor.
constexpr double wheelStep = 1.25;

} // namespace

EvolveCanvas::EvolveCanvas(QWidget* parent) : QGraphicsView(parent) {
    // Moves without a button held are needed too: the status bar follows the pointer and the
    // grid snaps it.
    viewport()->setMouseTracking(true);
}

void EvolveCanvas::setZoom(double factor) {
    zoomFactor = factor;
    setTransform(QTransform::fromScale(factor, factor));
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window())) {
        // findChild: the status bar getter would create a plain one when there is none.
        if (auto* statusBar = mainWindow->findChild<EvolveStatusBar*>())
            statusBar->showZoom(factor);
    }
}

void EvolveCanvas::setZoomAbout(double factor, const QPointF& scenePoint,
                                const QPointF& viewPoint) {
    setZoom(factor);
    // After the scale, the anchor's scene point shows elsewhere in the viewport, and the scroll
    // bars move by the difference. A point showing 40 pixels right of viewPoint scrolls 40 pixels
    // to the right. The scroll range clamps the move, so near an edge the point may not reach
    // viewPoint.
    const QPointF shown = viewportTransform().map(scenePoint);
    const QPointF off = shown - viewPoint;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(off.x()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(off.y()));
}

void EvolveCanvas::zoomAbout(double newZoom, const QPointF& viewPoint) {
    // Rounding to six decimals keeps repeated wheel factors comparable. The equality test can then
    // see that a zoom clamped at a limit has not changed, and no empty undo step is pushed.
    newZoom = std::clamp(std::round(newZoom * 1e6) / 1e6, minimumZoom, maximumZoom);
    if (newZoom == zoomFactor)
        return;
    auto* command = new ZoomCommand(this, zoomFactor, newZoom);
    // The scene point under viewPoint is read with the current transform, before the zoom changes,
    // so the command can put that same point back under the pointer.
    command->setAnchor(viewportTransform().inverted().map(viewPoint), viewPoint);
    applicationUndoStack()->push(command);
}

QRectF EvolveCanvas::fitArea() const {
    QGraphicsScene* s = scene();
    if (!s)
        return QRectF();
    const QRectF sceneArea = s->sceneRect();
    QRectF area;
    auto* evolveScene = qobject_cast<EvolveScene*>(s);
    if (EvolveMesh* mesh = evolveScene ? evolveScene->meshItem() : nullptr) {
        for (const PlateItem* plate : mesh->plates()) {
            if (plate->isOn())
                area |= plate->sceneBoundingRect();
        }
        // The supports and loads on the structure stand out of it a little.
        if (!area.isEmpty()) {
            for (QGraphicsItem* child : mesh->childItems()) {
                if (ItemType::isLoadOrConstraint(child) && child->isVisible())
                    area |= child->sceneBoundingRect();
            }
        }
    }
    if (area.isEmpty()) {
        // The drawing: every top-level item but the grid, which spans the whole scene.
        for (QGraphicsItem* item : s->items()) {
            if (!item->parentItem() && !(evolveScene && item == evolveScene->grid()) &&
                item->isVisible())
                area |= item->sceneBoundingRect();
        }
    }
    // Clipping stops items reaching past the scene rectangle from widening the fit. An area wholly
    // outside the rectangle becomes empty, and the whole scene is used instead.
    area &= sceneArea;
    return area.isEmpty() ? sceneArea : area;
}

void EvolveCanvas::fitToWindow() {
    const QRectF area = fitArea();
    if (area.isEmpty())
        return;
    // A small margin keeps the outline off the window's edge.
    const QSizeF room = QSizeF(viewport()->size()) * 0.95;
    // Example: a 500 x 200 area in a 1000 x 600 viewport gives a room of 950 x 570 and factors of
    // 1.9 and 2.85. The smaller one, 1.9, fits both ways.
    const double factor =
        std::clamp(std::min(room.width() / area.width(), room.height() / area.height()),
                   minimumZoom, maximumZoom);
    const QPointF centre(viewport()->width() / 2.0, viewport()->height() / 2.0);
    auto* command = new ZoomCommand(this, zoomFactor, std::round(factor * 1e6) / 1e6);
    command->setAnchor(area.center(), centre);
    applicationUndoStack()->push(command);
}

void EvolveCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        panning = true;
        panFrom = event->position().toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void EvolveCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (panning) {
        const QPoint at = event->position().toPoint();
        // Each move scrolls against the pointer's step since the last move, so the drawing follows
        // the hand.
        const QPoint moved = at - panFrom;
        panFrom = at;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - moved.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
        event->accept();
        return;
    }
    if (auto* evolveScene = qobject_cast<EvolveScene*>(scene())) {
        const QPointF scenePos = mapToScene(event->position().toPoint());
        const bool inside = evolveScene->sceneRect().contains(scenePos);
        // Acting only on crossings, not on every move, lets the grid keep its snap state while the
        // pointer stays inside.
        if (inside && !insideScene) {
            evolveScene->grid()->resetSnapOffset();
            insideScene = true;
        } else if (!inside && insideScene) {
            evolveScene->grid()->forgetPointer();
            insideScene = false;
            emit pointerLeft();
        }
    }
    QGraphicsView::mouseMoveEvent(event);
}

bool EvolveCanvas::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        if (auto* evolveScene = qobject_cast<EvolveScene*>(scene()); evolveScene && insideScene)
            evolveScene->grid()->forgetPointer();
        // Leaving the viewport always clears insideScene, so the next move inside counts as an
        // entry and resets the snap offset.
        insideScene = false;
        emit pointerLeft();
    }
    return QGraphicsView::viewportEvent(event);
}

void EvolveCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (panning && event->button() == Qt::MiddleButton) {
        panning = false;
        viewport()->unsetCursor();
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void EvolveCanvas::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    const int delta = event->angleDelta().y();
    // One notch (delta 120) multiplies the zoom by 1.25. A finer wheel sending 60 gives 1.25^0.5,
    // about 1.118, so two half steps make one notch.
    if (delta != 0)
        zoomAbout(zoomFactor * std::pow(wheelStep, delta / 120.0), event->position());
    event->accept();
}

void EvolveCanvas::drawForeground(QPainter* painter, const QRectF& rect) {
    QGraphicsView::drawForeground(painter, rect);
    // The mirror axes of a symmetric design, over everything in the view (not in pictures).
    if (auto* evolveScene = qobject_cast<EvolveScene*>(scene()))
        SymmetryAxes::paint(painter, evolveScene);
}
