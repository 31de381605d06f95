#pragma once

#include "baseitem.h"
#include "engine_link/optimizationparameters.h"

#include <QGraphicsScene>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <optional>

class EvolveMesh;
class GridItem;
class QAction;
class QCursor;
class QGraphicsView;
class QMenu;

// The drawing surface of the workbench. It holds the drawn shapes, the mesh, the loads and
// constraints and the grid; it turns mouse gestures into items according to the current
// interaction mode and pushes every change on the application's undo stack; it keeps the length
// scale of the drawing (metres per scene unit) and the values the next load or constraint gets.
// Scene units are pixels of an unzoomed view, y downwards; lengths shown to the user are metres.
class EvolveScene : public QGraphicsScene {
    Q_OBJECT
public:
    // The interaction mode; the numbers are compared against by the main window and the mesh.
    enum DrawShape {
        Ellipse = 0,
        Rectangle = 1,
        Square = 2,
        Circle = 3,
        Polygon = 4,
        Select = 5,
        PointLoad = 6,
        Freedom = 7,
        FreedomRect = 8,
        DistributedLoad = 9,
        NoShape = 10
    };
    Q_ENUM(DrawShape)

    // Force (N) and acceleration components of a load. The y force is kept as typed by the user
    // (positive upwards); items get it negated because scene y points down.
    struct LoadParameters {
        double xforce = 0.0;
        double yforce = 0.0;
        double accelx = 0.0;
        double accely = 0.0;
    };

    explicit EvolveScene(QObject* parent = nullptr);
    ~EvolveScene() override;

    // Process-wide stacking counter: each call returns the previous value plus 0.01, so every
    // finished shape or load lies above the earlier ones.
    static double nextZValue();

    // Current state.
    DrawShape drawShape() const { return drawMode; }
    int evolveMode() const { return regionKind; }
    double mmInPixel() const { return metresPerUnit; }
    double pixelNodeDistance() const { return nodeDistance; }
    // Node spacing in scene units, as stored in a project; does not rebuild the mesh.
    void setPixelNodeDistance(double distance) { nodeDistance = distance; }
    // Thickness of the plates in metres, written for the engine. A change is a change of the
    // model: results shown become out of date.
    double plateThickness() const { return thickness; }
    void setPlateThickness(double metres);
    QPointF pressPos() const { return pressPosition; }
    QGraphicsItem* currentItem() const { return drawnItem; }
    const QList<QGraphicsItem*>& selectedShapes() const { return shapeSelection; }
    bool isCtrlSelect() const { return ctrlSelect; }
    GridItem* grid() const { return gridItem; }

    // The values offered by the next load dialog and copied into each new load item.
    LoadParameters lastLoadParameters() const { return lastLoad; }
    void setLastLoadParameters(const LoadParameters& p) { lastLoad = p; }
    LoadParameters lastDistributedLoadParameters() const { return lastDistributedLoad; }
    void setLastDistributedLoadParameters(const LoadParameters& p) { lastDistributedLoad = p; }
    // Constraint kind of new constraints: 1 x fixed, 2 y fixed, 3 both.
    int lastFreedom() const { return lastFreedomKind; }
    void setLastFreedom(int kind) { lastFreedomKind = kind; }
    // The optimization parameters last accepted for this design; none for a new design.
    const std::optional<OptimizationParameters>& optimizationParameters() const {
        return lastOptimization;
    }
    void setOptimizationParameters(const std::optional<OptimizationParameters>& values) {
        lastOptimization = values;
    }

    // Whether a mesh exists and is part of this scene (an undone mesh is not).
    bool hasMesh() const;
    // The mesh when it is part of this scene, otherwise null.
    EvolveMesh* meshItem() const;
    // Makes a mesh the scene's mesh again (undoing "Cleared Mesh" or "Cleared entire screen");
    // null forgets the mesh.
    void setMesh(EvolveMesh* m);

    // Region kind (RegionKind) given to new shapes, and to plates added by hand on the mesh.
    void setEvolveMode(int kind);

    // The load and constraint dialogs. Each sets its interaction mode and the view's cursor when
    // accepted and returns whether the calling action stays checked.
    bool choosePointLoad();
    bool chooseDistributedLoad();
    bool chooseConstraint();
    bool chooseMultipleConstraints();

    // "Generate mesh" dialog: asks the node spacing in metres, then createMesh().
    void generateMesh();
    // Replaces the mesh by a new one built from this scene at pixelNodeDistance. Its grid lines
    // run along the edges of the drawn domain, or through `origin` when given (a saved mesh).
    void createMesh(std::optional<QPointF> origin = std::nullopt);
    // Removes the mesh as one undo step.
    void deleteMesh();
    // Unhighlights every selected shape and clears the mesh's own selection.
    void clearShapeSelection();
    // Mesh edit mode (0 none, 1 add plates, 2 delete plates), result display and the plate
    // clipboard; all act on the mesh only when it belongs to this scene.
    void setMeshEditMode(int mode);
    void showStresses(bool show);
    void showDisplacements(bool show);
    // Edit > Cut, Copy, Paste. Selected shapes are cut and copied as a drawing program does
    // (rules in ShapeClipboard); without them the mesh's selection is (rules in MeshClipboard).
    // The clipboard holds what was copied last: a copy of shapes empties the mesh clipboard and
    // the other way round. Pasted shapes are one undo step with what the mesh makes of them;
    // without a mesh they become the selection.
    void cut();
    void copy();
    void paste();
    // Removes the selected shapes, and the mesh's selected loads, constraints and plates, as one
    // undo step. Returns whether anything was removed.
    bool deleteSelection();

    // Metres per scene unit. The node spacing in metres stays the same, so the spacing in scene
    // units changes; a mesh is rebuilt. Values that are not positive and finite are ignored.
    void setMmInPixel(double m);
    // New scene rectangle with the same physical width: the scale and the node spacing in scene
    // units follow, the grid and a mesh are rebuilt. An empty rectangle is ignored.
    void setSceneSize(const QRectF& rect);
    // A new design: default load and constraint values, a drawing 10 m wide, the grid hidden.
    void resetParameters();

    // The dimension dialogs in metres. Each returns the entered values converted back to scene
    // units, or the given values unchanged when cancelled. The two box dialogs also carry the
    // shape's material, written back (rounded to two decimals) only when accepted.
    QPointF askPoint(double x, double y);
    QRectF askEllipseBox(const QRectF& box, MaterialRecord& material);
    QRectF askRectangleCorners(const QRectF& box, MaterialRecord& material);

signals:
    void mouseMoved(QPointF pos);
    void movieStopped();
    void updatePlateId(int id);
    // The results under the pointer as one line (empty when there are none).
    void resultUnderPointer(const QString& text);
    // "Iteration k of n" with its volume fraction and compliance while an iteration's design
    // is shown; empty when none is.
    void iterationShown(const QString& text);
    void stressLoaded(bool enabled);
    void displacementLoaded(bool enabled);
    // The results shown no longer belong to the model (true), or do again (false).
    void resultsOutOfDate(bool outOfDate);
    void shapeDrawn();
    void mmInPixelChanged(qreal m);
    void showGridToolButtonEnsure(bool enable);

public slots:
    // Takes every item but the grid out of the scene as one undo step ("Cleared entire screen").
    void clearScene();
    // Result review, forwarded to the mesh when it belongs to this scene.
    void unEvolve();
    void plotESO();
    void runMovie(bool start);
    void revertESO();
    // Asks a file name and saves the canvas image there.
    void saveCanvasToImageFile();
    void setDrawShape(EvolveScene::DrawShape shape);
    // "Width of Grid" dialog.
    void setGridWidth();
    void showGrid(bool enable);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Edit commands work on the selection and the mesh of the scene.
    friend class SceneClipboard;

    // The topmost item at a scene position, ignoring the grid.
    QGraphicsItem* topItemAt(const QPointF& pos) const;
    // The drawn shape under a position, below the mesh and anything else.
    QGraphicsItem* topShapeAt(const QPointF& pos) const;
    void selectShapeAt(const QPointF& pos, bool toggle, bool underMesh);
    void unhighlightAll();
    void updateDrawnShape(const QPointF& pos);
    void finishItem(QGraphicsItem* item);
    void handleCtrlRelease();
    bool chooseLoad(const QString& title, LoadParameters& parameters, DrawShape mode);
    bool chooseFreedom(const QString& title, DrawShape mode);
    QGraphicsView* firstView() const;
    void setViewCursor(const QCursor& cursor);
    // Hides the main window's result toolbar and the colour legend.
    void hideResultViews();

    // Where the mesh subsystem's items attach: placing a point load or a constraint at a
    // scene position, dragging out a distributed load, and handing a finished item to the mesh.
    void placePointLoad(const QPointF& pos);
    void placeConstraint(const QPointF& pos);
    void dragDistributedLoad(const QPointF& pos);
    void absorbIntoMesh(QGraphicsItem* item);

    bool pressed = false;
    DrawShape drawMode = NoShape;
    QPen shapePen{Qt::NoPen};
    QPointF pressPosition{0.0, 0.0};
    QGraphicsItem* drawnItem = nullptr;
    QMenu* contextMenu = nullptr;
    QAction* markDesignAction = nullptr;
    QAction* markNonDesignAction = nullptr;
    QList<QGraphicsItem*> shapeSelection;
    double metresPerUnit = 0.01;
    bool ctrlSelect = false;
    DrawShape savedShape = NoShape;
    double nodeDistance = 50.0;
    double thickness = 1.0;
    QPointer<EvolveMesh> mesh;
    LoadParameters lastLoad;
    LoadParameters lastDistributedLoad;
    int lastFreedomKind = 1;
    std::optional<OptimizationParameters> lastOptimization;
    int regionKind = Design;
    // Mesh edit mode chosen in the main window; a rebuilt mesh starts in it too.
    int meshEditMode = 0;
    GridItem* gridItem = nullptr;
};
