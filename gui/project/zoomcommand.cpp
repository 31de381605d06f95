/*
 * Undoable zoom step: redo shows newZoom and undo shows oldZoom, each recording which was last
 * applied. With an anchor set, a canvas zooms about it; any other view just gets a bare scale
 * transform.
 */
#include "zoomcommand.h"

#include "drawing/evolvecanvas.h"

#include <QTransform>

ZoomCommand::ZoomCommand(QGraphicsView* view, double oldZoom, double newZoom, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("'Zoom to %1'").arg(newZoom, 0, 'g', -1), parent), view(view),
      oldZoom(oldZoom), newZoom(newZoom) {}

void ZoomCommand::redo() {
    applyZoom(newZoom);
    undone = false;
}

void ZoomCommand::undo() {
    applyZoom(oldZoom);
    undone = true;
}

void ZoomCommand::setAnchor(const QPointF& scenePoint, const QPointF& viewPoint) {
    anchored = true;
    anchorScenePoint = scenePoint;
    anchorViewPoint = viewPoint;
}

void ZoomCommand::applyZoom(double factor) {
    // The QPointer turns null once the view is destroyed, so a command left on the
    // application-wide stack after its window closed does nothing.
    auto* canvas = qobject_cast<EvolveCanvas*>(view.data());
    if (canvas && anchored)
        canvas->setZoomAbout(factor, anchorScenePoint, anchorViewPoint);
    else if (canvas)
        canvas->setZoom(factor);
    else if (view)
        view->setTransform(QTransform::fromScale(factor, factor));
}
