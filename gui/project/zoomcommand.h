#pragma once

#include <QPointF>
#include <QPointer>
#include <QUndoCommand>

class QGraphicsView;

// A change of the canvas zoom factor from oldZoom to newZoom.
class ZoomCommand : public QUndoCommand {
public:
    ZoomCommand(QGraphicsView* view, double oldZoom, double newZoom,
                QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;

    bool isUndone() const { return undone; }

    // Zooming about a point: after redo and undo alike, scenePoint shows at viewPoint (viewport
    // coordinates) as far as the view can scroll.
    void setAnchor(const QPointF& scenePoint, const QPointF& viewPoint);

private:
    void applyZoom(double factor);

    QPointer<QGraphicsView> view;
    double oldZoom;
    double newZoom;
    bool undone = false;
    bool anchored = false;
    QPointF anchorScenePoint;
    QPointF anchorViewPoint;
};
