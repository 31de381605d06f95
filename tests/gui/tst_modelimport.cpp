// Importing model text files into a real scene and mesh.
#include "project/modelimport.h"

#include "drawing/evolverectangle.h"
#include "drawing/evolvescene.h"
#include "engine_link/materials.h"
#include "engine_link/modelwriter.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/projectfile.h"
#include "project/undostack.h"

#include <QProcess>
#include <QUndoStack>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

// Collects only the mesh's direct children whose type() matches T::Type, in childItems() order;
// the static_cast holds because the type id was checked first. Items that sit elsewhere in the
// scene and are not parented to the mesh are never returned.
template <typename T> QList<T*> meshChildren(EvolveMesh* mesh) {
    QList<T*> found;
    for (QGraphicsItem* item : mesh->childItems())
        if (item->type() == T::Type)
            found.append(static_cast<T*>(item));
    return found;
}

// A model of nodes from (0, 0) to (10, 5) metres at 0.5 m as the workbench writes it, with
// elements in the first two rows of cells, numbered like the export (row by row).
QString halfMetreModel(const QString& extra, const QString& properties) {
    // Builds 21 nodes per row (x from 0 to 10 m) in 11 rows (y from 0 to 5 m), so id(i, j) = j *
    // 21 + i + 1: id(0, 0) is 1, id(11, 0) is 12 at (5.5 m, 0), id(8, 1) is 30 at (4 m, 0.5 m).
    QString text = QStringLiteral("*model<BMesh, 2, 1 >\n*title< QUAD4 User defined model >\n\n");
    auto id = [](int i, int j) { return j * 21 + i + 1; };
    for (int j = 0; j <= 10; ++j)
        for (int i = 0; i <= 20; ++i)
            text += QStringLiteral("*node< %1, 0, %2, %3, 0 >\n")
                        .arg(id(i, j))
                        .arg(QString::number(i * 0.5, 'f', 16), QString::number(j * 0.5, 'f', 16));
    // Elements 1 to 40 cover only the two lowest rows of cells, corners in the order (i, j), (i+1,
    // j), (i+1, j+1), (i, j+1). Each uses property 2, and the last field is 1 only for element 40
    // (i = 19, j = 1), the one non-design element.
    int element = 1;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 20; ++i)
            text += QStringLiteral("*quad4< %1, 2, 2, %2, %3, %4, %5,%6 >\n")
                        .arg(element++)
                        .arg(id(i, j))
                        .arg(id(i + 1, j))
                        .arg(id(i + 1, j + 1))
                        .arg(id(i, j + 1))
                        .arg(j == 1 && i == 19 ? 1 : 0);
    // The extra record, such as a force or constraint, comes after the elements and before the
    // properties and the closing thickness, print and output records.
    return text + extra + properties +
           QStringLiteral("*thickness<1.000000 >\n*print<0,0,0,0,0,0,0,0,0,0,1,1,0 >\n"
                          "*output<2,0,2,0,0,0 >");
}

// Property 1 is the soft material that removed elements point at, and property 2 the full one. Its
// values 2e11, 0.3 and 7800 are the stored material the tests expect on ordinary design plates.
const QString doubledProperties = QStringLiteral(
    "*property<1, 200.000000, 0.3, 7.800000 >\n*property<2, 200000000000.000000, 0.3, "
    "7800.000000 >\n");

// Returns the anchor plate of the node at p, or nullptr when no node lies there. The tests pass
// the top-left corner of the plate they want.
PlateItem* plateAt(EvolveMesh* mesh, const QPointF& p) {
    MeshNode* node = mesh->nodeAt(p);
    return node ? node->anchorPlate : nullptr;
}

} // namespace

class TestModelImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void halfMetreModel_data();
    void halfMetreModel();
    void optimizedModelMarksRemovedElements();
    void exportedModelComesBack();
    void roundedCoordinatesFindTheirNodes();
    void failedImportKeepsTheDesign_data();
    void failedImportKeepsTheDesign();
    void shippedEngineModelsImport_data();
    void shippedEngineModelsImport();
    void importedModelAnalysesAsTheFileSays();

private:
    // Lives as long as the test object, so every workspace copy written during the run lands in it
    // and goes away with it.
    QTemporaryDir dataHome;
};

void TestModelImport::initTestCase() {
    // Writing a model also writes the workspace copy: keep it in a directory of our own.
    QVERIFY(dataHome.isValid());
    // Set once in initTestCase, before any test function writes a model.
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
}

// Runs before every test function: materials go back to their defaults and the undo stack is
// emptied. Without this, one test's materials or undo steps would reach the next, and
// failedImportKeepsTheDesign compares undo counts.
void TestModelImport::init() {
    Materials::setDesign(Material{});
    Materials::setNonDesign(Material{});
    applicationUndoStack()->clear();
}

// Each row appends one record to the half-metre model and names the node it refers to. In the
// freedom column, x fixed counts 1 and y fixed counts 2: "free, 0.0" gives 2, both fixed gives 3,
// both free gives 0.
void TestModelImport::halfMetreModel_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("node");
    QTest::addColumn<int>("kind"); // 0 force, 1 constraint
    QTest::addColumn<double>("xforce");
    QTest::addColumn<double>("yforce");
    QTest::addColumn<int>("freedom");
    // The model's y points up, as the loads' typed y does: forces keep their sign.
    QTest::newRow("force") << "*force< 1, 12, 0, 100, 50 >\n" << 12 << 0 << 100.0 << 50.0 << 0;
    QTest::newRow("force pointing down") << "*force< 4, 30, 0, 0, -7.5 >\n"
                                         << 30 << 0 << 0.0 << -7.5 << 0;
    QTest::newRow("constraint, x free") << "*constraint< 3, 12, free, 0.0 >\n"
                                        << 12 << 1 << 0.0 << 0.0 << 2;
    QTest::newRow("constraint, both free") << "*constraint< 3, 12, free, free >\n"
                                           << 12 << 1 << 0.0 << 0.0 << 0;
    QTest::newRow("constraint, both fixed") << "*constraint< 2, 1, 0.0, 0.0 >\n"
                                            << 1 << 1 << 0.0 << 0.0 << 3;
}

void TestModelImport::halfMetreModel() {
    QFETCH(QString, record);
    QFETCH(int, node);
    QFETCH(int, kind);
    EvolveScene scene;
    // The import is checked against a scene of the default 1000 x 700 size.
    QCOMPARE(scene.sceneRect(), QRectF(0, 0, 1000, 700));
    QString error;
    QVERIFY(
        ModelImport::importModelText(&scene, ::halfMetreModel(record, doubledProperties), &error));
    // The spacing in metres is pixelNodeDistance times mmInPixel: 0.5 m / 0.011 gives about
    // 45.4545 pixels, so the 20 cells across span about 909 pixels.
    QCOMPARE(scene.mmInPixel(), 0.011);
    QVERIFY(qAbs(scene.pixelNodeDistance() - 45.4545) < 1e-3);
    EvolveMesh* mesh = scene.meshItem();
    QVERIFY(mesh);
    QCOMPARE(mesh->pixelNodeDistance(), scene.pixelNodeDistance());

    const double d = scene.pixelNodeDistance();
    int active = 0;
    for (PlateItem* plate : mesh->plates())
        active += plate->isOn() ? 1 : 0;
    // 2 rows of 20 elements give 40 active plates. Plates of the grid without an element stay off.
    QCOMPARE(active, 40);
    // y upwards: the model's bottom row of elements (y from 0 to 0.5 m) is drawn lowest, its
    // top-left corner 9 spacings below the model's top edge at 5 m.
    PlateItem* design = plateAt(mesh, QPointF(0, 9 * d));
    QVERIFY(design && design->isOn());
    QCOMPARE(design->evolveMode(), 0);
    QCOMPARE(design->brush().color(), QColor(Qt::darkGreen));
    QCOMPARE(design->storedMaterial(), (MaterialRecord{2e11, 0.3, 7800}));
    QVERIFY(!design->isShownRemoved());
    // Design flag 1: a non-design element, drawn as one.
    PlateItem* nonDesign = plateAt(mesh, QPointF(19 * d, 8 * d));
    QVERIFY(nonDesign && nonDesign->isOn());
    QCOMPARE(nonDesign->evolveMode(), 1);
    QCOMPARE(nonDesign->brush().color(), QColor(255, 160, 0));
    // (0, 7d) is the top-left corner of the third row from the bottom (y from 1 to 1.5 m), where
    // the model has no element. The plate exists but is off.
    QVERIFY(!plateAt(mesh, QPointF(0, 7 * d))->isOn());

    // Node 12 is (5.5 m, 0): 11 spacings right, on the model's bottom edge 10 spacings below
    // its top; node 30 is (4 m, 0.5 m); node 1 the bottom-left corner.
    const QPointF at = node == 12   ? QPointF(11 * d, 10 * d)
                       : node == 30 ? QPointF(8 * d, 9 * d)
                                    : QPointF(0, 10 * d);
    // A force gives exactly one load under the mesh. Its anchor is the node's position, its radius
    // equals the node spacing, and the node lists the load back.
    if (kind == 0) {
        const QList<LoadItem*> loads = meshChildren<LoadItem>(mesh);
        QCOMPARE(loads.size(), 1);
        QTEST(loads.first()->xForce(), "xforce");
        QTEST(loads.first()->yForce(), "yforce");
        QCOMPARE(loads.first()->anchorPoint(), at);
        QCOMPARE(loads.first()->radius(), d);
        QVERIFY(loads.first()->node() && loads.first()->node()->loads.contains(loads.first()));
    } else {
        const QList<FreedomItem*> constraints = meshChildren<FreedomItem>(mesh);
        QCOMPARE(constraints.size(), 1);
        // The constraint keeps the record's first field as its id: only the "both fixed" row
        // starts with 2.
        QCOMPARE(constraints.first()->id(), record.contains(QLatin1String("< 2,")) ? 2 : 3);
        QTEST(constraints.first()->freedom(), "freedom");
        QCOMPARE(constraints.first()->pos(), at);
        QVERIFY(constraints.first()->node()->constraints.contains(constraints.first()));
    }
    // Imported loads and constraints have no scene-level twin.
    for (QGraphicsItem* item : scene.items())
        QVERIFY(item->parentItem() ||
                (item->type() != LoadItem::Type && item->type() != FreedomItem::Type));
}

// Elements 3 and 25 are switched from property 2 to property 1. Element 3 is i = 2 in the bottom
// row, top-left corner (2d, 9d). Element 25 is i = 4 in the second row, top-left corner (4d, 8d).
// Element 4 at (3d, 9d) keeps property 2 and stays dark green.
void TestModelImport::optimizedModelMarksRemovedElements() {
    // A model saved after an optimization: removed elements point at the soft property 1.
    QString text = ::halfMetreModel(QString(), doubledProperties);
    text.replace(QStringLiteral("*quad4< 3, 2,"), QStringLiteral("*quad4< 3, 1,"));
    text.replace(QStringLiteral("*quad4< 25, 2,"), QStringLiteral("*quad4< 25, 1,"));
    EvolveScene scene;
    QString error;
    QVERIFY(ModelImport::importModelText(&scene, text, &error));
    EvolveMesh* mesh = scene.meshItem();
    const double d = scene.pixelNodeDistance();
    int removed = 0;
    for (PlateItem* plate : mesh->plates()) {
        if (!plate->isShownRemoved())
            continue;
        ++removed;
        // A removed plate stays on and is drawn white with the soft material, not switched off.
        QVERIFY(plate->isOn());
        QCOMPARE(plate->brush().color(), QColor(Qt::white));
        QCOMPARE(plate->storedMaterial(), (MaterialRecord{200, 0.3, 7.8}));
    }
    QCOMPARE(removed, 2);
    QVERIFY(plateAt(mesh, QPointF(2 * d, 9 * d))->isShownRemoved());
    QVERIFY(plateAt(mesh, QPointF(4 * d, 8 * d))->isShownRemoved());
    QCOMPARE(plateAt(mesh, QPointF(3 * d, 9 * d))->brush().color(), QColor(Qt::darkGreen));
}

void TestModelImport::exportedModelComesBack() {
    // The cantilever example after an optimization: some elements removed, one non-design,
    // saved as text with "Export Model"'s switches.
    EvolveScene original;
    QString error;
    QVERIFY2(ProjectFile::open(&original, QStringLiteral(STRUKTA_EXAMPLES_DIR "/cantilever.xml"),
                               &error),
             qPrintable(error));
    EvolveMesh* mesh = original.meshItem();
    QVERIFY(mesh);
    QList<int> removed;
    int active = 0;
    for (PlateItem* plate : mesh->plates()) {
        if (!plate->isOn())
            continue;
        // Marks every seventh active plate, recording its 1-based position among the active
        // plates. The import must then give back the same positions.
        if (++active % 7 == 0) {
            plate->setShownRemoved(true);
            removed.append(active);
        }
    }
    // More than 10 marks means at least 77 active plates in the example.
    QVERIFY(removed.size() > 10);
    // Both switches on, so the text carries doubled properties and soft marking, as "Export Model"
    // writes it.
    const QString text = ModelWriter(mesh, {true, true}).writeModel(QStringLiteral("BMesh"));

    EvolveScene imported;
    // Parameters are set before the import so the check below can show the import clears them.
    imported.setOptimizationParameters(OptimizationParameters{});
    QVERIFY2(ModelImport::importModelText(&imported, text, &error), qPrintable(error));
    // The imported design remembers no optimization values of the one it replaced.
    QVERIFY(!imported.optimizationParameters());
    EvolveMesh* copy = imported.meshItem();
    QVERIFY(copy);
    // The same plates in the same order: active ones, and among them the removed ones.
    int copyActive = 0;
    QList<int> copyRemoved;
    for (PlateItem* plate : copy->plates()) {
        if (!plate->isOn())
            continue;
        ++copyActive;
        if (plate->isShownRemoved()) {
            copyRemoved.append(copyActive);
            QCOMPARE(plate->brush().color(), QColor(Qt::white));
        } else {
            QCOMPARE(plate->brush().color(), QColor(Qt::darkGreen));
        }
    }
    QCOMPARE(copyActive, active);
    QCOMPARE(copyRemoved, removed);
    const QList<LoadItem*> loads = meshChildren<LoadItem>(copy);
    QCOMPARE(loads.size(), 1);
    QCOMPARE(loads.first()->xForce(), 0.0);
    // The load's y force must come back equal to the original's, and its x force as 0.
    QCOMPARE(loads.first()->yForce(), meshChildren<LoadItem>(mesh).first()->yForce());
    const QList<FreedomItem*> constraints = meshChildren<FreedomItem>(copy);
    QCOMPARE(constraints.size(), 21);
    for (const FreedomItem* constraint : constraints)
        QCOMPARE(constraint->freedom(), 3);
}

// Node ids are j * 31 + i + 1 over 31 columns and 4 rows, written with padding and only four
// decimals. The import must snap 0.0333 and 0.0667 onto the 1/30 m grid. The text has no *model
// header or closing records, and is still accepted.
void TestModelImport::roundedCoordinatesFindTheirNodes() {
    // 30 x 3 cells of 1/30 m with coordinates written to four decimals, as in the engine's
    // snapshots: 0.0333, 0.0667, ..., 1.0000.
    QString text;
    auto id = [](int i, int j) { return j * 31 + i + 1; };
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 30; ++i)
            text += QStringLiteral("*node<%1, 0, %2, %3, 0 >\n")
                        .arg(id(i, j), 6)
                        .arg(i / 30.0, 9, 'f', 4)
                        .arg(j / 30.0, 9, 'f', 4);
    // The 30 elements fill only the middle row of cells (j = 1), so the grid has 30 active plates.
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("*quad4<%1, 2, 2, %2, %3, %4, %5, 0 >\n")
                    .arg(i + 1)
                    .arg(id(i, 1))
                    .arg(id(i + 1, 1))
                    .arg(id(i + 1, 2))
                    .arg(id(i, 2));
    // id(30, 3) is 124, the node at (1 m, 0.1 m). With x fixed at 0 and y free, its freedom is 1.
    text += QStringLiteral("*constraint< 1, %1, 0.000000, free >\n").arg(id(30, 3));
    text += doubledProperties;
    EvolveScene scene;
    QString error;
    QVERIFY2(ModelImport::importModelText(&scene, text, &error), qPrintable(error));
    EvolveMesh* mesh = scene.meshItem();
    int active = 0;
    for (PlateItem* plate : mesh->plates())
        active += plate->isOn() ? 1 : 0;
    QCOMPARE(active, 30);
    const QList<FreedomItem*> constraints = meshChildren<FreedomItem>(mesh);
    QCOMPARE(constraints.size(), 1);
    QCOMPARE(constraints.first()->freedom(), 1);
    // Node (1 m, 0.1 m) is the top-right corner of the model: y upwards.
    QCOMPARE(constraints.first()->node()->id,
             mesh->nodeAt(QPointF(30 * scene.pixelNodeDistance(), 0))->id);
}

// Each row pairs a file's text with a part of the error that must name why it is refused. A null
// text means no file is written at all.
void TestModelImport::failedImportKeepsTheDesign_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("one column of nodes")
        << "*node<1,0,0,0,0>\n*node<2,0,0,1,0>\n*quad4<1,1,2,1,2,2,1,0>"
        << "1 distinct x and 2 distinct y";
    QTest::newRow("nodes only after the elements")
        << "*quad4<1,1,2,1,2,3,4,0>\n*node<1,0,0,0,0>\n*node<2,0,1,1,0>"
        << "0 distinct x";
    QTest::newRow("not a model") << "<scene/>"
                                 << "0 distinct x and 0 distinct y";
    // Null text, so failedImportKeepsTheDesign writes no file and the path does not exist.
    QTest::newRow("missing file") << QString() << "could not be opened";
    // Grids the engine cannot take: refused before anything is built.
    const QString twoElements = "*node<1,0,0,0,0>\n*node<2,0,%1,0,0>\n*node<3,0,%2,0,0>\n"
                                "*node<4,0,0,0.1,0>\n*node<5,0,%1,0.1,0>\n*node<6,0,%2,0.1,0>\n"
                                "*quad4<1,1,2,1,2,5,4,0>\n*quad4<2,1,2,2,3,6,5,0>";
    // Nodes at x 0, 0.1 and 1000 m: a 0.1 m grid stretched over 1000 m is too many nodes to lay
    // out.
    QTest::newRow("a column of nodes at 1000 m")
        << twoElements.arg("0.1", "1000") << "more than the 250000 the workbench lays out";
    // Nodes at x 0, 1e-9 and 0.1 m: the 1e-9 m step makes the grid over 0.1 m far too fine.
    QTest::newRow("two nodes 1e-9 m apart")
        << twoElements.arg("1e-9", "0.1") << "more than the 250000 the workbench lays out";
    QTest::newRow("a coordinate that is no number")
        << twoElements.arg("0.1", "nan") << "holds coordinates that are no finite numbers";
    QTest::newRow("node off the square grid")
        << "*node<1,0,0,0,0>\n*node<2,0,1,0,0>\n*node<3,0,2.5,1,0>\n*node<4,0,0,1,0>\n"
           "*quad4<1,1,2,1,2,3,4,0>"
        << "node 3 of element 1 at (2.5 m, 1 m) lies off the square grid of 1 m";
    QTest::newRow("plates that are no squares")
        << "*node<1,0,0,0,0>\n*node<2,0,1,0,0>\n*node<3,0,1,2,0>\n*node<4,0,0,2,0>\n"
           "*quad4<1,1,2,1,2,3,4,0>"
        << "1 m apart in x and 2 m apart in y";
    QTest::newRow("generation from a missing node")
        << "*node<1,0,0,0,0>\n*node<2,0,0,1,0>\n*gnode<3,9,10,1,0>"
        << "line 3: *gnode refers to the missing base node 9";
}

// Both models span 0.8 m by 0.4 m: 8 x 4 cells of 0.1 m, or 80 x 40 cells of 0.01 m.
void TestModelImport::shippedEngineModelsImport_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("spacing");
    QTest::newRow("cantilever") << "cantilever.txt" << 8 << 4 << 0.1;
    QTest::newRow("fine cantilever") << "cantilever-fine.txt" << 80 << 40 << 0.01;
}

// The engine's examples give their nodes and elements by generation records: all of them come
// in, with the supports along the left edge and the load at the middle of the right edge.
void TestModelImport::shippedEngineModelsImport() {
    QFETCH(QString, name);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(double, spacing);
    EvolveScene scene;
    QString error;
    QVERIFY2(
        ModelImport::importFile(&scene, QStringLiteral(STRUKTA_EXAMPLES_DIR "/") + name, &error),
        qPrintable(error));
    EvolveMesh* mesh = scene.meshItem();
    QVERIFY(mesh);
    // The pixel spacing times the scale must give back the file's spacing in metres within 1e-9.
    QVERIFY(qAbs(scene.pixelNodeDistance() * scene.mmInPixel() - spacing) < 1e-9);
    const double d = scene.pixelNodeDistance();
    int active = 0;
    for (PlateItem* plate : mesh->plates()) {
        if (!plate->isOn())
            continue;
        ++active;
        // The first polygon point of every active plate must lie inside the columns x rows block
        // of cells.
        const QPointF corner = plate->polygon().at(0);
        QVERIFY(corner.x() < columns * d + 1e-6 && corner.y() < rows * d + 1e-6);
    }
    QCOMPARE(active, columns * rows);
    int constraints = 0;
    int loads = 0;
    for (QGraphicsItem* child : mesh->childItems()) {
        // qgraphicsitem_cast yields null unless the child's type matches, so each child counts as
        // at most one of the two.
        if (auto* freedom = qgraphicsitem_cast<FreedomItem*>(child)) {
            ++constraints;
            QCOMPARE(freedom->freedom(), 3);
            // Node x is in scene pixels, so 0 is the left edge of the model.
            QVERIFY(qAbs(freedom->node()->x) < 1e-9);
        } else if (auto* load = qgraphicsitem_cast<LoadItem*>(child)) {
            ++loads;
            QVERIFY(qAbs(load->node()->x - columns * d) < 1e-6);
            // rows / 2 is integer division: 4 rows put the load at 2d, 40 rows at 20d, the middle
            // of the right edge for these even row counts.
            QVERIFY(qAbs(load->node()->y - rows / 2 * d) < 1e-6);
        }
    }
    // A support on every node of the left edge: 5 for 4 rows, 41 for 40 rows.
    QCOMPARE(constraints, rows + 1);
    QCOMPARE(loads, 1);
}

namespace {
// The largest displacement components (ux, uy, signed) of a model the engine analyses in dir.
QPointF largestDisplacements(const QString& dir, const QString& model, const QString& resultBase) {
    // Runs the engine on the model in dir and waits up to 120 s. A timeout or a nonzero exit code
    // returns NaN, which the caller's isfinite check rejects.
    QProcess engine;
    engine.setWorkingDirectory(dir);
    engine.start(QStringLiteral(TOPAX_EXE), {model});
    if (!engine.waitForFinished(120000) || engine.exitCode() != 0)
        return QPointF(qQNaN(), qQNaN());
    QFile file(dir + "/" + resultBase + ".ndp");
    if (!file.open(QIODevice::ReadOnly))
        return QPointF(qQNaN(), qQNaN());
    const QByteArray bytes = file.readAll();
    QPointF largest;
    // Reads the .ndp file as records of 48 bytes and takes the first two doubles of each as ux and
    // uy. A trailing partial record is skipped.
    for (qsizetype at = 0; at + 48 <= bytes.size(); at += 48) {
        double u[2];
        std::memcpy(u, bytes.constData() + at, sizeof u);
        // Keeps the signed value of largest magnitude for each component. An empty file leaves (0,
        // 0).
        if (std::abs(u[0]) > std::abs(largest.x()))
            largest.setX(u[0]);
        if (std::abs(u[1]) > std::abs(largest.y()))
            largest.setY(u[1]);
    }
    return largest;
}
} // namespace

// The fine cantilever (0.01 m thick, a downward load at the tip) imported and analysed from the
// workbench bends down by what the engine computes from the file itself, and its exported
// model keeps the thickness.
void TestModelImport::importedModelAnalysesAsTheFileSays() {
    const QString source = QStringLiteral(STRUKTA_EXAMPLES_DIR "/cantilever-fine.txt");
    QTemporaryDir direct;
    // The untouched file runs through the engine directly, giving the reference result under its
    // own result name "cantilever".
    QVERIFY(QFile::copy(source, direct.filePath(QStringLiteral("model.txt"))));
    const QPointF expected = largestDisplacements(direct.path(), "model.txt", "cantilever");
    QVERIFY(std::isfinite(expected.y()));
    // A negative uy means the tip bends down.
    QVERIFY(expected.y() < 0);

    EvolveScene scene;
    QString error;
    QVERIFY2(ModelImport::importFile(&scene, source, &error), qPrintable(error));
    // The workbench's model text, written with default options from the imported mesh, must carry
    // the file's 0.01 thickness.
    const QString model = ModelWriter(scene.meshItem(), {}).writeModel(QStringLiteral("BMesh"));
    QVERIFY(model.contains(QLatin1String("*thickness<0.01 >")));
    QTemporaryDir workbench;
    QFile file(workbench.filePath(QStringLiteral("BMesh.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(model.toUtf8());
    file.close();
    const QPointF computed = largestDisplacements(workbench.path(), "BMesh.txt", "BMesh");
    // The tolerance is relative: 1e-9 of the reference tip deflection.
    QVERIFY2(std::abs(computed.y() - expected.y()) <= 1e-9 * std::abs(expected.y()),
             qPrintable(QStringLiteral("%1 against %2")
                            .arg(computed.y(), 0, 'g', 17)
                            .arg(expected.y(), 0, 'g', 17)));
    // x is held to the same bound scaled by the y deflection, so a near-zero ux is not measured
    // against its own tiny size.
    QVERIFY(std::abs(computed.x() - expected.x()) <= 1e-9 * std::abs(expected.y()));

    // The export writes the thickness back.
    const QString exported = workbench.filePath(QStringLiteral("exported.txt"));
    // exportModelTo returns an empty string when it succeeds.
    QCOMPARE(ModelWriter::exportModelTo(scene.meshItem(), exported), QString());
    QFile back(exported);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QVERIFY(back.readAll().contains("*thickness<0.01 >"));
}

// Builds a meshed design and records its project text and undo count. A refused import must then
// change neither.
void TestModelImport::failedImportKeepsTheDesign() {
    QFETCH(QString, text);
    QFETCH(QString, reason);
    EvolveScene scene;
    auto* rectangle = new EvolveRectangle(QRectF(0, 0, 300, 200));
    rectangle->setEvolveMode(Design);
    scene.addItem(rectangle);
    scene.createMesh();
    const QString before = writeProject(&scene);
    const int steps = applicationUndoStack()->count();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("model.txt"));
    if (!text.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written as Latin-1, so each text is stored one byte per character.
        file.write(text.toLatin1());
    }
    QString error;
    QVERIFY(!ModelImport::importFile(&scene, path, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // The error must name the file's path as well as the reason.
    QVERIFY(error.contains(path));
    QCOMPARE(writeProject(&scene), before);
    QCOMPARE(applicationUndoStack()->count(), steps);
}

QTEST_MAIN(TestModelImport)
#include "tst_modelimport.moc"
