// Plate, load and constraint items on their own: plate colours by state, result colour and
// removed mark, deformed outline, state copies; arrow geometry and the load sign rules;
// constraint markers.

#include "engine_link/materials.h"
#include "loads/distributedloaditem.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/nodeplateselectionitem.h"
#include "loads/plateitem.h"
#include "mesh/meshnode.h"

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

namespace {
// Checks the model's drawn items one at a time, with no window or project around them. Plate tests
// set a state through switchOn, switchOff, setResultColour and setShownRemoved, then read back the
// brush, pen, z value and materials. PlateFixture supplies a plate wired to four real MeshNode
// corners for the outline and clone checks. Load and constraint tests compare arrow paths, mesh
// copies with their flipped y force, and rendered marker icons pixel by pixel. The double-click
// tests drive the modal edit dialogs through doubleClick, which must queue its answer before it
// sends the event.
const QColor outline(QStringLiteral("#004080"));
// Brush colour of a switched-on plate in mode 1 when neither a result colour nor the removed mark
// overrides it.
const QColor nonDesign(255, 160, 0);

// A plate over the square (0, 0)-(50, 50) with its four corner nodes.
struct PlateFixture {
    // A fixed array inside the fixture, so the corner and anchor pointers handed to the plate stay
    // valid for as long as the fixture lives.
    MeshNode nodes[4];
    // Id 7, which the clone test expects to find again on the copy.
    PlateItem plate{7};
    PlateFixture() {
        const QPointF corners[4] = {{0, 0}, {50, 0}, {50, 50}, {0, 50}};
        // Node k gets id k+1 and the position (0,0), (50,0), (50,50) or (0,50), in that order. The
        // deformed outline test expects its polygon back in this corner order.
        for (int k = 0; k < 4; ++k) {
            nodes[k].x = corners[k].x();
            nodes[k].y = corners[k].y();
            nodes[k].id = k + 1;
            plate.addCorner(&nodes[k]);
        }
        // The undeformed polygon is set apart from the corners. QRectF gives the same four points
        // plus a closing one, so showDeformed(false) can be compared against this rectangle.
        plate.setPolygon(QPolygonF(QRectF(0, 0, 50, 50)));
        // Both sides of the anchor link are set: the plate names node 0, and node 0 names the
        // plate.
        plate.setAnchorNode(&nodes[0]);
        nodes[0].anchorPlate = &plate;
    }
};
} // namespace

namespace {
// Double-clicks the item in its scene; `answer` runs on the modal dialog the item opens.
void doubleClick(QGraphicsScene& scene, const QPointF& at,
                 const std::function<void(QDialog*)>& answer) {
    // A zero timer fires only once an event loop runs, and here that is the nested loop of the
    // modal dialog opened during sendEvent. Answering inline would block, because sendEvent
    // returns only after the dialog closes.
    QTimer::singleShot(0, [answer] {
        // activeModalWidget is the dialog the item just opened. If the click missed the item,
        // there is no dialog and the check fails.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        answer(dialog);
    });
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseDoubleClick);
    event.setScenePos(at);
    // Both button and buttons are set, so item code that checks either one sees a left click.
    event.setButton(Qt::LeftButton);
    event.setButtons(Qt::LeftButton);
    // Sent through the scene, so the scene's hit test finds the item under `at` instead of the
    // item being called directly.
    QApplication::sendEvent(&scene, &event);
}
} // namespace

class TestPlateItem : public QObject {
    Q_OBJECT

private slots:
    void colourByState_data();
    void colourByState();
    void subtractionModeChangesNothing();
    void gridPaintsWithoutSeams_data();
    void gridPaintsWithoutSeams();
    void resultColourKeptOrForgotten();
    void storedMaterialResetsWhileMaterialFollowsMode();
    void deformedOutlineMovesLoadsAndConstraints();
    void copyStateAndClone();
    void markSelectionSwitchesPlatesOn();
    void arrowPointsAlongForce_data();
    void arrowPointsAlongForce();
    void copiesForTheMeshFlipY();
    void constraintMarkerShowsEachFixedDirection();
    void doubleClickEditsLoad_data();
    void doubleClickEditsLoad();
    void doubleClickCancelKeepsConstraint();
};

// Each row gives a plate state and the brush, pen and z value it must show. Off plates are white
// on white at z 1, whatever the result colour. On plates get the outline pen and z 2, with dark
// green in mode 0 and nonDesign in mode 1. A result colour replaces either, and the removed mark
// turns the brush white over all of them.
void TestPlateItem::colourByState_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("useResult");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QColor>("brush");
    QTest::addColumn<QColor>("pen");
    QTest::addColumn<double>("z");
    const QColor result(Qt::red);
    QTest::newRow("off") << false << 0 << false << false << QColor(Qt::white) << QColor(Qt::white)
                         << 1.0;
    QTest::newRow("off with result colour")
        << false << 0 << true << false << QColor(Qt::white) << QColor(Qt::white) << 1.0;
    QTest::newRow("design") << true << 0 << false << false << QColor(Qt::darkGreen) << outline
                            << 2.0;
    QTest::newRow("non-design") << true << 1 << false << false << nonDesign << outline << 2.0;
    QTest::newRow("result colour") << true << 1 << true << false << result << outline << 2.0;
    QTest::newRow("removed beats result colour")
        << true << 0 << true << true << QColor(Qt::white) << outline << 2.0;
    QTest::newRow("removed") << true << 1 << false << true << QColor(Qt::white) << outline << 2.0;
}

void TestPlateItem::colourByState() {
    QFETCH(bool, on);
    QFETCH(int, mode);
    QFETCH(bool, useResult);
    QFETCH(bool, removed);
    QFETCH(QColor, brush);
    QFETCH(QColor, pen);
    QFETCH(double, z);
    PlateItem plate(1);
    // The result colour is set before switching on, so the rows also check that switchOn keeps a
    // result colour already requested.
    plate.setResultColour(useResult, QColor(Qt::red));
    if (on)
        plate.switchOn(mode);
    // Applied last, so the removed mark must win over whatever colour the earlier calls chose.
    plate.setShownRemoved(removed);
    QCOMPARE(plate.brush().color(), brush);
    QCOMPARE(plate.pen().color(), pen);
    QCOMPARE(plate.zValue(), z);
    // Clearing the mark brings the result or mode colour back.
    if (on && removed) {
        plate.setShownRemoved(false);
        QCOMPARE(plate.brush().color(),
                 useResult ? QColor(Qt::red) : (mode == 0 ? QColor(Qt::darkGreen) : nonDesign));
    }
}

// Scales scene units to image pixels. 1.0 gives 50 pixels a plate and 0.16 gives 8. At 0.37 the
// plate edges fall at 18.5 and 37 pixels, and 2.5 gives 125 pixels a plate.
void TestPlateItem::gridPaintsWithoutSeams_data() {
    QTest::addColumn<double>("scale");
    QTest::newRow("whole pixels") << 1.0;
    QTest::newRow("eight pixels a plate") << 0.16;
    QTest::newRow("fractional edges") << 0.37;
    QTest::newRow("zoomed in") << 2.5;
}

// A 4 x 3 grid of plates with the middle one of the second row out of the structure, painted
// antialiased as the canvas paints: the plates in the structure show their fill inside and
// their outline at their left edge, the one out of it shows white, and between neighbours
// there is no seam or blend, only the three colours.
void TestPlateItem::gridPaintsWithoutSeams() {
    QFETCH(double, scale);
    QGraphicsScene scene(0, 0, 200, 150);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Ids run from 1 to 12, row by row. addItem hands each plate to the scene, which
            // deletes it along with itself.
            auto* plate = new PlateItem(row * 4 + column + 1);
            plate->setPolygon(QPolygonF(QRectF(column * 50, row * 50, 50, 50)));
            // Only row 1, column 1 (scene square (50,50)-(100,100)) stays off, and so white.
            if (row != 1 || column != 1)
                plate->switchOn(0);
            scene.addItem(plate);
        }
    }
    // qCeil keeps a partial last column or row; for example, 150 * 0.37 = 55.5 becomes 56 rows.
    QImage image(qCeil(200 * scale), qCeil(150 * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Renders the whole scene rectangle onto the image rectangle, so one scene unit becomes
    // `scale` pixels.
    scene.render(&painter, QRectF(0, 0, 200 * scale, 150 * scale), scene.sceneRect());
    painter.end();

    const QColor fill(Qt::darkGreen);
    // Pixels are compared as exact QRgb values, so an antialiased edge pixel that blends two
    // colours fails the check.
    const QSet<QRgb> allowed{QColor(Qt::white).rgb(), fill.rgb(), outline.rgb()};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QVERIFY2(
                allowed.contains(image.pixel(x, y)),
                qPrintable(QString("(%1, %2): %3").arg(x).arg(y).arg(image.pixel(x, y), 0, 16)));
    // Maps a scene point to its pixel by truncation. At 0.16, (25,25) lands on pixel (4,4), inside
    // plate 1.
    const auto at = [&](double sceneX, double sceneY) {
        return image.pixelColor(int(sceneX * scale), int(sceneY * scale));
    };
    QCOMPARE(at(25, 25), fill);
    // (75,75) is the centre of the plate that is off.
    QCOMPARE(at(75, 75), QColor(Qt::white));
    // Pixel column 0 is the left edge of the first plate, where the outline must show.
    QCOMPARE(image.pixelColor(0, int(25 * scale)), outline);
    // Along the first row no pixel between the plates' outlines is white.
    const int y = int(25 * scale);
    // Stops one pixel short of the right edge. Every pixel in between lies on a plate of row 0,
    // and all of those are on, so a white pixel would be a gap between neighbours.
    for (int x = 0; x < int(200 * scale) - 1; ++x)
        QVERIFY2(image.pixelColor(x, y) != QColor(Qt::white), qPrintable(QString::number(x)));
}

// Mode 2 is ignored either way: a plate that is on keeps mode 1 and its brush, and a plate that is
// off stays off and white.
void TestPlateItem::subtractionModeChangesNothing() {
    PlateItem plate(1);
    plate.switchOn(1);
    plate.switchOn(2);
    QVERIFY(plate.isOn());
    QCOMPARE(plate.evolveMode(), 1);
    QCOMPARE(plate.brush().color(), nonDesign);
    PlateItem off(2);
    off.switchOn(2);
    QVERIFY(!off.isOn());
    QCOMPARE(off.brush().color(), QColor(Qt::white));
}

// setResultColour(false, ...) stops showing the result colour but keeps it stored. A later call
// with an invalid QColor brings the stored blue back.
void TestPlateItem::resultColourKeptOrForgotten() {
    PlateItem plate(1);
    plate.switchOn(0);
    plate.setResultColour(true, QColor(Qt::blue));
    plate.setResultColour(false, QColor());
    QCOMPARE(plate.brush().color(), QColor(Qt::darkGreen));
    plate.setResultColour(true, QColor()); // an invalid colour uses the stored one
    QCOMPARE(plate.brush().color(), QColor(Qt::blue));
    // switchOff(true) keeps the result colour through switching off and on again.
    plate.switchOff(true);
    plate.switchOn(0);
    QCOMPARE(plate.brush().color(), QColor(Qt::blue));
    // switchOff(false) forgets it, and usesResultColour reports false afterwards.
    plate.switchOff(false);
    plate.switchOn(0);
    QCOMPARE(plate.brush().color(), QColor(Qt::darkGreen));
    QVERIFY(!plate.usesResultColour());
}

// Materials holds the global design and non-design materials. The originals are saved here and set
// back at the end, so later tests see them as they were.
void TestPlateItem::storedMaterialResetsWhileMaterialFollowsMode() {
    const Material design = Materials::design();
    const Material nonDesignMaterial = Materials::nonDesign();
    Materials::setDesign({1e9, 0.25, 1000});
    Materials::setNonDesign({3e9, 0.2, 2000});
    PlateItem plate(1);
    plate.switchOn(1);
    // The stored material does not change material(), which follows mode 1 to the non-design
    // values.
    plate.setStoredMaterial({5e10, 0.1, 100});
    QCOMPARE(plate.material(), (Material{3e9, 0.2, 2000}));
    // switchOff(false) also resets the stored material to a default MaterialRecord. Switching on
    // in mode 0 then gives the design values.
    plate.switchOff(false);
    plate.switchOn(0);
    QCOMPARE(plate.storedMaterial(), MaterialRecord());
    QCOMPARE(plate.material(), (Material{1e9, 0.25, 1000}));
    Materials::setDesign(design);
    Materials::setNonDesign(nonDesignMaterial);
}

// Node 0 carries a load and a constraint. Showing the deformed outline must move both to node 0's
// deformed position (3,4). Node 2 moves to x 55 but keeps its own y of 50.
void TestPlateItem::deformedOutlineMovesLoadsAndConstraints() {
    PlateFixture f;
    LoadItem load(1);
    load.setAnchorPoint(0, 0);
    FreedomItem constraint(1);
    f.nodes[0].loads.append(&load);
    f.nodes[0].constraints.append(&constraint);
    f.nodes[0].deformedX = 3;
    f.nodes[0].deformedY = 4;
    f.nodes[2].deformedX = 55;   // deformedY stays -1: the y of the node is used
    f.plate.showDeformed(false); // already undeformed: nothing to do
    QCOMPARE(f.plate.polygon(), QPolygonF(QRectF(0, 0, 50, 50)));

    f.plate.showDeformed(true);
    // The outline is rebuilt from the corner nodes in corner order and closed by repeating the
    // first point.
    const QPolygonF expected({{3, 4}, {50, 0}, {55, 50}, {0, 50}, {3, 4}});
    QCOMPARE(f.plate.polygon(), expected);
    QCOMPARE(load.anchorPoint(), QPointF(3, 4));
    QCOMPARE(constraint.pos(), QPointF(3, 4));
    // Shows that showDeformed(true) does nothing while the plate is already deformed: the changed
    // node is not read again.
    f.nodes[0].deformedX = 9; // a second call changes nothing
    f.plate.showDeformed(true);
    QCOMPARE(f.plate.polygon(), expected);

    // Switching back restores the rectangle and puts the load anchor back at node 0's undeformed
    // (0,0).
    f.plate.showDeformed(false);
    QCOMPARE(f.plate.polygon(), QPolygonF(QRectF(0, 0, 50, 50)));
    QCOMPARE(load.anchorPoint(), QPointF(0, 0));
    // The load and constraint live on the stack. The node lists are emptied before those objects
    // are destroyed, so the lists hold no pointers past their lifetime.
    f.nodes[0].loads.clear();
    f.nodes[0].constraints.clear();
}

// clone copies the id, on state, mode, polygon, corners, anchor node and stored material. It does
// not copy the use of a result colour, and it returns an item with no parent, owned here by
// unique_ptr.
void TestPlateItem::copyStateAndClone() {
    PlateFixture f;
    f.plate.switchOn(1);
    f.plate.setStoredMaterial({1, 2, 3});
    f.plate.setResultColour(true, QColor(Qt::red));
    std::unique_ptr<PlateItem> copy(f.plate.clone());
    QCOMPARE(copy->id(), 7);
    QVERIFY(copy->isOn());
    QCOMPARE(copy->evolveMode(), 1);
    QCOMPARE(copy->polygon(), f.plate.polygon());
    QCOMPARE(copy->corners(), f.plate.corners());
    QCOMPARE(copy->anchorNode(), &f.nodes[0]);
    QCOMPARE(copy->storedMaterial(), (MaterialRecord{1, 2, 3}));
    QVERIFY(!copy->usesResultColour());
    QVERIFY(!copy->parentItem());

    // copyStateFrom keeps the target's own id 8 and takes the on state, mode and brush as they
    // are. The stored material it records is built from the source's material(), which follows the
    // mode.
    PlateItem target(8);
    target.copyStateFrom(&f.plate);
    QVERIFY(target.isOn());
    QCOMPARE(target.evolveMode(), 1);
    QCOMPARE(target.brush().color(), QColor(Qt::red)); // the brush is taken as it is
    QCOMPARE(target.id(), 8);
    const Material m = f.plate.material();
    QCOMPARE(target.storedMaterial(),
             (MaterialRecord{m.youngsModulus, m.poissonsRatio, m.density}));
}

void TestPlateItem::markSelectionSwitchesPlatesOn() {
    // Two neighbouring plates, one on in mode 1 and one off, selected together.
    PlateItem on(1), off(2);
    on.setPolygon(QPolygonF(QRectF(0, 0, 50, 50)));
    off.setPolygon(QPolygonF(QRectF(50, 0, 50, 50)));
    on.switchOn(1);
    NodePlateSelectionItem selection;
    selection.addPlate(&on);
    selection.addPlate(&off);
    // The selection stays at the origin, and its bounding rect is the union of the two polygons,
    // (0,0)-(100,50).
    QCOMPARE(selection.pos(), QPointF(0, 0));
    QCOMPARE(selection.boundingRect(), QRectF(0, 0, 100, 50));
    // markPlates(0) switches every selected plate on in mode 0, whatever its state was before.
    selection.markPlates(0);
    QVERIFY(on.isOn() && off.isOn());
    QCOMPARE(on.evolveMode(), 0);
    QCOMPARE(off.evolveMode(), 0);
    // clear empties the plate list and collapses the bounding rect.
    selection.clear();
    QVERIFY(selection.plates().isEmpty());
    QVERIFY(selection.boundingRect().isEmpty());
}

// Each row gives a force and where the tip of a size-32 arrow must be, with its tail at (32,32).
// Only the direction counts: (10,0) and (-3,0) both reach the full size, at (64,32) and (0,32).
void TestPlateItem::arrowPointsAlongForce_data() {
    QTest::addColumn<double>("fx");
    QTest::addColumn<double>("fy");
    QTest::addColumn<QPointF>("tip");
    // The tail is at (32, 32); the tip lies `size` away in direction (fx, -fy) on screen.
    QTest::newRow("right") << 10.0 << 0.0 << QPointF(64, 32);
    QTest::newRow("stored y positive points up") << 0.0 << 10.0 << QPointF(32, 0);
    QTest::newRow("stored y negative points down") << 0.0 << -10.0 << QPointF(32, 64);
    QTest::newRow("left") << -3.0 << 0.0 << QPointF(0, 32);
}

void TestPlateItem::arrowPointsAlongForce() {
    QFETCH(double, fx);
    QFETCH(double, fy);
    QFETCH(QPointF, tip);
    const QPainterPath arrow = LoadItem::arrowPath(fx, fy, 32);
    // 90% of the way to the tip, which must lie inside the size-32 arrow.
    const QPointF inward = QPointF(32, 32) + (tip - QPointF(32, 32)) * 0.9;
    // 20% of the length behind the tail, against the force. It must lie outside, so the arrow
    // extends one way only.
    const QPointF outward = QPointF(32, 32) - (tip - QPointF(32, 32)) * 0.2;
    QVERIFY(arrow.contains(inward));
    QVERIFY(!arrow.contains(outward));
    // 5% from the tail, which shows the shaft starts at the tail itself.
    QVERIFY(arrow.contains(QPointF(32, 32) + (tip - QPointF(32, 32)) * 0.05));
    // The size scales the arrow.
    const QPainterPath half = LoadItem::arrowPath(fx, fy, 16);
    // At size 16 the tip is only 16 away, so the point 28.8 from the tail lies beyond it.
    QVERIFY(!half.contains(inward));
}

// copyForMesh builds the copy sent to the mesh. For a load it changes the sign of the y force back
// to the typed one, and carries over the x force, accelerations, position and the id it is given.
void TestPlateItem::copiesForTheMeshFlipY() {
    // A typed Force-Y of 10 (up): the drawn item holds -10, its mesh copy 10.
    LoadItem drawn(4);
    drawn.setForces(0, -10);
    drawn.setAccelerations(1, 2);
    drawn.setRadius(20);
    drawn.setPos(5, 6);
    std::unique_ptr<LoadItem> copy(drawn.copyForMesh(4));
    QCOMPARE(copy->yForce(), 10.0);
    QCOMPARE(copy->xForce(), 0.0);
    QCOMPARE(copy->xAccel(), 1.0);
    QCOMPARE(copy->yAccel(), 2.0);
    QCOMPARE(copy->radius(), 32.0); // never below 32
    QCOMPARE(copy->pos(), QPointF(5, 6));
    QCOMPARE(copy->id(), 4);

    DistributedLoadItem line(2);
    line.setForces(3, -7);
    line.setLine(QPolygonF({{0, 0}, {100, 0}}));
    line.setRadius(8);
    std::unique_ptr<DistributedLoadItem> lineCopy(line.copyForMesh(2));
    QCOMPARE(lineCopy->yForce(), 7.0);
    // The distributed copy also flips y (-7 to 7), turns radius 8 into 16 and copies the polyline
    // point for point.
    QCOMPARE(lineCopy->radius(), 16.0);
    QCOMPARE(lineCopy->line(), line.line());

    FreedomItem constraint(9);
    constraint.setFreedom(3);
    constraint.setPos(1, 2);
    std::unique_ptr<FreedomItem> constraintCopy(constraint.copyForMesh());
    QCOMPARE(constraintCopy->id(), 9);
    QCOMPARE(constraintCopy->freedom(), 3);
    QCOMPARE(constraintCopy->pos(), QPointF(1, 2));
    // The constraint copy keeps the id, freedom kind and position, and ItemIsMovable is its only
    // flag.
    QCOMPARE(constraintCopy->flags(), QGraphicsItem::ItemIsMovable);
}

void TestPlateItem::constraintMarkerShowsEachFixedDirection() {
    // Bit 1 draws the marker upright, bit 2 rotated by -90 degrees; kind 3 is the union.
    const QImage x = FreedomItem::icon(1).toImage();
    const QImage y = FreedomItem::icon(2).toImage();
    const QImage both = FreedomItem::icon(3).toImage();
    QCOMPARE(x.size(), QSize(18, 18));
    // A pixel counts as drawn when its alpha is above 0.
    int xPixels = 0, yPixels = 0, bothPixels = 0, overlap = 0;
    for (int r = 0; r < 18; ++r) {
        for (int c = 0; c < 18; ++c) {
            const bool inX = qAlpha(x.pixel(c, r)) > 0;
            const bool inY = qAlpha(y.pixel(c, r)) > 0;
            xPixels += inX;
            yPixels += inY;
            overlap += inX && inY;
            bothPixels += qAlpha(both.pixel(c, r)) > 0;
            // Every pixel drawn in either single-direction icon must also be drawn in kind 3.
            if (inX || inY)
                QVERIFY(qAlpha(both.pixel(c, r)) > 0);
        }
    }
    QVERIFY(xPixels > 0);
    QVERIFY(yPixels > 0);
    QVERIFY(overlap < xPixels); // the rotated copy is not the same drawing
    // Together with the subset check above, this inclusion-exclusion count means kind 3 draws
    // nothing outside the two single icons.
    QCOMPARE(bothPixels, xPixels + yPixels - overlap);
}

// Each row types an x and a y force into the dialog and then accepts or cancels; expected is the
// load's stored (xForce, yForce). A typed -4 is stored as 4. Accepting 0, 0 leaves the old (10,
// 0), and so does cancelling.
void TestPlateItem::doubleClickEditsLoad_data() {
    QTest::addColumn<double>("typedX");
    QTest::addColumn<double>("typedY");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QPointF>("expected");
    // The dialog takes the y force as typed; a drawn load holds it negated (screen y down).
    QTest::newRow("accepted") << 3.0 << -4.0 << true << QPointF(3, 4);
    QTest::newRow("accepted zero keeps the old values") << 0.0 << 0.0 << true << QPointF(10, 0);
    QTest::newRow("cancelled") << 3.0 << 4.0 << false << QPointF(10, 0);
}

void TestPlateItem::doubleClickEditsLoad() {
    QFETCH(double, typedX);
    QFETCH(double, typedY);
    QFETCH(bool, accept);
    QFETCH(QPointF, expected);
    QGraphicsScene scene;
    auto* load = new LoadItem(1);
    load->setForces(10, 0);
    // The click at (120,100) must hit the item for a dialog to open. It lies to the right of the
    // anchor, the side the x force of 10 points to.
    load->setAnchorPoint(100, 100);
    scene.addItem(load);
    doubleClick(scene, QPointF(120, 100), [&](QDialog* dialog) {
        // Box 0 holds the x force in N with the load's current value; box 1 holds the y force.
        const QList<QDoubleSpinBox*> boxes = dialog->findChildren<QDoubleSpinBox*>();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(0)->value(), 10.0);
        QCOMPARE(boxes.at(0)->suffix(), QStringLiteral(" N"));
        // The load is not movable while its dialog is open. The check after the click shows the
        // flag is back however the dialog ended.
        QVERIFY(!(load->flags() & QGraphicsItem::ItemIsMovable));
        boxes.at(0)->setValue(typedX);
        boxes.at(1)->setValue(typedY);
        accept ? dialog->accept() : dialog->reject();
    });
    QCOMPARE(QPointF(load->xForce(), load->yForce()), expected);
    QVERIFY(load->flags() & QGraphicsItem::ItemIsMovable);
}

// Starts from a constraint of freedom kind 2. Cancelling after checking radio button 0 must leave
// kind 2 and restore movability. Accepting with radio button 2 checked sets kind 3.
void TestPlateItem::doubleClickCancelKeepsConstraint() {
    QGraphicsScene scene;
    auto* constraint = new FreedomItem(1);
    constraint->setFreedom(2);
    constraint->setPos(50, 50);
    scene.addItem(constraint);
    doubleClick(scene, QPointF(52, 52), [](QDialog* dialog) {
        dialog->findChildren<QRadioButton*>().at(0)->setChecked(true);
        dialog->reject();
    });
    QCOMPARE(constraint->freedom(), 2);
    QVERIFY(constraint->flags() & QGraphicsItem::ItemIsMovable);
    doubleClick(scene, QPointF(52, 52), [](QDialog* dialog) {
        dialog->findChildren<QRadioButton*>().at(2)->setChecked(true);
        dialog->accept();
    });
    QCOMPARE(constraint->freedom(), 3);
}

QTEST_MAIN(TestPlateItem)
#include "tst_plateitem.moc"
