// Cut, Copy and Paste of drawn shapes through the Edit menu, as in a drawing program: the
// pasted shape lands next to the original with its kind, region kind and material, is one undo
// step and becomes the selection; over a mesh it switches the plates it covers on. The
// clipboard holds whatever was copied last, shapes or a mesh selection.
#include "app/mainwindow.h"
#include "drawing/baseitem.h"
#include "drawing/evolveellipse.h"
#include "drawing/evolvepolygon.h"
#include "drawing/evolverectangle.h"
#include "drawing/evolvescene.h"
#include "drawing/shapeclipboard.h"
#include "engine_link/materials.h"
#include "loads/nodeplateselectionitem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshclipboard.h"
#include "project/undostack.h"
#include "support/sceneevents.h"

#include <QAction>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

// Each test function gets a fresh main window from init() and loses it in cleanup(), so window and
// scene are valid only between those two calls.
class TestShapeClipboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cutOrCopyThenPaste_data();
    void cutOrCopyThenPaste();
    void pasteOverAMeshSwitchesItsPlates();
    void theLastCopyIsPasted();

private:
    // A shape of the given kind filling box, added as a project file adds it (z 0).
    QGraphicsItem* addShape(int type, const QRectF& box, int mode, const MaterialRecord& material);
    QList<QGraphicsItem*> shapes() const;
    void trigger(const char* action) { window->action(action)->trigger(); }

    Strukta* window = nullptr;
    EvolveScene* scene = nullptr;
    // Both directories live as long as the test object, so the XDG paths set in initTestCase()
    // stay valid for every test function.
    QTemporaryDir dataHome;
    QTemporaryDir configHome;
};

// Settings and data go to the temporary directories, set before any window is built, so the user's
// own files are neither read nor written.
void TestShapeClipboard::initTestCase() {
    QVERIFY(dataHome.isValid() && configHome.isValid());
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication::setApplicationName("Strukta");
    QApplication::setOrganizationName("Northfold");
}

// Undo history, design materials and both clipboards are reset, so a copy made by an earlier test
// can never feed this test's Paste.
void TestShapeClipboard::init() {
    applicationUndoStack()->clear();
    Materials::resetDesign();
    MeshClipboard::instance().clear();
    ShapeClipboard::instance().clear();
    window = new Strukta;
    scene = window->scene();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The 800 x 500 scene is the bound that paste placement is checked against, e.g. a box at x
    // 650 that is 120 wide cannot move right (650 + 240 = 890 > 800).
    scene->setSceneSize(QRectF(0, 0, 800, 500));
}

// Clearing the stack here as well as in init() leaves no undo commands behind when the window is
// deleted.
void TestShapeClipboard::cleanup() {
    applicationUndoStack()->clear();
    delete window;
    window = nullptr;
}

QGraphicsItem* TestShapeClipboard::addShape(int type, const QRectF& box, int mode,
                                            const MaterialRecord& material) {
    QAbstractGraphicsShapeItem* item = nullptr;
    BaseItem* base = nullptr;
    // The triangle stands on the box's bottom edge with its apex at the top middle, so its
    // bounding rectangle is the box itself.
    if (type == EvolvePolygon::Type) {
        QPainterPath triangle;
        triangle.moveTo(box.bottomLeft());
        triangle.lineTo(box.bottomRight());
        triangle.lineTo(box.center().x(), box.top());
        triangle.closeSubpath();
        auto* polygon = new EvolvePolygon();
        polygon->setPath(triangle);
        item = polygon;
        base = polygon;
    } else if (type == EvolveEllipse::Type) {
        auto* ellipse = new EvolveEllipse(box);
        item = ellipse;
        base = ellipse;
    } else {
        auto* rectangle = new EvolveRectangle(box);
        item = rectangle;
        base = rectangle;
    }
    // Mode and material are set before the item enters the scene, as a loaded project has them.
    base->setEvolveMode(mode);
    base->setMaterial(material);
    scene->addItem(item);
    return item;
}

// Ascending stacking order puts items of equal z in insertion order, so a later paste comes out as
// last().
QList<QGraphicsItem*> TestShapeClipboard::shapes() const {
    QList<QGraphicsItem*> found;
    for (QGraphicsItem* item : scene->items(Qt::AscendingOrder)) {
        if (ItemType::isShape(item))
            found.append(item);
    }
    return found;
}

// shift is where a copy goes relative to its original: one box width to the right when it fits,
// else one height below, else in place. Right edge: 770 + 120 > 800, but 180 + 80 <= 500, so (0,
// 80). Last row: 750 + 450 > 800 and 400 + 300 > 500, so (0, 0).
void TestShapeClipboard::cutOrCopyThenPaste_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QPointF>("shift");
    QTest::newRow("rectangle cut")
        << int(EvolveRectangle::Type) << true << QRectF(100, 100, 120, 80) << QPointF(120, 0);
    QTest::newRow("ellipse copied")
        << int(EvolveEllipse::Type) << false << QRectF(100, 100, 150, 90) << QPointF(150, 0);
    QTest::newRow("polygon cut") << int(EvolvePolygon::Type) << true << QRectF(300, 50, 100, 100)
                                 << QPointF(100, 0);
    QTest::newRow("at the right edge: below")
        << int(EvolveRectangle::Type) << false << QRectF(650, 100, 120, 80) << QPointF(0, 80);
    QTest::newRow("fits nowhere else: in place")
        << int(EvolveRectangle::Type) << true << QRectF(300, 100, 450, 300) << QPointF(0, 0);
}

void TestShapeClipboard::cutOrCopyThenPaste() {
    QFETCH(int, type);
    QFETCH(bool, cut);
    QFETCH(QRectF, box);
    QFETCH(QPointF, shift);
    // A non-default material, so the test can see that the paste carries it over.
    const MaterialRecord material{7e10, 0.33, 2700};
    QGraphicsItem* original = addShape(type, box, NonDesign, material);
    // The original's outline in scene coordinates, taken before any cut, is the reference for
    // every pasted position.
    const QPainterPath outline = original->mapToScene(original->shape());
    QUndoStack* stack = applicationUndoStack();

    // Nothing selected: Cut and Copy take nothing, Paste makes nothing.
    trigger("actionCut");
    trigger("action_Copy");
    trigger("actionPaste");
    QCOMPARE(stack->count(), 0);
    QCOMPARE(shapes().size(), 1);

    // Five units above the bottom edge at the box centre lies inside the rectangle, the ellipse
    // and the triangle alike.
    SceneEvents::click(scene, QPointF(box.center().x(), box.bottom() - 5));
    QCOMPARE(scene->selectedShapes(), QList<QGraphicsItem*>{original});
    trigger(cut ? "actionCut" : "action_Copy");
    if (cut) {
        QVERIFY(!original->scene());
        QCOMPARE(stack->undoText(), QString("'Cut Shapes'"));
    } else {
        QCOMPARE(original->scene(), scene);
    }
    // A cut pushes one undo step and a copy none, so the paste is counted from here.
    const int steps = stack->count();

    // A cut shape comes back in place, a copied one next to the original.
    const QPointF first = cut ? QPointF(0, 0) : shift;
    trigger("actionPaste");
    QCOMPARE(stack->count(), steps + 1);
    QCOMPARE(stack->undoText(), QString("'Pasted'"));
    QList<QGraphicsItem*> now = shapes();
    now.removeOne(original);
    QCOMPARE(now.size(), 1);
    QGraphicsItem* pasted = now.first();
    QCOMPARE(pasted->type(), type);
    QCOMPARE(pasted->mapToScene(pasted->shape()).boundingRect(),
             outline.translated(first).boundingRect());
    if (type == EvolvePolygon::Type) {
        QCOMPARE(static_cast<EvolvePolygon*>(pasted)->path(),
                 static_cast<EvolvePolygon*>(original)->path().translated(first));
    }
    QCOMPARE(shapeBase(pasted)->evolveMode(), int(NonDesign));
    QCOMPARE(shapeBase(pasted)->material(), material);
    QCOMPARE(scene->selectedShapes(), QList<QGraphicsItem*>{pasted});

    // A second paste lands next to the first; undo takes the pastes back, then the cut.
    trigger("actionPaste");
    // After a cut there are the two pastes, and after a copy also the original.
    QCOMPARE(shapes().size(), cut ? 2 : 3);
    QGraphicsItem* second = shapes().last();
    QCOMPARE(second->mapToScene(second->shape()).boundingRect(),
             outline.translated(first + shift).boundingRect());
    // Each paste is its own step. A cut needs a third undo to bring the original back.
    stack->undo();
    stack->undo();
    QCOMPARE(shapes().size(), cut ? 0 : 1);
    if (cut) {
        stack->undo();
        QCOMPARE(original->scene(), scene);
    }
}

void TestShapeClipboard::pasteOverAMeshSwitchesItsPlates() {
    // At spacing 50 a 70 x 100 rectangle is shifted by two spacings, so it covers plates the
    // same way the original does.
    scene->setPixelNodeDistance(50);
    QGraphicsItem* original =
        addShape(EvolveRectangle::Type, QRectF(100, 100, 70, 100), Design, MaterialRecord{});
    SceneEvents::click(scene, QPointF(130, 150));
    trigger("action_Copy");
    // The mesh is built after the copy, so the clipboard holds the shape and not a mesh selection.
    scene->createMesh();
    EvolveMesh* mesh = scene->meshItem();
    QVERIFY(mesh);
    // Each switched-on plate whose left edge is in [left, left + 100) is keyed as left * 1000 +
    // top. Keys stay distinct because top is below 1000 in a 500-high scene.
    auto onPlates = [mesh](double left) {
        QList<int> on;
        for (PlateItem* plate : mesh->plates()) {
            const QRectF r = plate->polygon().boundingRect();
            if (plate->isOn() && r.left() >= left && r.left() < left + 100)
                on.append(qRound(r.left()) * 1000 + qRound(r.top()));
        }
        return on;
    };
    // Plates under the original, which spans x 100 to 170.
    const QList<int> before = onPlates(100);
    QVERIFY(!before.isEmpty());
    QVERIFY(onPlates(200).isEmpty());

    const int steps = applicationUndoStack()->count();
    trigger("actionPaste");
    QCOMPARE(applicationUndoStack()->count(), steps + 1);
    QList<int> shifted;
    // A 100-unit shift to the right adds 100 * 1000 to every key, so the pasted shape must switch
    // on exactly the shifted set.
    for (int key : before)
        shifted.append(key + 100 * 1000);
    QCOMPARE(onPlates(200), shifted);
    QCOMPARE(shapes().size(), 2);
    QVERIFY(scene->selectedShapes().isEmpty()); // hidden under the mesh

    // One undo takes the whole paste back: the plates switch off and the pasted shape goes.
    applicationUndoStack()->undo();
    QVERIFY(onPlates(200).isEmpty());
    QCOMPARE(shapes(), QList<QGraphicsItem*>{original});
}

void TestShapeClipboard::theLastCopyIsPasted() {
    scene->setPixelNodeDistance(50);
    addShape(EvolveRectangle::Type, QRectF(100, 100, 100, 100), Design, MaterialRecord{});
    SceneEvents::click(scene, QPointF(150, 150));
    trigger("action_Copy");
    scene->createMesh();
    EvolveMesh* mesh = scene->meshItem();
    QVERIFY(mesh);

    // Shapes copied, then a plate of the mesh: Paste pastes the plate only.
    scene->clearShapeSelection();
    SceneEvents::click(scene, QPointF(120, 120));
    QVERIFY(!mesh->selectionItem()->plates().isEmpty());
    trigger("action_Copy");
    QVERIFY(!MeshClipboard::instance().isEmpty());
    // Copying plates empties the shape clipboard, so only the latest copy of either kind remains.
    QVERIFY(ShapeClipboard::instance().isEmpty());
    trigger("actionPaste");
    // The shape count is unchanged because Paste went to the mesh, yet it is still one 'Pasted'
    // step.
    QCOMPARE(shapes().size(), 1);
    QCOMPARE(applicationUndoStack()->undoText(), QString("'Pasted'"));

    // Without the mesh, the shape copied after the plate: Paste makes a shape.
    scene->deleteMesh();
    QVERIFY(!scene->meshItem());
    SceneEvents::click(scene, QPointF(150, 150));
    QCOMPARE(scene->selectedShapes().size(), 1);
    trigger("action_Copy");
    // Copying a shape in turn empties the mesh clipboard.
    QVERIFY(MeshClipboard::instance().isEmpty());
    trigger("actionPaste");
    QCOMPARE(shapes().size(), 2);
}

QTEST_MAIN(TestShapeClipboard)
#include "tst_shapeclipboard.moc"
