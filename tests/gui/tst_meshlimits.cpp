// The size of mesh the workbench builds: never more nodes than the engine takes, refused with
// the node count and the smallest spacing that fits; the grid draws at any scene size.
#include "drawing/evolvescene.h"
#include "drawing/griditem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshlimits.h"
#include "project/undostack.h"

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <functional>

class TestMeshLimits : public QObject {
    Q_OBJECT
private slots:
    void nodeCount_data();
    void nodeCount();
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
    QTest::newRow("just within") << QSizeF(1000, 700) << 6.0 << 19824.0 << "";
    QTest::newRow("just beyond") << QSizeF(1000, 700) << 5.9 << 20400.0
                                 << "gives 20400 nodes, more than the 20000";
    QTest::newRow("1.4 million plates")
        << QSizeF(1000, 700) << 0.5 << 2803401.0 << "the smallest spacing that fits is 5.9";
    QTest::newRow("a billion billion nodes")
        << QSizeF(1e8, 1e8) << 1e-4 << 1.000000000002e24 << "more than the 20000";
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
        QVERIFY(MeshLimits::nodeCount(scene, smallest) <= MeshLimits::MaxNodes);
        QVERIFY(MeshLimits::nodeCount(scene, smallest * 0.999) > MeshLimits::MaxNodes ||
                MeshLimits::nodeCount(scene, smallest * 0.999) ==
                    MeshLimits::nodeCount(scene, smallest));
    }
}

void TestMeshLimits::generateMesh_data() {
    QTest::addColumn<double>("metres"); // typed into "Generate mesh" (the scene: 10 m x 7 m)
    QTest::addColumn<QString>("message");
    QTest::newRow("the smallest spacing offered")
        << 0.01
        << "A node spacing of 0.01 m gives a grid of 701701 nodes; TOPAX takes at most 20000.\n"
           "The smallest spacing that fits this drawing is 0.06 m.";
    QTest::newRow("just beyond")
        << 0.05
        << "A node spacing of 0.05 m gives a grid of 28341 nodes; TOPAX takes at most 20000.\n"
           "The smallest spacing that fits this drawing is 0.06 m.";
    QTest::newRow("the smallest that fits") << 0.06 << "";
}

// "Generate mesh" at a spacing whose grid the engine cannot take is refused at once, with the
// node count and the smallest spacing that fits; the mesh there stays.
void TestMeshLimits::generateMesh() {
    QFETCH(double, metres);
    QFETCH(QString, message);
    EvolveScene scene;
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
    QCOMPARE(scene.meshItem()->nodes().size(), message.isEmpty() ? 168 * 118 : 315);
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
