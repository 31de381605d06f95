#pragma once

#include <QGraphicsRectItem>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QRegion>
#include <QStringList>

#include "drawing/baseitem.h"

class DistributedLoadItem;
class FreedomItem;
class LoadItem;
class NodePlateSelectionItem;
class PlateItem;
class QGraphicsScene;
class RubberBand;
struct MeshNode;

/// The finite element mesh of the drawing: a regular grid of square four-node plates over the
/// whole scene rectangle, each switched on where design or non-design shapes cover it, with
/// node-attached copies of the drawing's loads and constraints. Owned by the scene.
///
/// Ownership: plates, the selection item, the rubber band and the load and constraint copies
/// are child items and die with the mesh; the nodes are owned by the node list.
class EvolveMesh : public QObject, public QGraphicsRectItem {
    Q_OBJECT
public:
    enum { Type = QGraphicsItem::UserType + 4 };
    enum EditMode { None = 0, AddPlates = 1, DeletePlates = 2 };

    explicit EvolveMesh(double pixelNodeDistance, QGraphicsItem* parent = nullptr);
    ~EvolveMesh() override;

    int type() const override { return Type; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    /// Lays the grid over the scene rectangle (null: the mesh's own scene), pushes
    /// "'Created Mesh'" and applies every shape of the scene. The loads and constraints come
    /// from the scene's drawn items, or, when a previous mesh is given, from that mesh (its
    /// copies with their edited values); those that find no place are described in unplaced.
    void buildGrid(QGraphicsScene* scene = nullptr, const EvolveMesh* previous = nullptr,
                   QStringList* unplaced = nullptr);
    /// Applies one drawn item: shapes switch plates on or off, loads and constraints get a
    /// node-attached copy. Other items are ignored.
    void absorbItem(QGraphicsItem* item);
    /// Where the shapes of a scene would switch plates on (scene units): every design and
    /// non-design shape less what subtractions above it cut away.
    static QRegion designDomain(const QGraphicsScene* scene);
    /// The bounds of the design and non-design shapes of a scene (scene units), which the grid
    /// lines are aligned to; null when there are none.
    static QRectF drawnBounds(const QGraphicsScene* scene);
    /// The node at exactly that position (within 1e-8), or null.
    MeshNode* nodeAt(const QPointF& p) const;
    /// The node at that position, or else the grid node within `reach` scene units of it in x
    /// and in y; null when there is none.
    MeshNode* nodeNear(const QPointF& p, double reach) const;
    /// Where the grid lines cross first: nodes lie at origin + (i, j) x spacing. Unless given
    /// before the grid is built, it is chosen so that the grid lines run along the left and
    /// top edges of the drawn domain (the design and non-design shapes): a spacing that divides
    /// the domain then fills it exactly.
    QPointF gridOrigin() const { return origin; }
    void setGridOrigin(const QPointF& p) {
        origin = p;
        originGiven = true;
    }
    /// The grid column and row of the node nearest to p.
    int columnOf(double x) const;
    int rowOf(double y) const;
    /// The plate of the grid cell containing `p` (last row and column included), or null.
    PlateItem* plateAt(const QPointF& p) const;
    /// The corner node of the plate under `p` nearest to `p`, or null when no plate lies there.
    /// With `displaced` the plates and nodes are taken at their deformed positions.
    MeshNode* nearestNode(const QPointF& p, bool displaced = false) const;
    /// Where a node is drawn: its deformed position while the deformed shape is shown.
    QPointF shownPosition(const MeshNode* node) const;

    const QList<MeshNode*>& nodes() const { return nodeList; }
    const QList<PlateItem*>& plates() const { return plateList; }
    double pixelNodeDistance() const { return nodeDistance; }

    int editMode() const { return mode; }
    void setEditMode(int m) { mode = m; }
    int currentRegionKind() const { return regionKind; }
    void setCurrentRegionKind(int kind) { regionKind = kind; }

    /// Selected plates (the rubber band's) and selected loads and constraints.
    NodePlateSelectionItem* selectionItem() const { return plateSelection; }
    RubberBand* rubberBand() const { return band; }
    const QList<QGraphicsItem*>& selection() const { return selectedItems; }
    void addToSelection(QGraphicsItem* item);
    /// Makes the mesh the scene event filter of one of its load or constraint children, once.
    /// The items call this whenever they enter the scene or the mesh, because a scene forgets
    /// an item's filters when the item leaves it (undo, redo).
    static void watchChild(QGraphicsItem* item);
    /// Called by a load or constraint child about to leave the mesh (undo, deletion): it leaves
    /// the selection too, which must never hold items the mesh no longer has.
    static void releaseChild(QGraphicsItem* item);
    void clearSelection();
    /// The Delete key: removes the selected loads and constraints and switches the selected
    /// plates off, as one undo step.
    void deleteSelection();
    /// Clipboard operations (rules in MeshClipboard): copy the selection, cut it (copy, then
    /// delete it and empty the plate selection), paste the clipboard onto this mesh. Copy and
    /// cut return whether the selection held anything to copy.
    bool copySelection();
    bool cutSelection();
    void paste();
    /// Makes a new load, distributed load or constraint a child of the mesh attached to `node`
    /// (point loads and constraints), watched by the mesh, and pushes it as a step that merges
    /// with the one before.
    void addNodeItem(QGraphicsItem* item, MeshNode* node);

    /// Numbering maps of the last model written: node id <-> node number, plate id <-> element
    /// number. Filled by the model export.
    QMap<int, int>& nodeNumberOf() { return nodeNumbers; }
    QMap<int, int>& nodeIdOf() { return nodeIds; }
    QMap<int, int>& elementNumberOf() { return elementNumbers; }
    QMap<int, int>& plateIdOf() { return plateIds; }
    /// Plate thickness in metres, written for the engine.
    double thickness() const { return plateThickness; }
    void setThickness(double t) { plateThickness = t; }

    bool isModelChanged() const { return modelChanged; }
    /// Every edit of the model sets this; an edit also ends the kept design domain.
    void setModelChanged(bool changed);

    /// The design domain: the plate states before the first optimization since the user's last
    /// edit. Every new optimization starts from it and Revert returns to it.
    bool hasDesignDomain() const { return !domain.isEmpty(); }
    /// Keeps the current plate states as the design domain.
    void keepDesignDomain();
    /// Gives every plate its state in the design domain back (no removal marks).
    void restoreDesignDomain();
    /// Whether some plate at one of its corners is part of the structure.
    static bool isOnStructure(const MeshNode* node);
    /// Whether the plate is part of the structure and an element of the model: switched on,
    /// with a node at each corner (the plates beyond the scene's last row and column lack some).
    static bool isElement(const PlateItem* plate);
    bool areDisplacementsLoaded() const { return displacementsLoaded; }
    void setDisplacementsLoaded(bool loaded) { displacementsLoaded = loaded; }
    bool areStressesShown() const { return stressesShown; }
    void setStressesShown(bool shown) { stressesShown = shown; }
    bool areDisplacementsShown() const { return displacementsShown; }
    void setDisplacementsShown(bool shown) { displacementsShown = shown; }

signals:
    void movieStopped();
    // The element number under the pointer; 0 when the pointer is on no element.
    void updatePlateId(int id);
    // The iteration whose design is shown, as one line (empty: none).
    void iterationShown(const QString& text);
    void stressLoaded(bool enabled);
    void displacementLoaded(bool enabled);
    // The results shown were computed for the model as it was before a change (true), or
    // belong to the model again (false), an undo having brought it back.
    void resultsOutOfDate(bool outOfDate);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    bool sceneEventFilter(QGraphicsItem* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int sceneMode() const;
    static QRegion effectiveRegion(QGraphicsItem* shape);
    void applyRegion(const QRegion& region, int kind, const struct MaterialRecord& material);
    void attachLoadCopy(LoadItem* load);
    DistributedLoadItem* attachDistributedLoadCopy(DistributedLoadItem* load);
    void attachFreedomCopy(FreedomItem* constraint);
    void dropLoad(LoadItem* load);
    void dropDistributedLoad(DistributedLoadItem* load);
    void dropConstraint(FreedomItem* constraint);
    bool constrainRectangle(const QRectF& rect);
    QStringList carryOver(const EvolveMesh* previous);
    void selectInRectangle(const QRectF& rect);

    QList<MeshNode*> nodeList;
    double nodeDistance;
    int columns = 0;
    int rows = 0;
    QPointF origin;
    bool originGiven = false;
    int mode = None;
    int regionKind = 0;
    NodePlateSelectionItem* plateSelection = nullptr;
    QList<QGraphicsItem*> selectedItems;
    QPointF pressPoint;
    RubberBand* band = nullptr;
    QList<PlateItem*> plateList;
    double plateThickness = 1.0;
    QMap<int, int> nodeNumbers;
    QMap<int, int> nodeIds;
    QMap<int, int> elementNumbers;
    QMap<int, int> plateIds;
    bool displacementsLoaded = false;
    bool stressesShown = false;
    bool displacementsShown = false;
    bool modelChanged = false;
    /// A left-button drag handled by the mesh is under way (edit gestures, rubber band), and
    /// whether the pointer has moved since the press.
    bool dragging = false;
    bool dragMoved = false;
    /// Where a dragged load or constraint was picked up, to put it back if dropped off the mesh.
    QPointF pickedUpAt;
    struct PlateState {
        bool on;
        int mode;
        MaterialRecord material;
    };
    /// The design domain by plate-list position; empty when none is kept.
    QList<PlateState> domain;
};
