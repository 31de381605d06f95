// Loads are drawn the way they act: the arrow of a drawn load, the arrows of its mesh copy and
// the forces of the model written for the engine all point the way the user typed, whether the
// load was drawn or read back from a project, and whether the mesh came before or after it.
#include "drawing/evolverectangle.h"
#include "drawing/evolvescene.h"
#include "engine_link/modelwriter.h"
#include "loads/distributedloaditem.h"
#include "loads/loaditem.h"
#include "mesh/evolvemesh.h"
#include "project/projectfile.h"
#include "project/undostack.h"
#include "support/enginefixture.h"
#include "support/sceneevents.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionGraphicsItem>
#include <QUndoStack>
#include <QtTest>

namespace {

enum Path { DrawnOnMesh, DrawnThenMeshed, SavedThenMeshed, SavedWithMesh };

// Which way an item's arrows point on the screen: 1 down, -1 up, 0 when none is painted. The
// item is painted alone; the pixels of its arrow colour are weighed against the arrow tails.
int paintedDirection(QGraphicsItem* item) {
    QList<QPointF> tails;
    QColor colour;
    if (auto* load = qgraphicsitem_cast<LoadItem*>(item)) {
        tails = {QPointF(LoadItem::AnchorOffset, LoadItem::AnchorOffset)};
        colour = load->brush().color();
    } else if (auto* distributed = qgraphicsitem_cast<DistributedLoadItem*>(item)) {
        const QPolygonF line = distributed->line();
        tails = QList<QPointF>(line.cbegin(), line.cend() - 1);
        colour = distributed->brush().color();
    }
    const QRect bounds = item->boundingRect().toAlignedRect();
    QImage image(bounds.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-bounds.topLeft());
    QStyleOptionGraphicsItem option;
    option.exposedRect = bounds;
    item->paint(&painter, &option, nullptr);
    painter.end();

    double arrowY = 0;
    int pixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                arrowY += y + bounds.top();
                ++pixels;
            }
        }
    }
    if (pixels == 0 || tails.isEmpty())
        return 0;
    double tailY = 0;
    for (const QPointF& tail : std::as_const(tails))
        tailY += tail.y();
    const double offset = arrowY / pixels - tailY / tails.size();
    return offset > 2 ? 1 : offset < -2 ? -1 : 0;
}

// The y components of the model's force records.
QList<double> modelYForces(const QString& model) {
    QList<double> forces;
    for (const QString& line : model.split('\n')) {
        if (!line.startsWith(QLatin1String("*force<")))
            continue;
        const QStringList fields = line.mid(7).remove('>').split(',');
        forces.append(fields.value(4).trimmed().toDouble());
    }
    return forces;
}

// The scene-level load and its mesh copy (null while there is none).
QPair<QGraphicsItem*, QGraphicsItem*> loadsOf(EvolveScene& scene, int type) {
    QPair<QGraphicsItem*, QGraphicsItem*> found{nullptr, nullptr};
    for (QGraphicsItem* item : scene.items()) {
        if (item->type() != type)
            continue;
        if (item->parentItem())
            found.second = item;
        else
            found.first = item;
    }
    return found;
}

// A design rectangle over the scene's middle, so that the mesh's plates there are active.
void addDesignArea(EvolveScene& scene) {
    auto* area = new EvolveRectangle(QRectF(100, 100, 500, 300));
    area->setEvolveMode(Design);
    scene.addItem(area);
}

// Places a load of the typed forces as the user does: a click, or a drag along a plate edge.
void drawLoad(EvolveScene& scene, bool distributed, double fy) {
    if (distributed) {
        scene.setLastDistributedLoadParameters({0.0, fy, 0.0, 0.0});
        scene.setDrawShape(EvolveScene::DistributedLoad);
        SceneEvents::drag(&scene, QPointF(300, 102), QPointF(450, 102));
    } else {
        scene.setLastLoadParameters({0.0, fy, 0.0, 0.0});
        scene.setDrawShape(EvolveScene::PointLoad);
        SceneEvents::click(&scene, QPointF(402, 248));
    }
    scene.setDrawShape(EvolveScene::Select);
}

} // namespace

class TestLoadArrows : public QObject {
    Q_OBJECT
private slots:
    void arrowsAndModelAgree_data();
    void arrowsAndModelAgree();
    void editingADrawnLoadKeepsItsDirection();
    void shippedCantileverIsLoadedDownwards();
};

void TestLoadArrows::arrowsAndModelAgree_data() {
    QTest::addColumn<bool>("distributed");
    QTest::addColumn<int>("path");
    QTest::addColumn<double>("typedFy");
    QTest::newRow("point load drawn on the mesh") << false << int(DrawnOnMesh) << -1000.0;
    QTest::newRow("point load drawn, then meshed") << false << int(DrawnThenMeshed) << -1000.0;
    QTest::newRow("point load saved, opened, meshed") << false << int(SavedThenMeshed) << -1000.0;
    QTest::newRow("point load saved with its mesh") << false << int(SavedWithMesh) << -1000.0;
    QTest::newRow("upward point load saved, opened, meshed")
        << false << int(SavedThenMeshed) << 250.0;
    QTest::newRow("distributed load drawn on the mesh") << true << int(DrawnOnMesh) << -30.0;
    QTest::newRow("distributed load drawn, then meshed") << true << int(DrawnThenMeshed) << -30.0;
    QTest::newRow("distributed load saved, opened, meshed")
        << true << int(SavedThenMeshed) << -30.0;
    QTest::newRow("distributed load saved with its mesh") << true << int(SavedWithMesh) << -30.0;
    QTest::newRow("upward distributed load saved with its mesh")
        << true << int(SavedWithMesh) << 30.0;
}

void TestLoadArrows::arrowsAndModelAgree() {
    QFETCH(bool, distributed);
    QFETCH(int, path);
    QFETCH(double, typedFy);
    const int type = distributed ? int(DistributedLoadItem::Type) : int(LoadItem::Type);
    // Typed upwards (positive) the arrows point up the screen.
    const int typedDirection = typedFy > 0 ? -1 : 1;
    EngineFixture fixture;

    EvolveScene drawn;
    addDesignArea(drawn);
    if (path == DrawnOnMesh || path == SavedWithMesh)
        drawn.createMesh();
    drawLoad(drawn, distributed, typedFy);
    QVERIFY(loadsOf(drawn, type).first);
    QCOMPARE(paintedDirection(loadsOf(drawn, type).first), typedDirection);

    EvolveScene opened;
    EvolveScene* scene = &drawn;
    if (path == SavedThenMeshed || path == SavedWithMesh) {
        const QString text = writeProject(&drawn);
        QCOMPARE(ProjectFile::check(text).reason, QString());
        QCOMPARE(readProject(&opened, text), QStringList());
        scene = &opened;
        QVERIFY(loadsOf(opened, type).first);
        QCOMPARE(paintedDirection(loadsOf(opened, type).first), typedDirection);
    }
    if (!scene->meshItem())
        scene->createMesh();

    const auto [sceneLevel, copy] = loadsOf(*scene, type);
    QVERIFY(sceneLevel);
    QVERIFY(copy);
    QCOMPARE(paintedDirection(sceneLevel), typedDirection);
    QCOMPARE(paintedDirection(copy), typedDirection);

    // The model's y axis points up, as the load dialogs' does: a load drawn pointing down is a
    // negative y force there.
    const QList<double> forces =
        modelYForces(ModelWriter(scene->meshItem(), {}).writeModel(QStringLiteral("BMesh")));
    QVERIFY(!forces.isEmpty());
    for (double fy : forces)
        QCOMPARE(fy < 0 ? 1 : -1, typedDirection);
}

// The load dialog shows and takes the y force as typed, and the load then acts the way the
// dialog says, on the drawn item and on the copy made from it.
void TestLoadArrows::editingADrawnLoadKeepsItsDirection() {
    EngineFixture fixture;
    EvolveScene scene;
    addDesignArea(scene);
    // On the area's upper edge, pointing up and away from it, so that the double click below
    // meets the load alone.
    scene.setLastLoadParameters({0.0, 1000.0, 0.0, 0.0});
    scene.setDrawShape(EvolveScene::PointLoad);
    SceneEvents::click(&scene, QPointF(402, 102));
    scene.setDrawShape(EvolveScene::Select);
    auto* load = qgraphicsitem_cast<LoadItem*>(loadsOf(scene, LoadItem::Type).first);
    QVERIFY(load);
    QCOMPARE(paintedDirection(load), -1);

    double shown = 0;
    EngineFixture::onNextModal([&shown](QWidget* dialog) {
        const QList<QDoubleSpinBox*> boxes = dialog->findChildren<QDoubleSpinBox*>();
        if (boxes.size() == 2) {
            shown = boxes.at(1)->value();
            boxes.at(1)->setValue(-400);
        }
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    SceneEvents::doubleClick(&scene, load->anchorPoint() - QPointF(0, 15));
    QCOMPARE(shown, 1000.0);
    QCOMPARE(paintedDirection(load), 1);

    // The edit is one undo step: undo gives the load its force back, redo the new one. OK on
    // the forces as they are is no step.
    QUndoStack* stack = applicationUndoStack();
    const int steps = stack->count();
    QCOMPARE(stack->text(stack->index() - 1), QString("'Edited Load'"));
    stack->undo();
    QCOMPARE(load->typedYForce(), 1000.0);
    QCOMPARE(paintedDirection(load), -1);
    stack->redo();
    QCOMPARE(load->typedYForce(), -400.0);
    QCOMPARE(paintedDirection(load), 1);
    // With the force undone the arrow points up again, where the double click meets it; OK on
    // the forces as they are pushes nothing, so the redo step stays.
    stack->undo();
    bool opened = false;
    EngineFixture::onNextModal([&opened](QWidget* dialog) {
        opened = true;
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    SceneEvents::doubleClick(&scene, load->anchorPoint() - QPointF(0, 15));
    QVERIFY(opened);
    QCOMPARE(stack->index(), steps - 1);
    QVERIFY(stack->canRedo());
    stack->redo();
    QCOMPARE(load->typedYForce(), -400.0);

    scene.createMesh();
    QCOMPARE(paintedDirection(loadsOf(scene, LoadItem::Type).second), 1);
    const QList<double> forces =
        modelYForces(ModelWriter(scene.meshItem(), {}).writeModel(QStringLiteral("BMesh")));
    // Downwards, in the model's y-up axes.
    QCOMPARE(forces, QList<double>{-400.0});
}

// Project files keep their meaning: the shipped cantilever's tip load points down, drawn and
// meshed, and pushes down (negative y) in its model.
void TestLoadArrows::shippedCantileverIsLoadedDownwards() {
    EngineFixture fixture;
    EvolveScene scene;
    QString error;
    QVERIFY2(ProjectFile::open(&scene, STRUKTA_EXAMPLES_DIR "/cantilever.xml", &error),
             qPrintable(error));
    const auto [sceneLevel, copy] = loadsOf(scene, LoadItem::Type);
    QVERIFY(sceneLevel);
    QVERIFY(copy);
    QCOMPARE(paintedDirection(sceneLevel), 1);
    QCOMPARE(paintedDirection(copy), 1);
    const QList<double> forces =
        modelYForces(ModelWriter(scene.meshItem(), {}).writeModel(QStringLiteral("BMesh")));
    QCOMPARE(forces, QList<double>{-1000.0});
}

QTEST_MAIN(TestLoadArrows)
#include "tst_loadarrows.moc"
