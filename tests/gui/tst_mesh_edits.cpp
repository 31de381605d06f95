// Edits that must never lose or invent anything: re-meshing keeps loads and constraints with
// their edited values, undo never leaves a removed shape in the selection, a double click places
// one item, a click selects no invisible plate, supports go only where the structure is.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QUndoStack>

#include "drawing/evolverectangle.h"
#include "drawing/evolvescene.h"
#include "drawing/itemtypes.h"
#include "engine_link/materials.h"
#include "engine_link/modelwriter.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/nodeplateselectionitem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/projectfile.h"
#include "project/undostack.h"
#include "support/enginefixture.h"
#include "support/sceneevents.h"

namespace {

template <typename T> QList<T*> childrenOfType(const EvolveMesh* mesh) {
    QList<T*> found;
    for (QGraphicsItem* item : mesh->childItems()) {
        if (auto* typed = qgraphicsitem_cast<T*>(item))
            found.append(typed);
    }
    return found;
}

template <typename T> int topLevelCount(const QGraphicsScene& scene) {
    int count = 0;
    for (QGraphicsItem* item : scene.items())
        count += !item->parentItem() && qgraphicsitem_cast<T*>(item);
    return count;
}

// A scene of 500 x 300 pixels at 0.01 m per pixel, a design rectangle over (100, 100) to
// (300, 200) and its mesh at spacing 50.
EvolveMesh* meshedRectangle(EvolveScene& scene) {
    scene.setSceneRect(0, 0, 500, 300);
    scene.setMmInPixel(0.01);
    scene.setPixelNodeDistance(50);
    auto* shape = new EvolveRectangle(QRectF(100, 100, 200, 100));
    shape->setEvolveMode(Design);
    shape->setZValue(EvolveScene::nextZValue());
    scene.addItem(shape);
    scene.createMesh();
    return scene.meshItem();
}

int activePlates(const EvolveMesh* mesh) {
    int count = 0;
    for (const PlateItem* plate : mesh->plates())
        count += plate->isOn();
    return count;
}

} // namespace

class TestMeshEdits : public QObject {
    Q_OBJECT
private slots:
    void init();
    void remeshKeepsEditedLoadsAndConstraints();
    void remeshListsWhatFindsNoPlace();
    void removedShapeLeavesTheSelection_data();
    void removedShapeLeavesTheSelection();
    void doubleClickPlacesOneItem_data();
    void doubleClickPlacesOneItem();
    void clickSelectsNoInvisiblePlate();
    void supportsOnlyWhereTheStructureIs();
};

void TestMeshEdits::init() {
    Materials::setDesign(Material{});
    applicationUndoStack()->clear();
}

// "Draw Mesh" over the cantilever example: the load keeps the value typed into its dialog, every
// constraint is on the new mesh, and one undo gives the old mesh back.
void TestMeshEdits::remeshKeepsEditedLoadsAndConstraints() {
    EngineFixture fixture;
    EvolveScene scene;
    QString error;
    QVERIFY2(ProjectFile::open(&scene, STRUKTA_EXAMPLES_DIR "/cantilever.xml", &error),
             qPrintable(error));
    EvolveMesh* old = scene.meshItem();
    const QList<LoadItem*> loads = childrenOfType<LoadItem>(old);
    QCOMPARE(loads.size(), 1);
    loads.first()->setForces(250, 4000); // as the load's own dialog sets them
    const QPointF loadAt = loads.first()->node()->pos();
    QList<QPointF> supports;
    for (const FreedomItem* constraint : childrenOfType<FreedomItem>(old))
        supports.append(constraint->node()->pos());
    QCOMPARE(supports.size(), 21);
    const int steps = applicationUndoStack()->count();

    scene.createMesh();
    EvolveMesh* remeshed = scene.meshItem();
    QVERIFY(remeshed && remeshed != old);
    QCOMPARE(activePlates(remeshed), 800);
    const QList<LoadItem*> newLoads = childrenOfType<LoadItem>(remeshed);
    QCOMPARE(newLoads.size(), 1);
    QCOMPARE(newLoads.first()->xForce(), 250.0);
    QCOMPARE(newLoads.first()->yForce(), 4000.0);
    QVERIFY(newLoads.first()->node());
    QCOMPARE(newLoads.first()->node()->pos(), loadAt);
    QList<QPointF> newSupports;
    for (const FreedomItem* constraint : childrenOfType<FreedomItem>(remeshed)) {
        QVERIFY(constraint->node());
        newSupports.append(constraint->node()->pos());
    }
    QCOMPARE(newSupports, supports);
    // The model written holds them too.
    const QString model = ModelWriter(remeshed, {}).writeModel("BMesh");
    QCOMPARE(model.count("*constraint<"), 21);
    QVERIFY(model.contains(", 250, 4000 >"));

    QCOMPARE(applicationUndoStack()->count(), steps + 1);
    applicationUndoStack()->undo();
    QCOMPARE(scene.meshItem(), old);
    QVERIFY(!remeshed->scene());
    applicationUndoStack()->redo();
    QCOMPARE(scene.meshItem(), remeshed);
}

// A coarser spacing leaves a support without a node of the structure: the new mesh goes without
// it and one message names it.
void TestMeshEdits::remeshListsWhatFindsNoPlace() {
    EvolveScene scene;
    EvolveMesh* mesh = meshedRectangle(scene);
    QCOMPARE(activePlates(mesh), 8);
    auto* constraint = new FreedomItem(FreedomItem::nextId());
    constraint->setFreedom(3);
    constraint->setPos(mesh->nodeAt(QPointF(100, 150))->pos());
    mesh->addNodeItem(constraint, mesh->nodeAt(QPointF(100, 150)));
    auto* kept = new FreedomItem(FreedomItem::nextId());
    kept->setFreedom(3);
    kept->setPos(QPointF(100, 100));
    mesh->addNodeItem(kept, mesh->nodeAt(QPointF(100, 100)));

    // At 100 pixels the rectangle covers the plates (100, 100) and (200, 100); (100, 150) is
    // no node, and the nearest corner of the plate under it, (100, 100), holds the other.
    QString text;
    EngineFixture::onNextModal([&text](QWidget* box) {
        text = static_cast<QMessageBox*>(box)->text();
        box->close();
    });
    scene.setPixelNodeDistance(100);
    scene.createMesh();
    EvolveMesh* remeshed = scene.meshItem();
    const QList<FreedomItem*> constraints = childrenOfType<FreedomItem>(remeshed);
    QCOMPARE(constraints.size(), 2);
    for (const FreedomItem* c : constraints)
        QCOMPARE(c->node()->pos(), QPointF(100, 100));
    QVERIFY2(text.isEmpty(), qPrintable(text));

    // Without the design region the new mesh has no structure: both supports are left out,
    // named in one message.
    for (QGraphicsItem* item : scene.items()) {
        if (ItemType::isShape(item)) {
            scene.removeItem(item);
            delete item;
        }
    }
    scene.createMesh();
    QVERIFY(!text.isEmpty());
    QCOMPARE(text.count("constraint at (1 m, 1 m)"), 2);
    QVERIFY(childrenOfType<FreedomItem>(scene.meshItem()).isEmpty());
}

void TestMeshEdits::removedShapeLeavesTheSelection_data() {
    QTest::addColumn<bool>("clearing");
    QTest::newRow("undone creation") << false;
    QTest::newRow("redone clearing") << true;
}

// A selected shape taken out of the scene by undo (or a redone clearing), then deleted when the
// stack discards the step: the selection must not hold it, or the next click reads freed memory.
void TestMeshEdits::removedShapeLeavesTheSelection() {
    QFETCH(bool, clearing);
    EvolveScene scene;
    scene.setDrawShape(EvolveScene::Rectangle);
    SceneEvents::drag(&scene, QPointF(100, 100), QPointF(300, 200));
    QCOMPARE(topLevelCount<EvolveRectangle>(scene), 1);
    if (clearing) {
        scene.clearScene();
        applicationUndoStack()->undo();
    }
    scene.setDrawShape(EvolveScene::Select);
    SceneEvents::click(&scene, QPointF(200, 150));
    QCOMPARE(scene.selectedShapes().size(), 1);

    if (clearing)
        applicationUndoStack()->redo();
    else
        applicationUndoStack()->undo();
    QVERIFY(scene.selectedShapes().isEmpty());
    // The step that held the shape goes (a new edit discards the redo history, or the stack is
    // cleared); the shape is deleted.
    applicationUndoStack()->clear();
    SceneEvents::click(&scene, QPointF(200, 150));
    scene.setDrawShape(EvolveScene::Ellipse);
    QVERIFY(scene.selectedShapes().isEmpty());
}

void TestMeshEdits::doubleClickPlacesOneItem_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("point load") << int(EvolveScene::PointLoad);
    QTest::newRow("constraint") << int(EvolveScene::Freedom);
}

void TestMeshEdits::doubleClickPlacesOneItem() {
    QFETCH(int, mode);
    EvolveScene scene;
    EvolveMesh* mesh = meshedRectangle(scene);
    scene.setLastLoadParameters({0, -1000, 0, 0});
    scene.setDrawShape(EvolveScene::DrawShape(mode));
    SceneEvents::doubleClick(&scene, QPointF(300, 150));
    if (mode == EvolveScene::PointLoad) {
        QCOMPARE(childrenOfType<LoadItem>(mesh).size(), 1);
        QCOMPARE(mesh->nodeAt(QPointF(300, 150))->loads.size(), 1);
        QCOMPARE(ModelWriter(mesh, {}).writeModel("BMesh").count("*force<"), 1);
    } else {
        QCOMPARE(childrenOfType<FreedomItem>(mesh).size(), 1);
        QCOMPARE(mesh->nodeAt(QPointF(300, 150))->constraints.size(), 1);
    }
}

// A click on empty canvas selects nothing (the plate there is not part of the structure); a
// click on the structure selects its plate, and marking the selection is one undo step.
void TestMeshEdits::clickSelectsNoInvisiblePlate() {
    EvolveScene scene;
    EvolveMesh* mesh = meshedRectangle(scene);
    scene.setDrawShape(EvolveScene::Select);
    SceneEvents::click(&scene, QPointF(420, 40));
    QVERIFY(mesh->selectionItem()->plates().isEmpty());
    SceneEvents::click(&scene, QPointF(120, 120));
    QCOMPARE(mesh->selectionItem()->plates().size(), 1);

    // Over no plate of the structure the rubber band takes the empty cells; marking them is
    // one undo step.
    SceneEvents::drag(&scene, QPointF(300, 100), QPointF(400, 200));
    const QList<PlateItem*> selected = mesh->selectionItem()->plates();
    QVERIFY(!selected.isEmpty());
    const int steps = applicationUndoStack()->count();
    mesh->selectionItem()->markPlates(NonDesign);
    for (const PlateItem* plate : selected)
        QVERIFY(plate->isOn() && plate->evolveMode() == NonDesign);
    QCOMPARE(applicationUndoStack()->count(), steps + 1);
    applicationUndoStack()->undo();
    QCOMPARE(activePlates(mesh), 8);
}

// A constraint rectangle reaching past the structure fixes only nodes of the structure, so the
// project file and the model hold the same supports.
void TestMeshEdits::supportsOnlyWhereTheStructureIs() {
    EngineFixture fixture;
    EvolveScene scene;
    EvolveMesh* mesh = meshedRectangle(scene);
    scene.setLastFreedom(3);
    scene.setDrawShape(EvolveScene::FreedomRect);
    // Nodes x = 0, 50, 100 at y = 100, 150, 200: only x = 100 is a corner of the structure.
    SceneEvents::press(&scene, QPointF(0, 90));
    SceneEvents::move(&scene, QPointF(60, 150));
    SceneEvents::move(&scene, QPointF(110, 210));
    SceneEvents::release(&scene, QPointF(110, 210));
    const QList<FreedomItem*> constraints = childrenOfType<FreedomItem>(mesh);
    QCOMPARE(constraints.size(), 3);
    for (const FreedomItem* c : constraints)
        QCOMPARE(c->node()->x, 100.0);

    // A single click off the structure adds no support to the mesh either.
    scene.setDrawShape(EvolveScene::Freedom);
    SceneEvents::click(&scene, QPointF(420, 40));
    QCOMPARE(childrenOfType<FreedomItem>(mesh).size(), 3);

    const QString model = ModelWriter(mesh, {}).writeModel("BMesh");
    QCOMPARE(model.count("*constraint<"), 3);
    const QString path = fixture.workspaceFile("project.xml");
    QString error;
    QVERIFY2(ProjectFile::save(&scene, path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    const qsizetype meshStart = saved.indexOf("<mesh");
    QCOMPARE(saved.mid(meshStart).count("<freedom"), 3);
}

QTEST_MAIN(TestMeshEdits)
#include "tst_mesh_edits.moc"
