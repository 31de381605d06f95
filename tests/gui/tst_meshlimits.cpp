// The size of mesh the workbench builds: never more nodes than the engine takes, refused with
// the node count and the smallest spacing that fits; the grid draws at any scene size.
#include "drawing/evolveellipse.h"
#include "drawing/evolverectangle.h"
#include "drawing/evolvescene.h"
#include "drawing/griditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshlimits.h"
#include "mesh/meshnode.h"
#include "project/undostack.h"

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <functional>

class TestMeshLimits : public QObject {
    Q_OBJECT
private slots:
    void nodeCount_data();
    void nodeCount();
    void domainNodesAreTheMeshNodesOfTheStructure();
    void generateMesh_data();
    void generateMesh();
    void gridDrawsAtAnySceneSize_data();
    void gridDrawsAtAnySceneSize();
};

namespace {
void onNextDialog(std::function<void(QDialog*)> answer) {
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY2(dialog, "no modal dialog open");
        answer(dialog);
    });
}
} // namespace

void TestMeshLimits::nodeCount_data() {
    QTest::addColumn<QSizeF>("scene");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("nodes");
    QTest::addColumn<QString>("refusal"); // a part of the reason, empty when accepted
    QTest::newRow("default scene") << QSizeF(1000, 700) << 50.0 << 315.0 << "";
    QTest::newRow("half spacing rounds up") << QSizeF(1025, 700) << 50.0 << 330.0 << "";
    // The grid over the whole scene is limited by what the workbench lays out; the engine's
    // limit applies to the design domain (below).
    QTest::newRow("more grid than the engine takes") << QSizeF(1000, 700) << 5.9 << 20400.0 << "";
    QTest::newRow("just within") << QSizeF(1000, 700) << 1.7 << 243257.0 << "";
    QTest::newRow("just beyond") << QSizeF(1000, 700) << 1.6 << 274814.0
                                 << "gives a grid of 274814 nodes, more than the 250000";
    QTest::newRow("1.4 million plates")
        << QSizeF(1000, 700) << 0.5 << 2803401.0 << "the smallest spacing that fits is 1.67665";
    QTest::newRow("a billion billion nodes")
        << QSizeF(1e8, 1e8) << 1e-4 << 1.000000000002e24 << "more than the 250000";
    QTest::newRow("scene of 1e12 x 1")
        << QSizeF(1e12, 1) << 1e9 << 1001.0 << "passes the largest scene side";
    QTest::newRow("zero spacing") << QSizeF(1000, 700) << 0.0 << qInf() << "is not a positive";
    QTest::newRow("NaN scene") << QSizeF(qQNaN(), 700) << 50.0 << qQNaN() << "is no size";
}

void TestMeshLimits::nodeCount() {
    QFETCH(QSizeF, scene);
    QFETCH(double, spacing);
    QFETCH(double, nodes);
    QFETCH(QString, refusal);
    const double counted = MeshLimits::nodeCount(scene, spacing);
    if (std::isfinite(nodes))
        QVERIFY2(qFuzzyCompare(counted, nodes), qPrintable(QString::number(counted, 'g', 17)));
    const QString reason = MeshLimits::refusal(scene, spacing);
    if (refusal.isEmpty())
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
    // The smallest spacing that fits does fit, and a little less does not.
    if (scene.width() > 0 && scene.width() <= MeshLimits::MaxSceneSide && scene.height() > 0) {
        const double smallest = MeshLimits::smallestSpacing(scene);
        QVERIFY(MeshLimits::nodeCount(scene, smallest) <= MeshLimits::MaxGridNodes);
        QVERIFY(MeshLimits::nodeCount(scene, smallest * 0.999) > MeshLimits::MaxGridNodes ||
                MeshLimits::nodeCount(scene, smallest * 0.999) ==
                    MeshLimits::nodeCount(scene, smallest));
    }
}

// The count of the domain's nodes is the count of the nodes the mesh gives its structure, for
// rectangles and ellipses anywhere on the scene (also beyond its edges) at any spacing.
void TestMeshLimits::domainNodesAreTheMeshNodesOfTheStructure() {
    QRandomGenerator random(2512);
    for (int round = 0; round < 150; ++round) {
        EvolveScene scene;
        const QSizeF size(200 + random.bounded(800), 150 + random.bounded(550));
        scene.setSceneRect(QRectF(QPointF(0, 0), size));
        const double spacing = 7 + random.bounded(60.0);
        scene.setPixelNodeDistance(spacing);
        const QRectF box(random.bounded(size.width()) - 50, random.bounded(size.height()) - 50,
                         5 + random.bounded(size.width()), 5 + random.bounded(size.height()));
        QGraphicsItem* shape = nullptr;
        if (random.bounded(2) == 0) {
            auto* rectangle = new EvolveRectangle(box);
            rectangle->setEvolveMode(Design);
            shape = rectangle;
        } else {
            auto* ellipse = new EvolveEllipse(box);
            ellipse->setEvolveMode(NonDesign);
            shape = ellipse;
        }
        scene.addItem(shape);
        const qint64 counted = MeshLimits::domainNodeCount(
            EvolveMesh::designDomain(&scene), size, spacing, EvolveMesh::drawnBounds(&scene));
        scene.createMesh();
        QSet<const MeshNode*> structure;
        for (const PlateItem* plate : scene.meshItem()->plates()) {
            if (!plate->isOn())
                continue;
            for (const MeshNode* node : plate->corners())
                structure.insert(node);
        }
        QVERIFY2(counted == structure.size(),
                 qPrintable(QString("round %1: %2 counted, %3 in the mesh")
                                .arg(round)
                                .arg(counted)
                                .arg(structure.size())));
        applicationUndoStack()->clear();
    }
}

void TestMeshLimits::generateMesh_data() {
    QTest::addColumn<double>("metres"); // typed into "Generate mesh" (the scene: 10 m x 7 m)
    QTest::addColumn<QRectF>("domain"); // the design region drawn (scene units), empty: none
    QTest::addColumn<int>("nodes");     // of the mesh built, 0 when refused
    QTest::addColumn<QString>("message");
    QTest::newRow("grid finer than the workbench lays out")
        << 0.001 << QRectF() << 0
        << "A node spacing of 0.001 m gives a grid of 70017001 nodes over the drawing area; the "
           "workbench lays out at most 250000.\n"
           "The smallest spacing that fits this drawing is 0.017 m.";
    // 28341 grid points over the display area, 441 of them in the 1 m square.
    QTest::newRow("small domain on a large display area")
        << 0.05 << QRectF(100, 100, 100, 100) << 201 * 141 << "";
    QTest::newRow("domain beyond the engine")
        << 0.05 << QRectF(0, 0, 1000, 700) << 0
        << "A node spacing of 0.050 m gives a mesh of 28341 nodes over the design regions; TOPAX "
           "takes at most 20000.\n"
           "The smallest spacing that fits this drawing is 0.060 m.";
    QTest::newRow("three decimals kept") << 0.125 << QRectF(0, 0, 1000, 700) << 81 * 57 << "";
}

// "Generate mesh" at a spacing whose grid the engine cannot take is refused at once, with the
// node count and the smallest spacing that fits; the mesh there stays.
void TestMeshLimits::generateMesh() {
    QFETCH(double, metres);
    QFETCH(QRectF, domain);
    QFETCH(int, nodes);
    QFETCH(QString, message);
    EvolveScene scene;
    if (!domain.isEmpty()) {
        auto* shape = new EvolveRectangle(domain);
        shape->setEvolveMode(Design);
        scene.addItem(shape);
    }
    scene.createMesh();
    QVERIFY(scene.meshItem());
    QCOMPARE(scene.meshItem()->nodes().size(), 315);
    QString shown;
    onNextDialog([metres, &shown, refused = !message.isEmpty()](QDialog* dialog) {
        dialog->findChild<QDoubleSpinBox*>()->setValue(metres);
        // The refusal comes up once the dialog's button has been handled.
        if (refused) {
            onNextDialog([&shown](QDialog* box) {
                if (auto* messageBox = qobject_cast<QMessageBox*>(box))
                    shown = messageBox->text();
                box->reject();
            });
        }
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == "Generate")
                button->click();
        }
    });
    scene.generateMesh();
    QTest::qWait(50);
    QCOMPARE(shown, message);
    // A refused spacing leaves the mesh there; one that fits builds its grid.
    QCOMPARE(scene.meshItem()->nodes().size(), message.isEmpty() ? nodes : 315);
    if (message.isEmpty())
        QVERIFY(qFuzzyCompare(scene.meshItem()->pixelNodeDistance() * scene.mmInPixel(), metres));
    applicationUndoStack()->clear();
}

void TestMeshLimits::gridDrawsAtAnySceneSize_data() {
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("width");
    QTest::newRow("1e12 x 1 at 5") << QSizeF(1e12, 1) << 5.0;
    QTest::newRow("1e8 x 1e8 at 4") << QSizeF(1e8, 1e8) << 4.0;
    QTest::newRow("1000 x 700 at 5") << QSizeF(1000, 700) << 5.0;
}

// Only the exposed part is drawn: a view on a corner of a huge scene paints the dots there.
void TestMeshLimits::gridDrawsAtAnySceneSize() {
    QFETCH(QSizeF, size);
    QFETCH(double, width);
    QGraphicsScene scene(QRectF(QPointF(0, 0), size));
    auto* grid = new GridItem(width);
    scene.addItem(grid);
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 100, 100), QRectF(0, 0, 100, 100));
    }
    int dots = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            dots += image.pixel(x, y) != qRgb(255, 255, 255);
    QVERIFY(dots > 0);
}

QTEST_MAIN(TestMeshLimits)
#include "tst_meshlimits.moc"
