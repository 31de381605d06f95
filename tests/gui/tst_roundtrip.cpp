// What is saved is what opens, and what is exported is what imports: designs drawn through the
// scene's own gestures (every shape kind and region kind, point and distributed loads, supports
// by click and by rectangle) at non-round display widths and node spacings are saved, opened and
// saved again, and exported, imported and exported again; files, engine models and analysis
// results must come back unchanged.
#include "drawing/evolvescene.h"
#include "engine_link/materials.h"
#include "engine_link/modelwriter.h"
#include "loads/distributedloaditem.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "project/modelimport.h"
#include "project/projectfile.h"
#include "project/undostack.h"
#include "support/enginefixture.h"
#include "support/sceneevents.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The engine's displacements of a model text, or empty when it cannot analyse it.
QByteArray analyse(const QString& model, const QString& dir) {
    QFile file(dir + "/BMesh.txt");
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(model.toUtf8());
    file.close();
    QFile::remove(dir + "/BMesh.ndp");
    QProcess engine;
    engine.setWorkingDirectory(dir);
    engine.start(QStringLiteral(TOPAX_EXE), {QStringLiteral("BMesh.txt")});
    if (!engine.waitForFinished(60000) || engine.exitCode() != 0)
        return {};
    return readFile(dir + "/BMesh.ndp");
}

// One design, described so that a failure names it.
struct DrawnDesign {
    double width = 10;   // display width in metres
    double spacing = 50; // node spacing in scene units
    int meshKind = 0;
    QStringList steps;
    QString describe() const {
        return QStringLiteral("width %1 m, spacing %2 units, mesh kind %3: %4")
            .arg(width, 0, 'g', 17)
            .arg(spacing, 0, 'g', 17)
            .arg(meshKind)
            .arg(steps.join(QStringLiteral("; ")));
    }
};

// Draws shapes, meshes and loads one random design through the scene's gestures.
class DesignDrawer {
public:
    DesignDrawer(EvolveScene& scene, std::mt19937& rng) : scene(scene), rng(rng) {}

    DrawnDesign draw() {
        DrawnDesign design;
        const QRectF area = scene.sceneRect();
        design.width = uniform(0.3, 30.0);
        scene.setMmInPixel(design.width / area.width());
        // 8 to 40 plates across the drawing, mostly at a non-round count.
        const double across = uniform(0.0, 1.0) < 0.3 ? double(integer(8, 40)) : uniform(8, 40);
        design.spacing = area.width() / across;
        // The domain: a first shape of design or non-design material, then more of any kind.
        const int shapes = integer(1, 4);
        const int beforeMesh = integer(1, shapes);
        for (int k = 0; k < shapes; ++k) {
            if (k == beforeMesh)
                mesh(design);
            drawShape(design, k == 0 ? integer(0, 1) : kind());
        }
        if (!scene.meshItem())
            mesh(design);
        for (int k = integer(0, 3); k > 0; --k)
            pointLoad(design);
        for (int k = integer(0, 2); k > 0; --k)
            distributedLoad(design);
        for (int k = integer(0, 3); k > 0; --k)
            support(design);
        if (integer(0, 1))
            supportRectangle(design);
        scene.setDrawShape(EvolveScene::NoShape);
        return design;
    }

private:
    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(rng);
    }
    int integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
    int kind() {
        const int roll = integer(0, 9);
        return roll < 5 ? Design : roll < 7 ? NonDesign : Subtraction;
    }
    QPointF point() {
        const QRectF area = scene.sceneRect();
        return QPointF(uniform(area.left() + 5, area.right() - 5),
                       uniform(area.top() + 5, area.bottom() - 5));
    }
    QString at(const QPointF& p) const {
        return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
    }

    void mesh(DrawnDesign& design) {
        design.meshKind = kind();
        scene.setEvolveMode(design.meshKind);
        scene.setPixelNodeDistance(design.spacing);
        scene.createMesh();
        design.steps << QStringLiteral("mesh");
    }

    void drawShape(DrawnDesign& design, int regionKind) {
        scene.setEvolveMode(regionKind);
        const QPointF from = point();
        const QPointF to = point();
        static const EvolveScene::DrawShape modes[] = {
            EvolveScene::Rectangle, EvolveScene::Square,  EvolveScene::Ellipse,
            EvolveScene::Circle,    EvolveScene::Polygon, EvolveScene::Rectangle};
        const EvolveScene::DrawShape mode = modes[integer(0, 5)];
        scene.setDrawShape(mode);
        if (mode == EvolveScene::Polygon) {
            QStringList corners;
            const int count = integer(3, 6);
            for (int k = 0; k < count; ++k) {
                const QPointF p = point();
                corners << at(p);
                SceneEvents::click(&scene, p,
                                   k + 1 == count ? Qt::ControlModifier : Qt::NoModifier);
            }
            design.steps
                << QStringLiteral("polygon kind %1 %2").arg(regionKind).arg(corners.join(' '));
        } else {
            SceneEvents::drag(&scene, from, to);
            design.steps << QStringLiteral("shape %1 kind %2 from %3 to %4")
                                .arg(int(mode))
                                .arg(regionKind)
                                .arg(at(from), at(to));
        }
    }

    void pointLoad(DrawnDesign& design) {
        const EvolveScene::LoadParameters p{std::round(uniform(-2e5, 2e5)) / 7.0,
                                            std::round(uniform(-2e5, 2e5)) / 3.0, 0, 0};
        scene.setLastLoadParameters(p);
        scene.setDrawShape(EvolveScene::PointLoad);
        const QPointF where = point();
        SceneEvents::click(&scene, where);
        design.steps << QStringLiteral("point load at %1").arg(at(where));
    }

    void distributedLoad(DrawnDesign& design) {
        scene.setLastDistributedLoadParameters({0, -std::round(uniform(1, 9e4)) / 11.0, 0, 0});
        scene.setDrawShape(EvolveScene::DistributedLoad);
        const QPointF from = point();
        // Along a row or a column, or around a rectangle.
        QPointF to = point();
        const int shape = integer(0, 2);
        if (shape == 0)
            to.setY(from.y());
        else if (shape == 1)
            to.setX(from.x());
        SceneEvents::drag(&scene, from, to);
        design.steps << QStringLiteral("distributed load from %1 to %2").arg(at(from), at(to));
    }

    void support(DrawnDesign& design) {
        scene.setLastFreedom(integer(1, 3));
        scene.setDrawShape(EvolveScene::Freedom);
        const QPointF where = point();
        SceneEvents::click(&scene, where);
        design.steps << QStringLiteral("support at %1").arg(at(where));
    }

    void supportRectangle(DrawnDesign& design) {
        scene.setLastFreedom(integer(1, 3));
        scene.setDrawShape(EvolveScene::FreedomRect);
        const QPointF from = point();
        const QPointF to = point();
        SceneEvents::drag(&scene, from, to);
        design.steps << QStringLiteral("supports in %1 to %2").arg(at(from), at(to));
    }

    EvolveScene& scene;
    std::mt19937& rng;
};

QString engineModel(EvolveScene& scene) {
    EvolveMesh* mesh = scene.meshItem();
    return mesh ? ModelWriter(mesh, {}).writeModel(QStringLiteral("BMesh")) : QString();
}

// The first line in which two texts differ, for a failure message.
QString firstDifference(const QString& expected, const QString& actual) {
    const QStringList a = expected.split('\n');
    const QStringList b = actual.split('\n');
    for (qsizetype k = 0; k < std::max(a.size(), b.size()); ++k) {
        if (a.value(k) != b.value(k))
            return QStringLiteral("line %1 \"%2\" comes back as \"%3\"")
                .arg(k + 1)
                .arg(a.value(k), b.value(k));
    }
    return {};
}

// Save, open, save: the same file, no word about parts left out, the same model for the
// engine. Export, import, export: the same model text. With `analyse` the engine runs the
// models before and after and must give the same displacements.
void checkRoundTrip(EvolveScene& scene, const QString& name, const QString& dir, bool analyse,
                    int* analysed = nullptr) {
    EvolveMesh* mesh = scene.meshItem();
    QVERIFY2(mesh, qPrintable(name));
    const QString path = dir + "/design.xml";
    QString error;
    QVERIFY2(ProjectFile::save(&scene, path, &error), qPrintable(error));
    const QString saved = QString::fromUtf8(readFile(path));
    const QString modelBefore = engineModel(scene);
    EvolveScene opened;
    QStringList warnings;
    QVERIFY2(ProjectFile::open(&opened, path, &error, &warnings), qPrintable(name + ": " + error));
    QVERIFY2(warnings.isEmpty(), qPrintable(name + ": " + warnings.join('\n')));
    const QString resaved = writeProject(&opened);
    QVERIFY2(resaved == saved, qPrintable(name + ": " + firstDifference(saved, resaved)));
    const QString modelAfter = engineModel(opened);
    QVERIFY2(modelAfter == modelBefore,
             qPrintable(name + ": " + firstDifference(modelBefore, modelAfter)));
    if (analyse && modelBefore.contains(QLatin1String("*constraint"))) {
        const QByteArray before = ::analyse(modelBefore, dir);
        QVERIFY2(before == ::analyse(modelAfter, dir), qPrintable(name));
        if (analysed)
            *analysed += !before.isEmpty();
    }

    if (!modelBefore.contains(QLatin1String("*quad4")))
        return;
    const QString exported = dir + "/exported.txt";
    QCOMPARE(ModelWriter::exportModelTo(mesh, exported), QString());
    EvolveScene imported;
    QVERIFY2(ModelImport::importFile(&imported, exported, &error), qPrintable(name + ": " + error));
    QVERIFY2(imported.meshItem(), qPrintable(name));
    const QString reexported = dir + "/reexported.txt";
    QCOMPARE(ModelWriter::exportModelTo(imported.meshItem(), reexported), QString());
    const QString first = QString::fromUtf8(readFile(exported));
    const QString second = QString::fromUtf8(readFile(reexported));
    QVERIFY2(first == second, qPrintable(name + ": exported " + firstDifference(first, second)));
}

// The designs the faults were found with.
void issueDesign(EvolveScene& scene) {
    // 3 m display width, a 2 x 1 m rectangle meshed at 0.05 m, supports along its left edge
    // and a downward load at its right end.
    scene.setMmInPixel(3.0 / scene.sceneRect().width());
    const double m = scene.mmInPixel();
    scene.setEvolveMode(Design);
    scene.setDrawShape(EvolveScene::Rectangle);
    SceneEvents::drag(&scene, QPointF(0.2 / m, 0.3 / m), QPointF(2.2 / m, 1.3 / m));
    scene.setPixelNodeDistance(0.05 / m);
    scene.createMesh();
    scene.setLastFreedom(3);
    scene.setDrawShape(EvolveScene::FreedomRect);
    SceneEvents::drag(&scene, QPointF(0.19 / m, 0.29 / m), QPointF(0.21 / m, 1.31 / m));
    scene.setLastLoadParameters({0, -1e5, 0, 0});
    scene.setDrawShape(EvolveScene::PointLoad);
    SceneEvents::click(&scene, QPointF(2.2 / m, 0.8 / m));
}

void subtractingMesh(EvolveScene& scene) {
    issueDesign(scene);
    const double m = scene.mmInPixel();
    scene.setEvolveMode(Subtraction);
    scene.setDrawShape(EvolveScene::Circle);
    SceneEvents::drag(&scene, QPointF(1.2 / m, 0.8 / m), QPointF(1.45 / m, 0.8 / m));
    // The mesh is made again while "Subtraction" is the chosen kind.
    scene.createMesh();
}

void halfMbbBeam(EvolveScene& scene) {
    QString error;
    QVERIFY2(ProjectFile::open(&scene, QStringLiteral(STRUKTA_EXAMPLES_DIR "/mbb.xml"), &error),
             qPrintable(error));
    scene.setPixelNodeDistance(0.02 / scene.mmInPixel());
    scene.createMesh();
}

} // namespace

class TestRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void faultsFound_data();
    void faultsFound();
    void savedDesignsOpenUnchanged();
    void thicknessScalesDisplacements();

private:
    std::unique_ptr<EngineFixture> fixture;
    QTemporaryDir dir;
};

void TestRoundTrip::initTestCase() {
    fixture = std::make_unique<EngineFixture>();
    QVERIFY(dir.isValid());
}

void TestRoundTrip::faultsFound_data() {
    QTest::addColumn<int>("design");
    QTest::newRow("3 m width, 0.05 m mesh: supports and load lost on opening") << 0;
    QTest::newRow("mesh made while subtracting: file refused on opening") << 1;
    QTest::newRow("half MBB beam at 0.02 m: ragged mesh, load on no plate") << 2;
}

void TestRoundTrip::faultsFound() {
    QFETCH(int, design);
    applicationUndoStack()->clear();
    Materials::setDesign(Material{});
    Materials::setNonDesign(Material{});
    EvolveScene scene;
    void (*build[])(EvolveScene&) = {issueDesign, subtractingMesh, halfMbbBeam};
    build[design](scene);
    if (QTest::currentTestFailed())
        return;
    EvolveMesh* mesh = scene.meshItem();
    QVERIFY(mesh);
    // Every load and support acts on a node of the structure.
    int attached = 0;
    for (QGraphicsItem* child : mesh->childItems()) {
        if (auto* load = qgraphicsitem_cast<LoadItem*>(child)) {
            QVERIFY(EvolveMesh::isOnStructure(load->node()));
            ++attached;
        } else if (auto* support = qgraphicsitem_cast<FreedomItem*>(child)) {
            QVERIFY(EvolveMesh::isOnStructure(support->node()));
            ++attached;
        }
    }
    QVERIFY(attached >= 2);
    checkRoundTrip(scene, QTest::currentDataTag(), dir.path(), true);
    applicationUndoStack()->clear();
}

// A few hundred random designs through the same round trips. The engine analyses a sample of
// them, as it is the slow part.
void TestRoundTrip::savedDesignsOpenUnchanged() {
    std::mt19937 random(21);
    const int designs = 300;
    int analysed = 0;
    int meshedPlates = 0;
    for (int n = 0; n < designs; ++n) {
        applicationUndoStack()->clear();
        Materials::setDesign(Material{});
        Materials::setNonDesign(Material{});
        EvolveScene scene;
        DesignDrawer drawer(scene, random);
        const DrawnDesign design = drawer.draw();
        const QString name = QStringLiteral("design %1 (%2)").arg(n).arg(design.describe());
        QVERIFY2(scene.meshItem(), qPrintable(name));
        for (const PlateItem* plate : scene.meshItem()->plates())
            meshedPlates += plate->isOn();
        checkRoundTrip(scene, name, dir.path(), n % 25 == 0, &analysed);
        if (QTest::currentTestFailed())
            return;
    }
    applicationUndoStack()->clear();
    // The designs exercise what they should: plates meshed, and the engine ran on some.
    QVERIFY(meshedPlates > designs * 10);
    QVERIFY(analysed > 0);
}

// The plate thickness reaches the engine: a quarter of the thickness, four times the
// displacement.
void TestRoundTrip::thicknessScalesDisplacements() {
    applicationUndoStack()->clear();
    EvolveScene scene;
    issueDesign(scene);
    auto largestUy = [](const QByteArray& ndp) {
        double largest = 0;
        for (qsizetype at = 0; at + 48 <= ndp.size(); at += 48) {
            double uy = 0;
            std::memcpy(&uy, ndp.constData() + at + 8, sizeof uy);
            largest = std::max(largest, std::abs(uy));
        }
        return largest;
    };
    const double metre = largestUy(analyse(engineModel(scene), dir.path()));
    QVERIFY(metre > 0);
    scene.setPlateThickness(0.25);
    QVERIFY(engineModel(scene).contains(QLatin1String("*thickness<0.25 >")));
    const double quarter = largestUy(analyse(engineModel(scene), dir.path()));
    QVERIFY2(std::abs(quarter - 4 * metre) <= 1e-9 * quarter,
             qPrintable(QStringLiteral("%1 and %2").arg(metre).arg(quarter)));
    applicationUndoStack()->clear();
}

QTEST_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
