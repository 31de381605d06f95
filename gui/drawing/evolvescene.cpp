#include "evolvescene.h"

#include "canvasimage.h"
#include "dimensioneditor.h"
#include "engine_link/enginelink.h"
#include "engine_link/iterationreview.h"
#include "engine_link/legendwidget.h"
#include "engine_link/resultdisplay.h"
#include "engine_link/resultreadout.h"
#include "evolveellipse.h"
#include "evolvepolygon.h"
#include "evolverectangle.h"
#include "griditem.h"
#include "itemtypes.h"
#include "loads/distributedloaditem.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/nodeplateselectionitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshlimits.h"
#include "project/createundocommand.h"
#include "project/deleteallcommand.h"
#include "project/deletemeshcommand.h"
#include "project/undostack.h"
#include "sceneclipboard.h"
#include "scenedialogs.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QToolBar>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

// Fuzzy comparison of two points, coordinate by coordinate (relative tolerance 1e-12).
bool samePoint(const QPointF& a, const QPointF& b) {
    return qFuzzyCompare(a.x(), b.x()) && qFuzzyCompare(a.y(), b.y());
}

QPointF currentPathPosition(const QPainterPath& path) {
    return path.elementCount() > 0 ? path.currentPosition() : QPointF();
}

} // namespace

EvolveScene::EvolveScene(QObject* parent) : QGraphicsScene(parent) {
    contextMenu = new QMenu;
    markDesignAction = contextMenu->addAction(tr("Mark as Design"));
    markNonDesignAction = contextMenu->addAction(tr("Mark as Non-Design"));
    setSceneRect(0, 0, 1000, 700);
    setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
    gridItem = new GridItem(20);
    addItem(gridItem);
    gridItem->setWidth(0.1 / metresPerUnit);
}

EvolveScene::~EvolveScene() {
    delete contextMenu;
}

double EvolveScene::nextZValue() {
    static double z = 0.0;
    z += 0.01;
    return z;
}

bool EvolveScene::hasMesh() const {
    return mesh && mesh->scene() == this;
}

EvolveMesh* EvolveScene::meshItem() const {
    return hasMesh() ? mesh.data() : nullptr;
}

void EvolveScene::setMesh(EvolveMesh* m) {
    mesh = m;
}

// ---------------------------------------------------------------------------------------------
// Mouse handling

QGraphicsItem* EvolveScene::topShapeAt(const QPointF& pos) const {
    const QList<QGraphicsItem*> hits = items(pos);
    for (QGraphicsItem* item : hits) {
        if (ItemType::isShape(item) && !item->parentItem())
            return item;
    }
    return nullptr;
}

QGraphicsItem* EvolveScene::topItemAt(const QPointF& pos) const {
    const QList<QGraphicsItem*> hits = items(pos);
    for (QGraphicsItem* item : hits) {
        if (item != gridItem)
            return item;
    }
    return nullptr;
}

void EvolveScene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    const QPointF pos = event->scenePos();
    if (!sceneRect().contains(pos))
        return;
    QGraphicsScene::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        pressed = true;
        pressPosition = pos;
        if (drawMode != Polygon)
            drawnItem = nullptr;
    }

    switch (drawMode) {
    case Polygon:
        if (!drawnItem) {
            QPainterPath path;
            path.moveTo(pos);
            auto* polygon = new EvolvePolygon(path);
            // The constructor drops a path that is only a starting point.
            polygon->setPath(path);
            polygon->setPen(QPen(QBrush(Qt::black), 0));
            polygon->setBrush(Qt::NoBrush);
            polygon->setZValue(200);
            addItem(polygon);
            drawnItem = polygon;
        } else if (drawnItem->type() == EvolvePolygon::Type) {
            auto* polygon = static_cast<EvolvePolygon*>(drawnItem);
            QPainterPath path = polygon->path();
            if (!samePoint(currentPathPosition(path), pos))
                path.lineTo(pos);
            polygon->setPath(path);
        }
        break;
    case Select:
        selectShapeAt(pos, event->modifiers() & Qt::ControlModifier,
                      event->modifiers() & Qt::ShiftModifier);
        break;
    case PointLoad:
        placePointLoad(pos);
        break;
    case Freedom:
        placeConstraint(pos);
        break;
    default:
        break;
    }
}

void EvolveScene::selectShapeAt(const QPointF& pos, bool toggle, bool underMesh) {
    // With Shift the shape is found under the mesh and its loads, which cover it otherwise.
    QGraphicsItem* hit = underMesh ? topShapeAt(pos) : topItemAt(pos);
    BaseItem* shape = ItemType::isShape(hit) ? shapeBase(hit) : nullptr;
    if (!toggle) {
        unhighlightAll();
        // A shape picked under the mesh is the whole selection: the mesh's own goes.
        if (underMesh)
            clearShapeSelection();
        if (shape) {
            shape->setSelectionList(&shapeSelection);
            shape->highlight(true);
        }
    } else if (shape) {
        if (shapeSelection.contains(hit)) {
            shape->highlight(false);
        } else {
            shape->setSelectionList(&shapeSelection);
            shape->highlight(true);
        }
    }
}

void EvolveScene::unhighlightAll() {
    const QList<QGraphicsItem*> selected = shapeSelection;
    for (QGraphicsItem* item : selected) {
        if (BaseItem* shape = shapeBase(item))
            shape->highlight(false);
    }
    shapeSelection.clear();
}

void EvolveScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    const QPointF pos = event->scenePos();
    // Moves outside the scene rectangle are not snapped either: the canvas has told the grid
    // that the pointer left, and the first move back inside must start afresh.
    if (!sceneRect().contains(pos))
        return;
    gridItem->snapPointer(event);
    QGraphicsScene::mouseMoveEvent(event);
    emit mouseMoved(pos);
    if (hasMesh()) {
        // A node is under the pointer within a few screen pixels, whatever the zoom.
        const QGraphicsView* view = firstView();
        const double zoom = view ? view->transform().m11() : 1.0;
        emit resultUnderPointer(
            ResultReadout::text(ResultReadout::at(mesh, pos, zoom > 0 ? 5 / zoom : 0)));
    }
    if (!pressed)
        return;
    switch (drawMode) {
    case Ellipse:
    case Circle:
    case Rectangle:
    case Square:
        updateDrawnShape(pos);
        break;
    case DistributedLoad:
        if (!samePoint(pos, pressPosition))
            dragDistributedLoad(pos);
        break;
    default:
        break;
    }
}

void EvolveScene::updateDrawnShape(const QPointF& pos) {
    // A drag starts a shape only once both coordinates have moved, so a purely horizontal or
    // vertical drag draws nothing.
    if (pos.x() == pressPosition.x() || pos.y() == pressPosition.y())
        return;
    QRectF rect;
    switch (drawMode) {
    case Ellipse:
    case Rectangle:
        rect = QRectF(pressPosition, pos).normalized();
        break;
    case Circle: {
        const QPointF d = pos - pressPosition;
        const double r = std::hypot(d.x(), d.y());
        rect = QRectF(pressPosition.x() - r, pressPosition.y() - r, 2 * r, 2 * r).normalized();
        break;
    }
    case Square: {
        const QPointF d = pos - pressPosition;
        const double m = std::min(d.x(), d.y());
        rect = QRectF(pressPosition, pressPosition + QPointF(m, m)).normalized();
        break;
    }
    default:
        return;
    }

    if (drawMode == Ellipse || drawMode == Circle) {
        if (drawnItem && drawnItem->type() == EvolveEllipse::Type) {
            static_cast<EvolveEllipse*>(drawnItem)->setRect(rect);
            return;
        }
        auto* ellipse = new EvolveEllipse(rect);
        ellipse->setPen(shapePen);
        ellipse->setEvolveMode(regionKind);
        ellipse->setZValue(200);
        addItem(ellipse);
        drawnItem = ellipse;
    } else {
        if (drawnItem && drawnItem->type() == EvolveRectangle::Type) {
            static_cast<EvolveRectangle*>(drawnItem)->setRect(rect);
            return;
        }
        auto* rectangle = new EvolveRectangle(rect);
        rectangle->setPen(shapePen);
        rectangle->setEvolveMode(regionKind);
        rectangle->setZValue(200);
        addItem(rectangle);
        drawnItem = rectangle;
    }
}

void EvolveScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    const QPointF pos = event->scenePos();
    // A load or constraint dragged to another place (those on the mesh are the mesh's own
    // business) is no undo step, but the design has changed.
    if (QGraphicsItem* grabber = mouseGrabberItem()) {
        if (event->button() == Qt::LeftButton && !grabber->parentItem() &&
            ItemType::isLoadOrConstraint(grabber) &&
            (grabber->flags() & QGraphicsItem::ItemIsMovable) && pressPosition != pos)
            markDesignChanged();
    }
    if (!sceneRect().contains(pos)) {
        // A drag that ends outside the drawing still ends: an item that grabbed the mouse gets
        // its release, and a shape being dragged out is finished as last drawn inside.
        // Otherwise the gesture would go on without a button held.
        if (mouseGrabberItem())
            QGraphicsScene::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton) {
            pressed = false;
            if (drawMode != Polygon && drawnItem) {
                QGraphicsItem* item = drawnItem;
                drawnItem = nullptr;
                finishItem(item);
            }
        }
        return;
    }
    QGraphicsScene::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    pressed = false;

    if (drawMode != Polygon && drawnItem) {
        QGraphicsItem* item = drawnItem;
        drawnItem = nullptr;
        finishItem(item);
        return;
    }
    if (drawMode == Polygon && drawnItem && drawnItem->type() == EvolvePolygon::Type &&
        event->modifiers() == Qt::ControlModifier) {
        auto* polygon = static_cast<EvolvePolygon*>(drawnItem);
        QPainterPath path = polygon->path();
        if (!samePoint(currentPathPosition(path), pos))
            path.lineTo(pos);
        path.closeSubpath();
        polygon->setPath(path);
        polygon->setPen(shapePen);
        polygon->setEvolveMode(regionKind);
        drawnItem = nullptr;
        finishItem(polygon);
    }
}

void EvolveScene::finishItem(QGraphicsItem* item) {
    applicationUndoStack()->push(new CreateUndoCommand(this, item, false));
    absorbIntoMesh(item);
    item->setZValue(item->type() == ItemType::DistributedLoad ? 8.0 : nextZValue());
    emit shapeDrawn();
}

void EvolveScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    const QPointF pos = event->scenePos();
    if (!sceneRect().contains(pos))
        return;
    if (drawMode == PointLoad || drawMode == Freedom) {
        // The first click of the double click has placed the item: one click, one item.
        event->accept();
        return;
    }
    if (drawMode != Select) {
        // The second click of a quick double click is an ordinary press (a polygon vertex, a
        // shape's corner, ...), as it would be when clicked slowly.
        mousePressEvent(event);
        return;
    }
    // Loads and constraints edit themselves on a double click.
    QGraphicsScene::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        DimensionEditor::editAt(this, topItemAt(pos), pos);
}

// ---------------------------------------------------------------------------------------------
// Keys, modes and selection

void EvolveScene::keyPressEvent(QKeyEvent* event) {
    QGraphicsScene::keyPressEvent(event);
    if (event->key() != Qt::Key_Control || ctrlSelect)
        return;
    // Ctrl must not interrupt a gesture in progress: it closes polygons, and a shape being
    // dragged out would be left behind unfinished.
    if (drawnItem)
        return;
    savedShape = drawMode;
    setDrawShape(Select);
    ctrlSelect = true;
}

void EvolveScene::keyReleaseEvent(QKeyEvent* event) {
    QGraphicsScene::keyReleaseEvent(event);
    if (event->key() == Qt::Key_Control)
        handleCtrlRelease();
}

void EvolveScene::handleCtrlRelease() {
    if (!ctrlSelect)
        return;
    ctrlSelect = false;
    setDrawShape(savedShape);
}

bool EvolveScene::eventFilter(QObject* watched, QEvent* event) {
    // The dimension dialogs are watched, so releasing Ctrl while one is open still ends the
    // temporary selection.
    if (event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control)
        handleCtrlRelease();
    return QGraphicsScene::eventFilter(watched, event);
}

void EvolveScene::setDrawShape(EvolveScene::DrawShape shape) {
    drawMode = shape;
    if (drawnItem) {
        // A polygon still being clicked together is unfinished: it is discarded.
        if (drawnItem->type() == EvolvePolygon::Type) {
            removeItem(drawnItem);
            delete drawnItem;
        }
        drawnItem = nullptr;
    }
    const bool movable = shape == Select;
    if (!movable)
        unhighlightAll();
    const QList<QGraphicsItem*> all = items();
    for (QGraphicsItem* item : all) {
        if (ItemType::isLoadOrConstraint(item))
            item->setFlag(QGraphicsItem::ItemIsMovable, movable);
    }
}

void EvolveScene::clearShapeSelection() {
    unhighlightAll();
    if (hasMesh()) {
        mesh->selectionItem()->clear();
        mesh->clearSelection();
    }
}

void EvolveScene::setEvolveMode(int kind) {
    regionKind = kind;
    if (hasMesh())
        mesh->setCurrentRegionKind(kind);
}

void EvolveScene::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    QGraphicsItem* item = topItemAt(event->scenePos());
    if (item && item->type() == ItemType::NodePlateSelection) {
        QGraphicsScene::contextMenuEvent(event);
        return;
    }
    if (!item)
        return;
    QAction* chosen = contextMenu->exec(event->screenPos());
    BaseItem* shape = shapeBase(item);
    if (!shape || !chosen)
        return;
    if (chosen == markDesignAction)
        shape->setEvolveMode(Design);
    else if (chosen == markNonDesignAction)
        shape->setEvolveMode(NonDesign);
    item->update();
}

// ---------------------------------------------------------------------------------------------
// Dialogs

QPointF EvolveScene::askPoint(double x, double y) {
    return SceneDialogs::askPoint(QPointF(x, y), metresPerUnit, this);
}

QRectF EvolveScene::askEllipseBox(const QRectF& box, MaterialRecord& material) {
    return SceneDialogs::askEllipseBox(box, material, metresPerUnit, this);
}

QRectF EvolveScene::askRectangleCorners(const QRectF& box, MaterialRecord& material) {
    return SceneDialogs::askRectangleCorners(box, material, metresPerUnit, this);
}

bool EvolveScene::chooseLoad(const QString& title, LoadParameters& parameters, DrawShape mode) {
    if (!SceneDialogs::askForces(title, parameters.xforce, parameters.yforce,
                                 mode == DistributedLoad))
        return false;
    setDrawShape(mode);
    if (parameters.xforce == 0.0 && parameters.yforce == 0.0)
        return false;
    setViewCursor(LoadItem::arrowCursor(parameters.xforce, parameters.yforce,
                                        mode == PointLoad ? Qt::green : Qt::magenta));
    return true;
}

bool EvolveScene::choosePointLoad() {
    return chooseLoad(tr("Point load"), lastLoad, PointLoad);
}

bool EvolveScene::chooseDistributedLoad() {
    return chooseLoad(tr("Distributed load"), lastDistributedLoad, DistributedLoad);
}

bool EvolveScene::chooseFreedom(const QString& title, DrawShape mode) {
    const std::optional<int> kind = SceneDialogs::askFreedom(title, lastFreedomKind);
    if (!kind)
        return false;
    setDrawShape(mode);
    if (*kind < 1)
        return false;
    lastFreedomKind = *kind;
    setViewCursor(FreedomItem::cursor(*kind));
    return true;
}

bool EvolveScene::chooseConstraint() {
    return chooseFreedom(tr("Constraint"), Freedom);
}

bool EvolveScene::chooseMultipleConstraints() {
    return chooseFreedom(tr("Multiple constraints"), FreedomRect);
}

void EvolveScene::generateMesh() {
    const std::optional<double> metres = SceneDialogs::askNodeSpacing();
    if (!metres)
        return;
    const double spacing = *metres / metresPerUnit;
    const QSizeF size = sceneRect().size();
    // The engine's limit counts the nodes of the plates the shapes switch on, not the grid
    // over the whole drawing area, which has a limit of its own.
    const QRegion domain = EvolveMesh::designDomain(this);
    const QRectF drawn = EvolveMesh::drawnBounds(this).translated(-sceneRect().topLeft());
    if (!MeshLimits::refusal(size, spacing).isEmpty() ||
        MeshLimits::domainNodeCount(domain, size, spacing, drawn) > MeshLimits::MaxNodes) {
        SceneDialogs::refuseSpacing(*metres, size, domain, drawn, metresPerUnit);
        return;
    }
    nodeDistance = spacing;
    createMesh();
}

void EvolveScene::setGridWidth() {
    if (const std::optional<double> width = SceneDialogs::askGridWidth())
        gridItem->setWidth(*width / metresPerUnit);
}

void EvolveScene::showGrid(bool enable) {
    gridItem->setShown(enable);
    gridItem->update();
}

// ---------------------------------------------------------------------------------------------
// Scale, size and a new design

void EvolveScene::setMmInPixel(double m) {
    if (!(m > 0.0) || !std::isfinite(m))
        return;
    nodeDistance = metresPerUnit / m * nodeDistance;
    metresPerUnit = m;
    if (hasMesh())
        createMesh();
    emit mmInPixelChanged(metresPerUnit);
}

void EvolveScene::setSceneSize(const QRectF& rect) {
    if (!(rect.width() > 0.0) || !(rect.height() > 0.0))
        return;
    const double width = sceneRect().width();
    metresPerUnit = width / rect.width() * metresPerUnit;
    nodeDistance = rect.width() / width * nodeDistance;
    setSceneRect(rect);
    gridItem->setWidth(gridItem->width());
    if (hasMesh())
        createMesh();
    emit mmInPixelChanged(metresPerUnit);
}

void EvolveScene::resetParameters() {
    lastFreedomKind = 1;
    lastOptimization.reset();
    lastLoad.xforce = lastLoad.yforce = 0.0;
    lastDistributedLoad.xforce = lastDistributedLoad.yforce = 0.0;
    // The program's own drawing whatever the last design used: 1000 x 700 units, 10 m wide,
    // nodes 0.5 m apart, plates a metre thick.
    setSceneRect(0, 0, 1000, 700);
    setMmInPixel(10.0 / sceneRect().width());
    nodeDistance = 50.0;
    thickness = 1.0;
    gridItem->setWidth(0.05 / metresPerUnit);
    showGrid(false);
    emit showGridToolButtonEnsure(false);
}

void EvolveScene::clearScene() {
    hideResultViews();
    // The cleared shapes leave the scene: they may not stay in the selection, and a polygon
    // being drawn is gone with the rest.
    unhighlightAll();
    drawnItem = nullptr;
    QList<QGraphicsItem*> cleared = items();
    cleared.removeAll(gridItem);
    applicationUndoStack()->push(new DeleteAllCommand(this, cleared));
    mesh.clear();
}

// ---------------------------------------------------------------------------------------------
// Painting and the canvas image

void EvolveScene::drawBackground(QPainter* painter, const QRectF& rect) {
    painter->fillRect(rect, QBrush(Qt::gray, Qt::SolidPattern));
    painter->save();
    painter->setClipRect(sceneRect());
    painter->fillRect(rect, QBrush(Qt::white, Qt::SolidPattern));
    painter->restore();
    QGraphicsScene::drawBackground(painter, rect);
}

void EvolveScene::drawForeground(QPainter* painter, const QRectF& rect) {
    // Items are shown only inside the scene rectangle: whatever reaches beyond it (the last row
    // and column of plates, for instance) is covered by the surrounding gray.
    QPainterPath outside;
    outside.addRect(rect);
    QPainterPath inside;
    inside.addRect(sceneRect());
    painter->fillPath(outside.subtracted(inside), QBrush(Qt::gray, Qt::SolidPattern));
    // Selected shapes show their outline above everything, the mesh included, which hides
    // their own darkened colour.
    if (hasMesh()) {
        QPen outline(QColor(255, 0, 255), 2, Qt::DashLine);
        outline.setCosmetic(true);
        painter->setPen(outline);
        painter->setBrush(Qt::NoBrush);
        for (const QGraphicsItem* shape : std::as_const(shapeSelection))
            painter->drawPath(shape->sceneTransform().map(shape->shape()));
    }
    QGraphicsScene::drawForeground(painter, rect);
}

void EvolveScene::saveCanvasToImageFile() {
    const QString fileName =
        QFileDialog::getSaveFileName(nullptr, tr("Save Canvas Image As ..."), QString(),
                                     tr("PNG Image (*.png ) ;;Bmp Image (*.bmp ) "));
    if (fileName.isEmpty())
        return;
    if (!CanvasImage::save(this, fileName))
        QMessageBox::warning(
            QApplication::activeWindow(), tr("Save Canvas Image As ..."),
            tr("The picture could not be written to %1.").arg(CanvasImage::fileName(fileName)));
}

// ---------------------------------------------------------------------------------------------
// Views and the main window

QGraphicsView* EvolveScene::firstView() const {
    const QList<QGraphicsView*> all = views();
    return all.isEmpty() ? nullptr : all.first();
}

void EvolveScene::setViewCursor(const QCursor& cursor) {
    if (QGraphicsView* view = firstView())
        view->setCursor(cursor);
}

void EvolveScene::hideResultViews() {
    // The scene is a child of the main window, whose result toolbar is named "esoToolbar".
    if (auto* window = qobject_cast<QWidget*>(parent())) {
        if (auto* toolbar = window->findChild<QToolBar*>(QStringLiteral("esoToolbar")))
            toolbar->hide();
    }
    LegendWidget::instance()->hide();
    emit iterationShown(QString());
    emit resultsOutOfDate(false);
    emit resultUnderPointer(QString());
}

// ---------------------------------------------------------------------------------------------
// The mesh and its loads and constraints.

void EvolveScene::setPlateThickness(double metres) {
    if (!(metres > 0.0) || !std::isfinite(metres) || metres == thickness)
        return;
    thickness = metres;
    if (hasMesh()) {
        mesh->setThickness(metres);
        mesh->setModelChanged(true);
    }
}

void EvolveScene::createMesh(std::optional<QPointF> origin) {
    // A grid the engine cannot take is never built (its callers say why before they get here).
    if (!MeshLimits::refusal(sceneRect().size(), nodeDistance).isEmpty())
        return;
    QUndoStack* stack = applicationUndoStack();
    // A new mesh over an existing one is one step: the old mesh leaves (undo brings it back)
    // and its loads and constraints, with their edited values, move to the new one.
    EvolveMesh* previous = meshItem();
    if (previous) {
        showStresses(false);
        hideResultViews();
        stack->beginMacro(QStringLiteral("'Created Mesh'"));
        stack->push(new DeleteMeshCommand(previous));
    }
    auto* created = new EvolveMesh(nodeDistance);
    if (origin)
        created->setGridOrigin(*origin);
    created->setThickness(thickness);
    mesh = created;
    emit showGridToolButtonEnsure(false);
    showGrid(false);
    showStresses(false);
    created->setCurrentRegionKind(regionKind);
    created->setEditMode(meshEditMode);
    connect(created, &EvolveMesh::updatePlateId, this, &EvolveScene::updatePlateId);
    connect(created, &EvolveMesh::stressLoaded, this, &EvolveScene::stressLoaded);
    connect(created, &EvolveMesh::displacementLoaded, this, &EvolveScene::displacementLoaded);
    connect(created, &EvolveMesh::iterationShown, this, &EvolveScene::iterationShown);
    connect(created, &EvolveMesh::resultsOutOfDate, this, &EvolveScene::resultsOutOfDate);
    QStringList unplaced;
    created->buildGrid(this, previous, &unplaced);
    if (!previous)
        return;
    stack->endMacro();
    if (!unplaced.isEmpty())
        QMessageBox::warning(QApplication::activeWindow(), tr("Draw Mesh"),
                             tr("These loads and constraints of the previous mesh lie on no node "
                                "of the structure of the new mesh and were left out:\n%1")
                                 .arg(unplaced.join(QLatin1Char('\n'))));
}

void EvolveScene::deleteMesh() {
    if (!hasMesh())
        return;
    hideResultViews();
    applicationUndoStack()->push(new DeleteMeshCommand(mesh));
}

void EvolveScene::setMeshEditMode(int mode) {
    meshEditMode = mode;
    if (hasMesh())
        mesh->setEditMode(mode);
}

void EvolveScene::showStresses(bool show) {
    if (hasMesh())
        ResultDisplay::showStresses(mesh, show);
}

void EvolveScene::showDisplacements(bool show) {
    if (hasMesh())
        ResultDisplay::showDisplacements(mesh, show);
}

void EvolveScene::cut() {
    SceneClipboard::cut(*this);
}

bool EvolveScene::deleteSelection() {
    return SceneClipboard::deleteSelection(*this);
}

void EvolveScene::copy() {
    SceneClipboard::copy(*this);
}

void EvolveScene::paste() {
    SceneClipboard::paste(*this);
}

void EvolveScene::unEvolve() {
    if (hasMesh())
        EngineLink::of(mesh)->review()->chooseIteration();
}

void EvolveScene::plotESO() {
    if (hasMesh() && EngineLink::of(mesh)->review()->plot())
        return;
    // An analysis alone leaves no history: the command says so instead of doing nothing.
    QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Plot TOPAX histories"),
                             QStringLiteral("There is no optimization history to plot yet. "
                                            "Start TOPAX to optimize the design; its "
                                            "iterations can then be plotted."));
}

void EvolveScene::runMovie(bool start) {
    if (!hasMesh())
        return;
    // While a movie runs its end reaches the main window, which unchecks the movie action.
    if (start)
        connect(mesh, &EvolveMesh::movieStopped, this, &EvolveScene::movieStopped,
                Qt::UniqueConnection);
    else
        disconnect(mesh, &EvolveMesh::movieStopped, this, &EvolveScene::movieStopped);
    EngineLink::of(mesh)->review()->runMovie(start);
}

void EvolveScene::revertESO() {
    if (hasMesh())
        EngineLink::of(mesh)->review()->revert();
}

void EvolveScene::placePointLoad(const QPointF& pos) {
    auto* load = new LoadItem(LoadItem::nextId());
    // Scene y points down: the item holds the typed y force negated.
    load->setForces(lastLoad.xforce, -lastLoad.yforce);
    load->setAccelerations(lastLoad.accelx, lastLoad.accely);
    load->setAnchorPoint(pos);
    addItem(load);
    applicationUndoStack()->push(new CreateUndoCommand(this, load, false));
    absorbIntoMesh(load);
}

void EvolveScene::placeConstraint(const QPointF& pos) {
    auto* constraint = new FreedomItem(FreedomItem::nextId());
    constraint->setFreedom(lastFreedomKind);
    constraint->setPos(pos);
    addItem(constraint);
    applicationUndoStack()->push(new CreateUndoCommand(this, constraint, false));
    absorbIntoMesh(constraint);
}

void EvolveScene::dragDistributedLoad(const QPointF& pos) {
    const QPointF d = pos - pressPosition;
    const QPolygonF line(QRectF(0, 0, d.x(), d.y()));
    if (drawnItem && drawnItem->type() == DistributedLoadItem::Type) {
        static_cast<DistributedLoadItem*>(drawnItem)->setLine(line);
        return;
    }
    auto* load = new DistributedLoadItem(DistributedLoadItem::nextId());
    load->setForces(lastDistributedLoad.xforce, -lastDistributedLoad.yforce);
    load->setAccelerations(lastDistributedLoad.accelx, lastDistributedLoad.accely);
    load->setPos(pressPosition);
    load->setLine(line);
    load->setZValue(200);
    addItem(load);
    drawnItem = load;
}

void EvolveScene::absorbIntoMesh(QGraphicsItem* item) {
    if (hasMesh())
        mesh->absorbItem(item);
}
