// The project file: decoding, the whole-document check, and writing and reading real scenes.
#include "project/projectcheck.h"
#include "project/projectfile.h"

#include "app/mainwindow.h"

#include "drawing/evolveellipse.h"
#include "drawing/evolvepolygon.h"
#include "drawing/evolverectangle.h"
#include "drawing/evolvescene.h"
#include "engine_link/materials.h"
#include "engine_link/resultdisplay.h"
#include "loads/distributedloaditem.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/undostack.h"

#include <QAction>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <memory>

namespace {

// Collects the scene's items of type T that have no parent, bottom to top in stacking order. Items
// attached to the mesh are children of it, so they are left out; this is how a test tells a
// scene-level load from its node-attached copy. The static_cast is sound only because type() was
// matched against T::Type first.
template <typename T> QList<T*> topLevel(EvolveScene& scene) {
    QList<T*> found;
    for (QGraphicsItem* item : scene.items(Qt::AscendingOrder))
        if (!item->parentItem() && item->type() == T::Type)
            found.append(static_cast<T*>(item));
    return found;
}

// Only direct children of the mesh are searched, filtered by their type() against T::Type; nothing
// deeper is visited.
template <typename T> QList<T*> meshChildren(EvolveMesh* mesh) {
    QList<T*> found;
    for (QGraphicsItem* item : mesh->childItems())
        if (item->type() == T::Type)
            found.append(static_cast<T*>(item));
    return found;
}

// A meshed design with a shape of every kind, point and distributed loads, constraints, a plate
// switched off by hand and both materials, built through the scene and the mesh.
void buildDesign(EvolveScene& scene) {
    // An x of 123.4567 has seven significant digits, so a writer keeping six would give 123.457
    // and the round trip below would not reproduce the document.
    auto* ellipse = new EvolveEllipse(QRectF(123.4567, 100, 200, 150));
    ellipse->setEvolveMode(Design);
    ellipse->setMaterial(MaterialRecord{1e11, 0.25, 5000});
    // The rising z values 1 to 4 set a stacking order; the round trip expects shapes back at z 0
    // but still in this order.
    ellipse->setZValue(1);
    scene.addItem(ellipse);
    auto* rectangle = new EvolveRectangle(QRectF(100, 300, 400, 200));
    rectangle->setEvolveMode(NonDesign);
    rectangle->setZValue(2);
    scene.addItem(rectangle);
    // The hole lies wholly inside the non-design rectangle: x 200 to 300 within 100 to 500, y 350
    // to 450 within 300 to 500.
    auto* hole = new EvolveRectangle(QRectF(200, 350, 100, 100));
    hole->setEvolveMode(Subtraction);
    hole->setZValue(3);
    scene.addItem(hole);
    // moveTo, two lineTo and closeSubpath give four path elements, because closing adds a line
    // back to the start; the round trip checks for 4.
    QPainterPath triangle;
    triangle.moveTo(600, 100);
    triangle.lineTo(900, 100);
    triangle.lineTo(750, 400);
    triangle.closeSubpath();
    auto* polygon = new EvolvePolygon();
    polygon->setPath(triangle);
    polygon->setEvolveMode(Design);
    polygon->setZValue(4);
    scene.addItem(polygon);

    // Typed Force-Y 10 (upwards): the scene-level item holds -10 (screen y points down).
    auto* load = new LoadItem(LoadItem::nextId());
    load->setForces(5, -10);
    load->setAccelerations(1.5, -2.5);
    // At y 200 the triangle spans x 650 to 850, so the anchor at 750 lies inside the design
    // region.
    load->setAnchorPoint(750, 200);
    scene.addItem(load);
    auto* freedom = new FreedomItem(FreedomItem::nextId());
    freedom->setFreedom(3);
    // The constraint at (150, 450) is inside the non-design rectangle and left of the hole, which
    // starts at x 200.
    freedom->setPos(150, 450);
    scene.addItem(freedom);
    auto* distributed = new DistributedLoadItem(DistributedLoadItem::nextId());
    distributed->setForces(0, -30);
    distributed->setPos(100, 300);
    // A zero-height rectangle, so every corner of the polygon lies on one segment, 200 pixels long
    // from the item's position: along the rectangle's top edge from x 100 to 300 at y 300.
    distributed->setLine(QPolygonF(QRectF(0, 0, 200, 0)));
    scene.addItem(distributed);

    // The remembered load parameters hold the typed y of 10, not the -10 of the item; the round
    // trip reads back 10 and 30 from these.
    scene.setLastLoadParameters({5, 10, 1.5, -2.5});
    scene.setLastDistributedLoadParameters({0, 30, 0, 0});
    scene.setLastFreedom(2);
    // The mesh has to exist before a plate can be looked up in it below.
    scene.createMesh();

    EvolveMesh* mesh = scene.meshItem();
    QVERIFY(mesh);
    // The first plate that is on is switched off, so the file must also carry a plate whose state
    // differs from what meshing gave it; the QVERIFY guarantees one was found.
    const auto on = std::find_if(mesh->plates().begin(), mesh->plates().end(),
                                 [](PlateItem* plate) { return plate->isOn(); });
    QVERIFY(on != mesh->plates().end());
    (*on)->switchOff(false);

    // The materials are set through static setters shared by every scene, so the round trip has to
    // clear them before reading to show that they come from the file.
    Materials::setDesign(Material{3e11, 0.2, 7000});
    Materials::setNonDesign(Material{1.5e10, 0.35, 2400});
}

} // namespace

// A Qt Test class: each private slot is one test function, and a slot ending in _data fills the
// rows that QFETCH and QTEST read in the slot of the same name.
class TestProjectFile : public QObject {
    Q_OBJECT
private slots:
    void decodeEncodings_data();
    void decodeEncodings();
    void checkDocument_data();
    void checkDocument();
    void roundTripOfAMeshedDesign();
    void optimizationParametersAreRemembered();
    void savingWhileDeformedKeepsNodePositions();
    void numbersReadBackExactly_data();
    void numbersReadBackExactly();
    void sixDigitFilesKeepLoadsAndSupports();
    void meshMadeWhileSubtractingOpens();
    void plateThicknessIsOptional();
    void nodeSpacingFollowsAttributeOrder_data();
    void nodeSpacingFollowsAttributeOrder();
    void projectWithoutMesh();
    void unreadableFileKeepsTheDesign_data();
    void unreadableFileKeepsTheDesign();
    void damagedPartsAreReported_data();
    void damagedPartsAreReported();
    void saveReplacesTheFileOrSaysWhy();
    void openInTheWindow();
    void examplesOpenReadyToRun_data();
    void examplesOpenReadyToRun();
};

// The same text is offered as UTF-8, as Latin-1 with and without a declaration, behind a UTF-8
// byte order mark, and followed by a NUL and trailing bytes. The Latin-1 bytes are not valid
// UTF-8, yet decoding must still give the umlaut, and the mark must be dropped from the result.
void TestProjectFile::decodeEncodings_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString umlaut = QStringLiteral("<scene a=\"M\u00fcller\"/>");
    QTest::newRow("utf-8 without declaration") << umlaut.toUtf8() << umlaut;
    QTest::newRow("latin-1 without declaration") << umlaut.toLatin1() << umlaut;
    QTest::newRow("latin-1 declared")
        << (QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + umlaut.toLatin1())
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + umlaut;
    QTest::newRow("byte order mark") << (QByteArray("\xEF\xBB\xBF") + umlaut.toUtf8()) << umlaut;
    // The explicit size 16 keeps the NUL and the seven bytes after it; without it the QByteArray
    // constructor would stop at the NUL.
    QTest::newRow("cut at the first NUL byte")
        << QByteArray("<scene/>\0garbage", 16) << QStringLiteral("<scene/>");
}

void TestProjectFile::decodeEncodings() {
    QFETCH(QByteArray, bytes);
    // QTEST compares the decoded string against the row's "text" column.
    QTEST(ProjectFile::decode(bytes), "text");
}

void TestProjectFile::checkDocument_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");
    QTest::newRow("readable") << "<?xml version=\"1.0\"?>\n<scene>\n<mesh/>\n</scene>\n"
                              << 0 << QString();
    QTest::newRow("latin-1 declared, decoded")
        << QString::fromUtf8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><scene a=\"\u00e9\"/>")
        << 0 << QString();
    QTest::newRow("empty") << "" << 1 << "Premature end of document.";
    QTest::newRow("truncated") << "<?xml version=\"1.0\"?>\n<scene>\n<mesh>\n<plate id=\"1\"" << 4
                               << "Premature end of document.";
    QTest::newRow("mismatched tag")
        << "<scene>\n<mesh>\n</scene>" << 3 << "Opening and ending tag mismatch.";
    QTest::newRow("other document")
        << "<html>\n<body/></html>" << 1 << "the document element is <html>, not <scene>";
    QTest::newRow("not xml") << "*model<BMesh, 2, 1 >" << 1 << "Start tag expected.";
}

// The line is compared only when there is a reason, since a readable document carries no line that
// matters.
void TestProjectFile::checkDocument() {
    QFETCH(QString, text);
    const ProjectFile::Problem problem = ProjectFile::check(text);
    QTEST(problem.reason, "reason");
    if (!problem.reason.isEmpty())
        QTEST(int(problem.line), "line");
}

// Builds the design, writes it, reads it into a fresh scene and checks that nothing is lost: the
// document, materials, remembered parameters, shapes, plates, loads and constraints.
void TestProjectFile::roundTripOfAMeshedDesign() {
    EvolveScene original;
    buildDesign(original);
    // QVERIFY inside buildDesign returns only from that helper, so the caller must check for a
    // failure itself before going on.
    if (QTest::currentTestFailed())
        return;
    const QString text = writeProject(&original);

    // The y sign rules: the scene-level load (holding -10) is written as 10, its node-attached
    // copy (holding the typed 10) as -10.
    QVERIFY(text.contains(QStringLiteral("<force xforce=\"5\" yforce=\"10\" accelx=\"1.5\" "
                                         "accely=\"-2.5\" radius=\"32\"")));
    QVERIFY(text.contains(QStringLiteral("<force xforce=\"5\" yforce=\"-10\"")));
    QVERIFY(text.contains(QStringLiteral("<Design yMod=\"3e+11\" poisson=\"0.2\" "
                                         "density=\"7000\"/>")));

    Materials::setDesign(Material{});
    Materials::setNonDesign(Material{});
    EvolveScene copy;
    // A command is pushed first, so a count of 0 after reading shows that reading cleared the undo
    // stack, not that it was empty already.
    applicationUndoStack()->push(new QUndoCommand(QStringLiteral("before")));
    QCOMPARE(readProject(&copy, text), QStringList());
    QCOMPARE(applicationUndoStack()->count(), 0);

    // Writing the loaded design again gives the same document.
    QCOMPARE(writeProject(&copy), text);

    QCOMPARE(Materials::design(), (Material{3e11, 0.2, 7000}));
    QCOMPARE(Materials::nonDesign(), (Material{1.5e10, 0.35, 2400}));
    QCOMPARE(copy.lastFreedom(), 2);
    QCOMPARE(copy.lastLoadParameters().yforce, 10.0);
    QCOMPARE(copy.lastDistributedLoadParameters().yforce, 30.0);

    // Shapes come back at z 0 in their stacking order, with kinds and materials.
    const QList<EvolveRectangle*> rectangles = topLevel<EvolveRectangle>(copy);
    // In ascending stacking order the non-design rectangle (z 2) comes before the hole (z 3).
    QCOMPARE(rectangles.size(), 2);
    QCOMPARE(rectangles.at(0)->evolveMode(), int(NonDesign));
    QCOMPARE(rectangles.at(1)->evolveMode(), int(Subtraction));
    QCOMPARE(rectangles.at(0)->zValue(), 0.0);
    QCOMPARE(topLevel<EvolveEllipse>(copy).first()->material(), (MaterialRecord{1e11, 0.25, 5000}));
    QCOMPARE(topLevel<EvolvePolygon>(copy).first()->path().elementCount(), 4);

    // Every plate comes back in its state, the one switched off by hand included.
    EvolveMesh* before = original.meshItem();
    EvolveMesh* after = copy.meshItem();
    QVERIFY(after);
    QCOMPARE(after->plates().size(), before->plates().size());
    int active = 0;
    for (int i = 0; i < before->plates().size(); ++i) {
        QCOMPARE(after->plates().at(i)->isOn(), before->plates().at(i)->isOn());
        if (before->plates().at(i)->isOn()) {
            ++active;
            // The region kind is compared only for plates that are on.
            QCOMPARE(after->plates().at(i)->evolveMode(), before->plates().at(i)->evolveMode());
        }
    }
    // At least one plate must be active, or the kind comparison above never ran.
    QVERIFY(active > 0);

    // Loads keep their y component and sit on the nodes they were written for.
    const QList<LoadItem*> scenelevel = topLevel<LoadItem>(copy);
    QCOMPARE(scenelevel.size(), 1);
    QCOMPARE(scenelevel.first()->yForce(), -10.0);
    const QList<LoadItem*> attached = meshChildren<LoadItem>(after);
    QCOMPARE(attached.size(), 1);
    QCOMPARE(attached.first()->yForce(), 10.0);
    QVERIFY(attached.first()->node());
    // The attached load sits exactly on its node, and the node lists the load among its own loads,
    // so the link holds both ways.
    QCOMPARE(attached.first()->node()->pos(), attached.first()->anchorPoint());
    QVERIFY(attached.first()->node()->loads.contains(attached.first()));
    const QList<FreedomItem*> constraints = meshChildren<FreedomItem>(after);
    QCOMPARE(constraints.size(), 1);
    QCOMPARE(constraints.first()->freedom(), 3);
    QVERIFY(constraints.first()->node()->constraints.contains(constraints.first()));
    // The number of attached distributed loads is not fixed here; only that reading gives back as
    // many as the original mesh had.
    QCOMPARE(meshChildren<DistributedLoadItem>(after).size(),
             meshChildren<DistributedLoadItem>(before).size());
}

// The last accepted optimization parameters travel with the design as one optional element:
// a file without it (as older workbenches wrote) opens with none remembered, and a reader that
// passes over the element sees exactly the document it would have written itself.
void TestProjectFile::optimizationParametersAreRemembered() {
    EvolveScene original;
    buildDesign(original);
    if (QTest::currentTestFailed())
        return;
    // With no parameters remembered, no optimization element is written at all.
    const QString without = writeProject(&original);
    QVERIFY(!without.contains(QStringLiteral("<optimization")));

    const OptimizationParameters typed{3.5, 0.45, 0.25, 80, 40, false};
    original.setOptimizationParameters(typed);
    const QString with = writeProject(&original);
    // The pattern removes the element together with the newline and indentation before it.
    // Equality with the plain document then shows that the element is the only difference between
    // the two writes.
    static const QRegularExpression element(QStringLiteral("\\n *<optimization [^>]*/>"));
    QCOMPARE(QString(with).remove(element), without);

    EvolveScene copy;
    QCOMPARE(readProject(&copy, with), QStringList());
    // Every remembered field, including the flag, must read back equal.
    QCOMPARE(copy.optimizationParameters(), std::optional(typed));
    QCOMPARE(writeProject(&copy), with);
    // The materials in the file are still the ones buildDesign set.
    QCOMPARE(Materials::design(), (Material{3e11, 0.2, 7000}));

    // Opening a file without the element forgets what the scene remembered before.
    QCOMPARE(readProject(&copy, without), QStringList());
    QVERIFY(!copy.optimizationParameters());

    // Attributes that are missing keep the defaults.
    QString partial = without;
    // A bare element carrying one attribute is inserted before the <property> element; every other
    // field must take the default of a default-constructed OptimizationParameters.
    partial.replace(QStringLiteral("<property>"),
                    QStringLiteral("<optimization maxIterations=\"75\"/><property>"));
    QCOMPARE(readProject(&copy, partial), QStringList());
    OptimizationParameters expected;
    expected.maxIterations = 75;
    QCOMPARE(copy.optimizationParameters(), std::optional(expected));
}

// Opens a shipped example. STRUKTA_EXAMPLES_DIR is a string literal joined to the file name at
// compile time.
void TestProjectFile::savingWhileDeformedKeepsNodePositions() {
    EvolveScene scene;
    QString error;
    QVERIFY2(
        ProjectFile::open(&scene, QStringLiteral(STRUKTA_EXAMPLES_DIR "/cantilever.xml"), &error),
        qPrintable(error));
    EvolveMesh* mesh = scene.meshItem();
    QVERIFY(mesh);
    const QString undeformed = writeProject(&scene);
    // As after an analysis: every node displaced, the deformed shape shown; the attached loads
    // and constraints follow it.
    for (MeshNode* node : mesh->nodes()) {
        // Every node is displaced by (7, 3) from its undeformed x and y.
        node->deformedX = node->x + 7;
        node->deformedY = node->y + 3;
    }
    mesh->setDisplacementsLoaded(true);
    ResultDisplay::showDisplacements(mesh, true);
    // The example carries one node-attached load, as examplesOpenReadyToRun checks; first() relies
    // on that.
    LoadItem* load = meshChildren<LoadItem>(mesh).first();
    const QPointF shown = load->anchorPoint();
    // With displacements shown, the load's anchor is offset by the displacement (7, 3) from its
    // node's pos().
    QCOMPARE(shown, load->node()->pos() + QPointF(7, 3));

    // The file keeps undeformed positions. Writing does not end the deformed display or move the
    // shown load back.
    QCOMPARE(writeProject(&scene), undeformed);
    QVERIFY(mesh->areDisplacementsShown());
    QCOMPARE(load->anchorPoint(), shown);
}

// Each row gives a double and the shortest text that reads back as the same value. For example,
// 0.1 + 0.2 needs seventeen digits, 2e11 takes exponent form, and negative zero is written as
// plain 0.
void TestProjectFile::numbersReadBackExactly_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("written");
    QTest::newRow("seven digits") << 123.4567 << "123.4567";
    QTest::newRow("a third") << 1.0 / 3.0 << "0.3333333333333333";
    QTest::newRow("a sum off by one bit") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("spacing of 0.05 m at 3 m width") << 0.05 / 0.003 << "16.666666666666668";
    QTest::newRow("exponent form") << 2e11 << "2e+11";
    QTest::newRow("small") << 0.000123456789 << "0.000123456789";
    QTest::newRow("negative zero") << -0.0 << "0";
}

// Every number is written in the shortest form that reads back as the same double.
void TestProjectFile::numbersReadBackExactly() {
    QFETCH(double, value);
    EvolveScene scene;
    auto* rectangle = new EvolveRectangle(QRectF(value, 1, 10, 20));
    rectangle->setEvolveMode(Design);
    scene.addItem(rectangle);
    const QString text = writeProject(&scene);
    QFETCH(QString, written);
    // The value is the rectangle's x, so it comes first in the four comma-separated dimensions.
    QVERIFY2(text.contains("dimensions=\"" + written + ",1,10,20\""), qPrintable(text));
    EvolveScene copy;
    readProject(&copy, text);
    // Adding 0.0 turns -0.0 into +0.0, which is what the written "0" reads back as; every other
    // value is unchanged by it.
    QCOMPARE(topLevel<EvolveRectangle>(copy).first()->rect().x(), value + 0.0);
}

// The design a user saved and could not get back: 3 m display width, a 0.05 m mesh, supports
// along the left edge of a 2 x 1 m rectangle and a load, in a file that (as older versions
// wrote it) keeps six significant digits. Every support and the load come back on their nodes,
// without a word.
void TestProjectFile::sixDigitFilesKeepLoadsAndSupports() {
    EvolveScene scene;
    // The scale is chosen so that the scene's width is 3 m. The later check that 0.05 m becomes
    // 16.6667 pixels means m is 0.003 here.
    scene.setMmInPixel(3.0 / scene.sceneRect().width());
    const double m = scene.mmInPixel();
    // The 2 x 1 m rectangle at (0.2, 0.3) m becomes pixels by dividing by m: with m at 0.003 it
    // starts at x 66.67 and y 100.
    auto* rectangle = new EvolveRectangle(QRectF(0.2 / m, 0.3 / m, 2.0 / m, 1.0 / m));
    rectangle->setEvolveMode(Design);
    scene.addItem(rectangle);
    scene.setPixelNodeDistance(0.05 / m);
    scene.createMesh();
    EvolveMesh* mesh = scene.meshItem();
    QVERIFY(mesh);
    // The spacing is taken from the mesh itself, so the positions below are exact multiples of
    // what it uses: about 16.667, which makes the rectangle's left edge 4d and its top 6d.
    const double d = mesh->pixelNodeDistance();
    // j runs from 0 to 20, so there are 21 supports at x 4d, from y 6d down to 26d: the whole left
    // edge, because the rectangle is 1 m or 20d high.
    for (int j = 0; j <= 20; ++j) {
        auto* support = new FreedomItem(FreedomItem::nextId());
        support->setFreedom(3);
        support->setPos(4 * d, 6 * d + j * d);
        scene.addItem(support);
        // absorbItem makes the support a child of the mesh; the count of 21 mesh children below
        // depends on it.
        mesh->absorbItem(support);
    }
    auto* load = new LoadItem(LoadItem::nextId());
    load->setForces(0, 1000);
    // The rectangle is 2 m, or 40d, wide, so (44d, 26d) is its bottom-right corner.
    load->setAnchorPoint(44 * d, 26 * d);
    scene.addItem(load);
    mesh->absorbItem(load);
    auto* distributed = new DistributedLoadItem(DistributedLoadItem::nextId());
    distributed->setForces(0, 50);
    // The line runs 10d along the top edge from x 10d to 20d, so it covers eleven nodes.
    distributed->setPos(10 * d, 6 * d);
    distributed->setLine(QPolygonF(QRectF(0, 0, 10 * d, 0)));
    scene.addItem(distributed);
    mesh->absorbItem(distributed);
    QCOMPARE(meshChildren<FreedomItem>(mesh).size(), 21);

    // Every number as the older writer kept it: six significant digits.
    QString text = writeProject(&scene);
    // Only numbers with a decimal point are matched, with an optional exponent, so integer values
    // are left as written.
    static const QRegularExpression numberPattern(QStringLiteral("-?\\d+\\.\\d+(e[-+]\\d+)?"));
    // The declaration's version stays as it is.
    qsizetype last = text.indexOf(QStringLiteral("<scene"));
    QString old = text.left(last);
    for (auto it = numberPattern.globalMatch(text, last); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        old += text.mid(last, match.capturedStart() - last);
        // Each match is replaced by its value rounded to six significant digits, so
        // 16.666666666666668 becomes 16.6667.
        old += QString::number(match.captured().toDouble(), 'g', 6);
        last = match.capturedEnd();
    }
    old += text.mid(last);
    // At least one number must have changed, or the test would only repeat the exact round trip.
    QVERIFY(old != text);
    QVERIFY(old.contains(QStringLiteral("pixelNodeDistance=\"16.6667\"")));

    EvolveScene copy;
    QCOMPARE(readProject(&copy, old), QStringList());
    EvolveMesh* reopened = copy.meshItem();
    QVERIFY(reopened);
    const QList<FreedomItem*> supports = meshChildren<FreedomItem>(reopened);
    // All 21 supports come back; each must lie on a node and sit exactly at that node's position,
    // although its stored numbers were rounded.
    QCOMPARE(supports.size(), 21);
    for (const FreedomItem* support : supports) {
        QVERIFY(support->node());
        QCOMPARE(support->pos(), support->node()->pos());
    }
    const QList<LoadItem*> loads = meshChildren<LoadItem>(reopened);
    QCOMPARE(loads.size(), 1);
    QVERIFY(loads.first()->node());
    // The load lands on the node with the same id as in the mesh it was written from.
    QCOMPARE(loads.first()->node()->id, meshChildren<LoadItem>(mesh).first()->node()->id);
    // The distributed load's points lie on nodes again, so it still acts on all eleven.
    const QList<DistributedLoadItem*> lines = meshChildren<DistributedLoadItem>(reopened);
    QCOMPARE(lines.size(), 1);
    for (const QPointF& p : lines.first()->line())
        QVERIFY(reopened->nodeAt(lines.first()->pos() + p));
}

// A mesh made while "Subtraction" was the chosen region kind is saved with that kind, and
// opens.
void TestProjectFile::meshMadeWhileSubtractingOpens() {
    EvolveScene scene;
    auto* rectangle = new EvolveRectangle(QRectF(100, 100, 300, 200));
    rectangle->setEvolveMode(Design);
    scene.addItem(rectangle);
    // The scene's region kind, not the rectangle's, is Subtraction when the mesh is made; the mesh
    // element records it.
    scene.setEvolveMode(Subtraction);
    scene.createMesh();
    const QString text = writeProject(&scene);
    QVERIFY(text.contains(QStringLiteral("<mesh evolvemode=\"2\"")));
    // The whole-document check must accept the kind that was written.
    QCOMPARE(ProjectCheck::check(text).reason, QString());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("subtracting.xml"));
    QString error;
    // The project is saved to a temporary file and opened through the same file path a user would
    // take.
    QVERIFY(ProjectFile::save(&scene, path, &error));
    EvolveScene copy;
    QVERIFY2(ProjectFile::open(&copy, path, &error), qPrintable(error));
    QVERIFY(copy.meshItem());
    QCOMPARE(copy.meshItem()->currentRegionKind(), int(Subtraction));
    // Writing the opened scene again must give the same document.
    QCOMPARE(writeProject(&copy), text);
}

// The plates' thickness is kept in the project only when it is not the metre older files
// imply, and reaches the mesh the file opens with.
void TestProjectFile::plateThicknessIsOptional() {
    EvolveScene scene;
    auto* rectangle = new EvolveRectangle(QRectF(100, 100, 300, 200));
    rectangle->setEvolveMode(Design);
    scene.addItem(rectangle);
    scene.createMesh();
    const QString plain = writeProject(&scene);
    // At the default thickness no thickness attribute is written.
    QVERIFY(!plain.contains(QStringLiteral("thickness=")));
    scene.setPlateThickness(0.0125);
    QCOMPARE(scene.meshItem()->thickness(), 0.0125);
    const QString text = writeProject(&scene);
    QVERIFY(text.contains(QStringLiteral("thickness=\"0.0125\"")));

    EvolveScene copy;
    QCOMPARE(readProject(&copy, text), QStringList());
    QCOMPARE(copy.plateThickness(), 0.0125);
    QVERIFY(copy.meshItem());
    QCOMPARE(copy.meshItem()->thickness(), 0.0125);
    QCOMPARE(writeProject(&copy), text);
    EvolveScene older;
    QCOMPARE(readProject(&older, plain), QStringList());
    // A file without the attribute opens at 1.0, on the scene and on the mesh alike.
    QCOMPARE(older.plateThickness(), 1.0);
    QCOMPARE(older.meshItem()->thickness(), 1.0);
    // A thickness the engine cannot take is refused with the file.
    QString bad = text;
    bad.replace(QStringLiteral("thickness=\"0.0125\""), QStringLiteral("thickness=\"-1\""));
    // The document check refuses a negative thickness and names the attribute in its reason.
    QVERIFY(ProjectCheck::check(bad).reason.contains(QStringLiteral("thickness")));
}

void TestProjectFile::nodeSpacingFollowsAttributeOrder_data() {
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<double>("spacing");
    // In the order the writer uses, the spacing is taken as written.
    QTest::newRow("as written: mmInPixel first")
        << "mmInPixel=\"0.02\" pixelNodeDistance=\"40\"" << 40.0;
    // The scale, set second, rescales the spacing read before it (0.01 / 0.02 x 40).
    QTest::newRow("pixelNodeDistance first")
        << "pixelNodeDistance=\"40\" mmInPixel=\"0.02\"" << 20.0;
}

// Reads a minimal document with an empty mesh element and checks the scale and spacing on the
// scene and on the mesh it gets.
void TestProjectFile::nodeSpacingFollowsAttributeOrder() {
    QFETCH(QString, attributes);
    QFETCH(double, spacing);
    EvolveScene scene;
    QCOMPARE(
        readProject(&scene, "<scene " + attributes + " SceneSize=\"1000,700\"><mesh/></scene>"),
        QStringList());
    // The scale is 0.02 in every row; only the spacing depends on attribute order.
    QCOMPARE(scene.mmInPixel(), 0.02);
    QCOMPARE(scene.pixelNodeDistance(), spacing);
    QVERIFY(scene.meshItem());
    QCOMPARE(scene.meshItem()->pixelNodeDistance(), spacing);
}

void TestProjectFile::projectWithoutMesh() {
    EvolveScene scene;
    auto* rectangle = new EvolveRectangle(QRectF(0, 0, 100, 100));
    rectangle->setEvolveMode(Design);
    scene.addItem(rectangle);
    // Fixed ids of 1 are used here, with no nextId() call.
    auto* load = new LoadItem(1);
    load->setForces(0, -3);
    scene.addItem(load);
    auto* freedom = new FreedomItem(1);
    freedom->setFreedom(1);
    scene.addItem(freedom);
    const QString text = writeProject(&scene);
    // A scene without a mesh is written without any mesh element.
    QVERIFY(!text.contains(QStringLiteral("<mesh")));

    EvolveScene copy;
    // The copy gets a mesh first, so that reading must also remove a mesh that was already there.
    copy.createMesh();
    QVERIFY(copy.meshItem());
    readProject(&copy, text);
    QVERIFY(!copy.hasMesh());
    QCOMPARE(topLevel<EvolveRectangle>(copy).size(), 1);
    QCOMPARE(topLevel<LoadItem>(copy).size(), 1);
    // Without a mesh the load stays at scene level and keeps the -3 it held.
    QCOMPARE(topLevel<LoadItem>(copy).first()->yForce(), -3.0);
    QCOMPARE(topLevel<FreedomItem>(copy).size(), 1);
    QCOMPARE(writeProject(&copy), text);
}

void TestProjectFile::unreadableFileKeepsTheDesign_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty file") << QByteArray() << ", line 1: Premature end of document.";
    QTest::newRow("truncated") << QByteArray("<?xml version=\"1.0\"?>\n<scene mmInPixel=\"0.02\">\n"
                                             "<rectangle dimensions=\"0,0,10,10\"/>\n<mesh>\n<pl")
                               << ", line 5: ";
    QTest::newRow("attribute without quotes")
        << QByteArray("<scene>\n<ellipse dimensions=0,0,1,1/>\n</scene>") << ", line 2: ";
    QTest::newRow("not a project")
        << QByteArray("<svg>\n</svg>") << ", line 1: the document element is <svg>, not <scene>";
    QTest::newRow("model text") << QByteArray("*model<BMesh, 2, 1 >\n*node< 1, 0, 0, 0, 0 >")
                                << ", line 1: ";
}

// The test writes the bytes to a file, opens it over a built design and checks that opening fails
// with the expected message. The design, the undo stack and the file itself must all stay as they
// were. A missing file must fail the same way, naming the file.
void TestProjectFile::unreadableFileKeepsTheDesign() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    EvolveScene scene;
    buildDesign(scene);
    if (QTest::currentTestFailed())
        return;
    const QString before = writeProject(&scene);
    const int steps = applicationUndoStack()->count();
    QString error;
    QVERIFY(!ProjectFile::open(&scene, path, &error));
    // The error begins with the full path, then the line and the reason.
    QVERIFY2(error.startsWith(path + message), qPrintable(error));
    QCOMPARE(writeProject(&scene), before);
    QCOMPARE(applicationUndoStack()->count(), steps);
    // The file is never modified by reading it.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);

    QVERIFY(!ProjectFile::open(&scene, dir.filePath(QStringLiteral("missing.xml")), &error));
    QVERIFY(error.contains(QStringLiteral("missing.xml")));
    QCOMPARE(writeProject(&scene), before);
}

// Each row gives a fragment placed inside <scene>, the one warning expected (empty for none), and
// text the rewritten document must contain (empty for no check).
void TestProjectFile::damagedPartsAreReported_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("rewritten");
    QTest::newRow("short dimensions")
        << "<rectangle dimensions=\"10,20\" evolvemode=\"1\"/>"
        << "line 2: dimensions of <rectangle> has 2 of 4 values; the missing ones read as 0"
        << "<rectangle dimensions=\"10,20,0,0\" evolvemode=\"1\" property=\"2e+11,0.3,7800\"/>";
    QTest::newRow("number that does not convert")
        << "<ellipse dimensions=\"1,2,x3,4\" evolvemode=\"0\" property=\"1e9,0.3,7800\"/>"
        << "line 2: dimensions of <ellipse> is \"x3\", not a number; it reads as 0"
        << "<ellipse dimensions=\"1,2,0,4\" evolvemode=\"0\" property=\"1e+09,0.3,7800\"/>";
    QTest::newRow("unknown element") << "<triangle dimensions=\"1,2,3\"/>"
                                     << "line 2: unknown element <triangle> is left out"
                                     << "";
    QTest::newRow("load outside scene and mesh")
        << "<property><force xforce=\"1\" pos=\"0,0\"/></property>"
        << "line 2: <force> outside <scene> and the mesh is left out"
        << "";
    QTest::newRow("plate without a mesh") << "<plate id=\"3\" on=\"1\"/>"
                                          << "line 2: <plate id=\"3\"> is no plate of the mesh"
                                          << "";
    // The two points whose third field is 1e10 or -7 are dropped without a warning; only the other
    // two are written back.
    QTest::newRow("point types out of range are skipped")
        << "<polygon dimensions=\"0:0:0,10:0:1e10,10:10:1,5:5:-7\" evolvemode=\"0\"/>"
        << ""
        << "<polygon dimensions=\"0:0:0,10:10:1\" evolvemode=\"0\"";
    QTest::newRow("missing attributes read as 0")
        << "<freedom/>"
        << ""
        << "<freedom freedom=\"0\" id=\"0\" pos=\"0,0\"/>";
}

// The fragment is wrapped in a scene element. The whole-document check passes, so any problem
// comes from reading the parts, as a list of warnings.
void TestProjectFile::damagedPartsAreReported() {
    QFETCH(QString, document);
    QFETCH(QString, problem);
    QFETCH(QString, rewritten);
    const QString text = "<scene SceneSize=\"1000,700\">\n" + document + "\n</scene>";
    QVERIFY(ProjectFile::check(text).reason.isEmpty());
    EvolveScene scene;
    const QStringList problems = readProject(&scene, text);
    // A row with no problem expects an empty list rather than a list holding one empty string.
    QCOMPARE(problems, problem.isEmpty() ? QStringList() : QStringList{problem});
    const QString written = writeProject(&scene);
    if (!rewritten.isEmpty())
        QVERIFY2(written.contains(rewritten), qPrintable(written));
}

// The old file of 100000 bytes is written in its own block, so it is closed before saving. The
// saved file must match the written document byte for byte, which shows that no tail of the longer
// old content is left. Saving into a folder that does not exist must fail and name the path.
void TestProjectFile::saveReplacesTheFileOrSaysWhy() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("design.xml"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    EvolveScene scene;
    auto* ellipse = new EvolveEllipse(QRectF(0, 0, 10, 10));
    ellipse->setEvolveMode(Design);
    ellipse->setMaterial(MaterialRecord{2e11, 0.3, 7800});
    scene.addItem(ellipse);
    QString error;
    QVERIFY(ProjectFile::save(&scene, path, &error));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), writeProject(&scene).toUtf8());

    QVERIFY(
        !ProjectFile::save(&scene, dir.filePath(QStringLiteral("no/such/dir/design.xml")), &error));
    QVERIFY(error.contains(QStringLiteral("no/such/dir/design.xml")));
}

// The project is saved inside a block, so its scene is gone before the window opens the file.
// Opening must set the window's region kind and check the matching drawing action.
void TestProjectFile::openInTheWindow() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nondesign.xml"));
    {
        EvolveScene scene;
        scene.setEvolveMode(NonDesign);
        auto* rectangle = new EvolveRectangle(QRectF(10, 10, 100, 50));
        rectangle->setEvolveMode(NonDesign);
        scene.addItem(rectangle);
        QString error;
        QVERIFY(ProjectFile::save(&scene, path, &error));
    }
    Strukta window;
    window.openProject(path);
    QCOMPARE(window.scene()->evolveMode(), int(NonDesign));
    QVERIFY(window.action(QStringLiteral("actionDraw_non_evolvable"))->isChecked());
    QVERIFY(!window.action(QStringLiteral("actionDraw_Evolvable"))->isChecked());
    const QString loaded = writeProject(window.scene());

    // A file that cannot be read: one message box naming file, line and reason; nothing changes.
    const QString broken = dir.filePath(QStringLiteral("broken.xml"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<scene>\n<rectangle dimensions=\"0,0,5,5\">\n");
    file.close();
    QStringList shown;
    // The zero timer fires once the window's message box runs its own event loop. It records the
    // box's text and accepts the box, so openProject can return; since the timer fires only once,
    // at most one box is recorded.
    QTimer::singleShot(0, &window, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown.append(box->text());
            box->accept();
        }
    });
    window.openProject(broken);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(broken + QStringLiteral(", line 3: ")),
             qPrintable(shown.first()));
    // The scene must still hold the project that was opened before.
    QCOMPARE(writeProject(window.scene()), loaded);
}

// Each example lists the number of active plates and constraints it must open with.
void TestProjectFile::examplesOpenReadyToRun_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("constraints");
    QTest::newRow("cantilever") << "cantilever.xml" << 800 << 21;
    QTest::newRow("half MBB beam") << "mbb.xml" << 1200 << 22;
}

// Opens each shipped example, collecting warnings as well. The file must open without a warning,
// with its load and every constraint on a node. Writing the scene again must reproduce the file
// exactly.
void TestProjectFile::examplesOpenReadyToRun() {
    QFETCH(QString, name);
    const QString path = QStringLiteral(STRUKTA_EXAMPLES_DIR "/") + name;
    EvolveScene scene;
    QString error;
    QStringList warnings;
    QVERIFY2(ProjectFile::open(&scene, path, &error, &warnings), qPrintable(error));
    QCOMPARE(warnings, QStringList());
    EvolveMesh* mesh = scene.meshItem();
    QVERIFY(mesh);
    int active = 0;
    for (PlateItem* plate : mesh->plates())
        active += plate->isOn() ? 1 : 0;
    QTEST(active, "active");
    const QList<LoadItem*> loads = meshChildren<LoadItem>(mesh);
    QCOMPARE(loads.size(), 1);
    QVERIFY(loads.first()->node());
    const QList<FreedomItem*> constraints = meshChildren<FreedomItem>(mesh);
    QTEST(int(constraints.size()), "constraints");
    for (const FreedomItem* constraint : constraints)
        QVERIFY(constraint->node());
    // The file is what the workbench writes for the design it holds.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(writeProject(&scene), QString::fromUtf8(file.readAll()));
}

QTEST_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
