// Load cases of a design: the loads drawn join the chosen case, the model names every force's
// case, the project file keeps the cases, and deleting a case with its loads is one undo step.
#include <QDir>
#include <QGraphicsItem>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtEndian>
#include <QtTest>

#include <memory>

#include "drawing/evolvescene.h"
#include "engine_link/enginelink.h"
#include "engine_link/enginerun.h"
#include "engine_link/modelwriter.h"
#include "engine_link/optimizationparameters.h"
#include "load_cases/loadcasecommands.h"
#include "load_cases/loadcaseset.h"
#include "load_cases/loadcasespanel.h"
#include "loads/distributedloaditem.h"
#include "loads/loaditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/modelimport.h"
#include "project/projectfile.h"
#include "project/undostack.h"
#include "support/enginefixture.h"
#include "support/sceneevents.h"
#include "symmetry/symmetryaxes.h"

using namespace SceneEvents;

class TestLoadCases : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { LoadCaseSet::install(); }
    void init();
    void cleanup();

    void newLoadsJoinTheChosenCase();
    void modelNamesTheCases_data();
    void modelNamesTheCases();
    void casesSurviveSaveAndOpen();
    void defaultCaseSavesAsBefore();
    void deletingACaseIsOneUndoStep();
    void importedModelKeepsItsCases();
    void analysisShowsTheChosenCase();
    void panelEditsAreUndoSteps();
    void symmetryAxesSavedAndGivenInTheModelFrame();
    void batchSymmetryAndCaseCompliances();

private:
    // Draws a point load at p and a distributed load dragged from a to b, in the chosen case.
    void drawLoads(const QPointF& p, const QPointF& a, const QPointF& b);
    QString model() {
        ModelWriter writer(scene->meshItem(), {false, false});
        return writer.writeModel("BMesh");
    }
    // The mesh's copies of the point loads, by case key.
    QMap<int, int> meshLoadsByCase() const;

    std::unique_ptr<EngineFixture> fixture;
    std::unique_ptr<EvolveScene> scene;
    LoadCaseSet* cases = nullptr;
};

void TestLoadCases::init() {
    fixture = std::make_unique<EngineFixture>();
    applicationUndoStack()->clear();
    scene = std::make_unique<EvolveScene>();
    scene->setDrawShape(EvolveScene::Rectangle);
    drag(scene.get(), QPointF(0, 0), QPointF(400, 200));
    scene->createMesh();
    QVERIFY(scene->meshItem());
    cases = LoadCaseSet::of(scene.get());
}

void TestLoadCases::cleanup() {
    applicationUndoStack()->clear();
    scene.reset();
    fixture.reset();
}

void TestLoadCases::drawLoads(const QPointF& p, const QPointF& a, const QPointF& b) {
    scene->setLastLoadParameters({0, -1000, 0, 0});
    scene->setDrawShape(EvolveScene::PointLoad);
    click(scene.get(), p);
    scene->setLastDistributedLoadParameters({300, 0, 0, 0});
    scene->setDrawShape(EvolveScene::DistributedLoad);
    drag(scene.get(), a, b);
    scene->setDrawShape(EvolveScene::Select);
}

QMap<int, int> TestLoadCases::meshLoadsByCase() const {
    QMap<int, int> count;
    for (QGraphicsItem* child : scene->meshItem()->childItems()) {
        if (auto* load = qgraphicsitem_cast<LoadItem*>(child))
            ++count[load->loadCase()];
        else if (auto* load = qgraphicsitem_cast<DistributedLoadItem*>(child))
            ++count[load->loadCase()];
    }
    return count;
}

void TestLoadCases::newLoadsJoinTheChosenCase() {
    drawLoads(QPointF(100, 0), QPointF(0, 0), QPointF(0, 100));
    applicationUndoStack()->push(new AddLoadCaseCommand(cases, {2, "Wind", 0.5}));
    QCOMPARE(cases->currentKey(), 2);
    drawLoads(QPointF(300, 0), QPointF(400, 0), QPointF(400, 100));
    // Drawn loads and the mesh's copies alike: two of each case.
    QCOMPARE(meshLoadsByCase(), (QMap<int, int>{{1, 2}, {2, 2}}));
    QCOMPARE(cases->loadsOf(1).size(), 4);
    QCOMPARE(cases->loadsOf(2).size(), 4);
    // The other case's loads are dimmed, the chosen case's drawn in full.
    for (QGraphicsItem* load : cases->loadsOf(1))
        QVERIFY(load->opacity() < 1.0);
    for (QGraphicsItem* load : cases->loadsOf(2))
        QCOMPARE(load->opacity(), 1.0);
    cases->setCurrentKey(1);
    for (QGraphicsItem* load : cases->loadsOf(2))
        QVERIFY(load->opacity() < 1.0);
    // Undoing the new case chooses the first again.
    cases->setCurrentKey(2);
    applicationUndoStack()->undo(); // the second distributed load
    applicationUndoStack()->undo(); // the second point load
    applicationUndoStack()->undo(); // the case
    QCOMPARE(cases->cases().size(), 1);
    QCOMPARE(cases->currentKey(), 1);
}

void TestLoadCases::modelNamesTheCases_data() {
    QTest::addColumn<QList<LoadCase>>("list");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("pointCase");
    // One case of weight 1 is a model without cases, whatever it is called.
    QTest::newRow("one case") << QList<LoadCase>{{1, "Deck", 1.0}} << QStringList() << "";
    QTest::newRow("one weighted case")
        << QList<LoadCase>{{1, "Deck", 0.25}} << QStringList{"*loadcase< 1, 0.25 >"} << ", 1";
    // Cases are numbered in list order, not by key: the point load's case 7 is the model's 1.
    QTest::newRow("two cases") << QList<LoadCase>{{7, "Left", 1.0}, {3, "Right", 2.5}}
                               << QStringList{"*loadcase< 1, 1 >", "*loadcase< 2, 2.5 >"} << ", 1";
    QTest::newRow("case gone") << QList<LoadCase>{{3, "Right", 1.0}, {4, "Other", 1.0}}
                               << QStringList{"*loadcase< 1, 1 >", "*loadcase< 2, 1 >"} << ", 1";
}

void TestLoadCases::modelNamesTheCases() {
    QFETCH(QList<LoadCase>, list);
    QFETCH(QStringList, records);
    QFETCH(QString, pointCase);
    cases->setCases({{7, "Left", 1.0}, {3, "Right", 1.0}}, 7);
    drawLoads(QPointF(100, 0), QPointF(0, 0), QPointF(0, 100));
    cases->setCurrentKey(3);
    scene->setLastDistributedLoadParameters({300, 0, 0, 0});
    scene->setDrawShape(EvolveScene::DistributedLoad);
    drag(scene.get(), QPointF(400, 0), QPointF(400, 100));
    cases->setCases(list, list.first().key);

    const QString text = model();
    QStringList written;
    for (const QString& line : text.split('\n'))
        if (line.startsWith("*loadcase"))
            written.append(line);
    QCOMPARE(written, records);
    // The point load (the first force) names its case; the distributed load of case "Right"
    // (key 3) names that case's number on every node it acts on.
    static const QRegularExpression force(R"(\*force< (\d+), \d+, 0, [^,]+, [^,>]+(, \d+)? >)");
    QList<QRegularExpressionMatch> forces;
    for (auto it = force.globalMatch(text); it.hasNext();)
        forces.append(it.next());
    QCOMPARE(forces.size(), 1 + 3 + 3);
    QCOMPARE(forces.first().captured(2), pointCase);
    const int right = cases->indexOf(3) + 1;
    QCOMPARE(forces.last().captured(2),
             records.isEmpty() ? QString() : QString(", %1").arg(right > 0 ? right : 1));
}

void TestLoadCases::casesSurviveSaveAndOpen() {
    drawLoads(QPointF(100, 0), QPointF(0, 0), QPointF(0, 100));
    applicationUndoStack()->push(
        new AddLoadCaseCommand(cases, {2, "Gust from the \"east\"", 0.35}));
    drawLoads(QPointF(300, 0), QPointF(400, 0), QPointF(400, 100));
    applicationUndoStack()->push(new EditLoadCaseCommand(cases, 1, "Dead load", 1.75));
    const QList<LoadCase> saved = cases->cases();
    const QMap<int, int> loads = meshLoadsByCase();
    const QString modelBefore = model();
    const QString path = fixture->workspaceFile("cases.xml");
    QString error;
    QVERIFY2(ProjectFile::save(scene.get(), path, &error), qPrintable(error));

    cases->setCases({}, 1);
    QVERIFY(ProjectFile::open(scene.get(), path, &error));
    QCOMPARE(LoadCaseSet::of(scene.get()), cases);
    QCOMPARE(cases->cases(), saved);
    // The first case is chosen after opening, as in a new design.
    QCOMPARE(cases->currentKey(), 1);
    QCOMPARE(meshLoadsByCase(), loads);
    QCOMPARE(model(), modelBefore);
    // The drawn loads keep their cases too, and the other case's are dimmed after opening.
    QCOMPARE(cases->loadsOf(2).size(), 4);
    for (QGraphicsItem* load : cases->loadsOf(2))
        QVERIFY(load->opacity() < 1.0);
}

void TestLoadCases::defaultCaseSavesAsBefore() {
    drawLoads(QPointF(100, 0), QPointF(0, 0), QPointF(0, 100));
    const QString before = writeProject(scene.get());
    // A case added and deleted again, and a rename taken back, leave the default case alone.
    QUndoStack* stack = applicationUndoStack();
    stack->push(new AddLoadCaseCommand(cases, {2, "Load case 2", 1.0}));
    stack->push(new DeleteLoadCaseCommand(scene.get(), cases, 2));
    stack->push(new EditLoadCaseCommand(cases, 1, "Renamed", 1.0));
    QVERIFY(writeProject(scene.get()) != before);
    stack->undo();
    QCOMPARE(writeProject(scene.get()), before);
    QVERIFY(!before.contains("case"));
}

void TestLoadCases::deletingACaseIsOneUndoStep() {
    drawLoads(QPointF(100, 0), QPointF(0, 0), QPointF(0, 100));
    QUndoStack* stack = applicationUndoStack();
    stack->push(new AddLoadCaseCommand(cases, {2, "Right", 2.0}));
    drawLoads(QPointF(300, 0), QPointF(400, 0), QPointF(400, 100));
    stack->push(new AddLoadCaseCommand(cases, {3, "Empty", 1.0}));
    cases->setCurrentKey(2);
    const QString model2 = model();
    const QString project = writeProject(scene.get());
    const int steps = stack->count();

    stack->push(new DeleteLoadCaseCommand(scene.get(), cases, 2));
    QCOMPARE(stack->count(), steps + 1);
    QCOMPARE(cases->cases().size(), 2);
    QCOMPARE(cases->currentKey(), 3);
    QCOMPARE(meshLoadsByCase(), (QMap<int, int>{{1, 2}}));
    QVERIFY(cases->loadsOf(2).isEmpty());
    // Case "Empty" is the model's second now, and no force names it.
    QVERIFY(model().contains("*loadcase< 2, 1 >"));
    QVERIFY(!model().contains(", 2 >"));

    stack->undo();
    QCOMPARE(cases->cases().at(1), (LoadCase{2, "Right", 2.0}));
    QCOMPARE(cases->currentKey(), 2);
    QCOMPARE(meshLoadsByCase(), (QMap<int, int>{{1, 2}, {2, 2}}));
    QCOMPARE(model(), model2);
    QCOMPARE(writeProject(scene.get()), project);
    stack->redo();
    QCOMPARE(meshLoadsByCase(), (QMap<int, int>{{1, 2}}));
}

void TestLoadCases::importedModelKeepsItsCases() {
    drawLoads(QPointF(100, 0), QPointF(0, 0), QPointF(0, 100));
    applicationUndoStack()->push(new AddLoadCaseCommand(cases, {2, "Load case 2", 0.35}));
    drawLoads(QPointF(300, 0), QPointF(400, 0), QPointF(400, 100));
    const QString text = model();

    EvolveScene imported;
    QString error;
    QVERIFY2(ModelImport::importModelText(&imported, text, &error), qPrintable(error));
    const LoadCaseSet* read = LoadCaseSet::existing(&imported);
    QVERIFY(read);
    QCOMPARE(read->cases(), (QList<LoadCase>{{1, "Load case 1", 1.0}, {2, "Load case 2", 0.35}}));
    // Written again, the imported model declares the same cases and gives every force its case
    // (the distributed loads come back as point loads at their nodes).
    const QString again = ModelWriter(imported.meshItem(), {false, false}).writeModel("BMesh");
    static const QRegularExpression caseRecord(R"(\*(loadcase|force)<[^\n]*)");
    auto caseLines = [](const QString& model) {
        QStringList found;
        for (auto it = caseRecord.globalMatch(model); it.hasNext();) {
            const QString line = it.next().captured(0);
            found.append(line.startsWith("*loadcase") ? line : line.section(',', -1));
        }
        found.sort();
        return found;
    };
    QCOMPARE(caseLines(again), caseLines(text));
    QCOMPARE(caseLines(text).count(" 2 >"), 4);
}

void TestLoadCases::analysisShowsTheChosenCase() {
    // A cantilever held at its left edge, pulled down at its tip in case 1 and pushed sideways
    // at mid-span in case 2 ("Side", the chosen one when the analysis runs).
    EngineFixture engine;
    EvolveMesh* mesh = engine.buildMesh(600, 300, 50);
    engine.switchOn(0, 11, 0, 5);
    LoadCaseSet* set = LoadCaseSet::of(engine.scene);
    set->setCases({{1, "Down", 1.0}, {5, "Side", 0.7}}, 5);
    for (int row = 0; row <= 6; ++row)
        engine.addConstraint(QPointF(0, row * 50), 3);
    engine.addLoad(QPointF(600, 150), 0, -1234.5)->setLoadCase(1);
    engine.addLoad(QPointF(300, 0), 987.6, 0)->setLoadCase(5);
    EngineLink* link = EngineLink::of(mesh);
    QSignalSpy finished(link->run(), &EngineRun::runFinished);
    QVERIFY(link->runAnalysis());
    QVERIFY(finished.wait(60000));
    QVERIFY(engine.readWorkspaceFile("BMesh.txt").contains("*loadcase< 2, 0.7 >"));

    // The plates' stresses and the nodes' displacements are those of the chosen case's files.
    auto shows = [&](const QString& ndpName, const QString& vmsName) {
        const QByteArray vms = engine.readWorkspaceFile(vmsName);
        const QByteArray ndp = engine.readWorkspaceFile(ndpName);
        const MeshResults& shown = link->results();
        if (vms.isEmpty() || shown.stressOfPlate.size() != vms.size() / 8)
            return false;
        for (qsizetype e = 0; e < vms.size() / 8; ++e) {
            const int plate = mesh->plateIdOf().value(int(e + 1));
            if (shown.stressOfPlate.value(plate) !=
                qFromLittleEndian<double>(vms.constData() + 8 * e))
                return false;
        }
        for (qsizetype n = 0; n < ndp.size() / 48; ++n) {
            const QPointF u = shown.displacementOfNode.value(mesh->nodeIdOf().value(int(n + 1)));
            if (u.x() != qFromLittleEndian<double>(ndp.constData() + 48 * n) ||
                u.y() != qFromLittleEndian<double>(ndp.constData() + 48 * n + 8))
                return false;
        }
        return true;
    };
    QVERIFY(shows("BMesh_case2.ndp", "BMesh_case2.vms"));
    QVERIFY(engine.readWorkspaceFile("BMesh_case2.vms") != engine.readWorkspaceFile("BMesh.vms"));
    set->setCurrentKey(1);
    QVERIFY(shows("BMesh.ndp", "BMesh.vms"));
    set->setCurrentKey(5);
    QVERIFY(shows("BMesh_case2.ndp", "BMesh_case2.vms"));
    // After an edit the files are of another model: the shown results stay as they are.
    mesh->setModelChanged(true);
    set->setCurrentKey(1);
    QVERIFY(shows("BMesh_case2.ndp", "BMesh_case2.vms"));
}

void TestLoadCases::panelEditsAreUndoSteps() {
    LoadCasesPanel panel(scene.get());
    QTableWidget* table = panel.table();
    auto* deleteButton = panel.findChild<QPushButton*>("deleteLoadCase");
    QVERIFY(!deleteButton->isEnabled());
    QUndoStack* stack = applicationUndoStack();
    const int steps = stack->count();
    panel.findChild<QPushButton*>("addLoadCase")->click();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(1, 0)->text(), QString("Load case 2"));
    QCOMPARE(table->currentRow(), 1);
    QVERIFY(deleteButton->isEnabled());
    // Names and weights typed in the table; a weight that is no number above 0 is refused.
    table->item(1, 0)->setText("Braking");
    table->item(1, 1)->setText("2.5e-1");
    QCOMPARE(cases->cases().at(1), (LoadCase{2, "Braking", 0.25}));
    QCOMPARE(stack->count(), steps + 3);
    EngineFixture::onNextModal([](QWidget* box) { box->close(); });
    table->item(1, 1)->setText("0");
    QCOMPARE(cases->cases().at(1).weight, 0.25);
    QCOMPARE(table->item(1, 1)->text(), QString("0.25"));
    QCOMPARE(stack->count(), steps + 3);
    // Choosing a row chooses the case.
    table->setCurrentCell(0, 0);
    QCOMPARE(cases->currentKey(), 1);
    stack->undo();
    stack->undo();
    QCOMPARE(table->item(1, 0)->text(), QString("Load case 2"));
    QCOMPARE(table->item(1, 1)->text(), QString("1"));
}

void TestLoadCases::symmetryAxesSavedAndGivenInTheModelFrame() {
    // The structure: plates from (100, 50) to (400, 200) in scene units of 0.01 m, inside a
    // drawing area 700 units high. Its centre is 2.5 m from the left and 5.75 m from the
    // bottom of the drawing area; the model counts from the structure's bottom-left node.
    EvolveMesh* mesh = scene->meshItem();
    QVERIFY(scene->sceneRect().height() == 700 && scene->mmInPixel() == 0.01);
    for (PlateItem* plate : mesh->plates()) {
        const QRectF r = plate->polygon().boundingRect();
        if (r.left() < 100 || r.right() > 400 || r.top() < 50 || r.bottom() > 200)
            plate->switchOff(false);
    }
    QCOMPARE(SymmetryAxes::centreOfStructure(mesh), QPointF(2.5, 5.75));
    OptimizationParameters p;
    p.symmetricX = true;
    p.axisX = 2.5;
    QCOMPARE(SymmetryAxes::records(mesh, p), QString("*SymmetryX< 1.5 >\n"));
    p.symmetricY = true;
    p.axisY = 5.875;
    QCOMPARE(SymmetryAxes::records(mesh, p), QString("*SymmetryX< 1.5 >\n*SymmetryY< 0.875 >\n"));
    p.symmetricX = false;
    p.axisX = 0;
    QCOMPARE(SymmetryAxes::records(mesh, p), QString("*SymmetryY< 0.875 >\n"));

    // Saved with the parameters; a design without symmetry saves as it did.
    const QString plain = writeProject(scene.get());
    scene->setOptimizationParameters(p);
    const QString path = fixture->workspaceFile("symmetric.xml");
    QString error;
    QVERIFY2(ProjectFile::save(scene.get(), path, &error), qPrintable(error));
    scene->setOptimizationParameters(OptimizationParameters{});
    QVERIFY(!writeProject(scene.get()).contains("symmetry"));
    QVERIFY(ProjectFile::open(scene.get(), path, &error));
    QCOMPARE(*scene->optimizationParameters(), p);
    QVERIFY(!plain.contains("symmetry"));
}

void TestLoadCases::batchSymmetryAndCaseCompliances() {
    // A block held at its bottom corners, pressed down near its left end in one case and
    // pushed sideways at the top middle in the other: neither the loads nor their cases are
    // symmetric, but with --symmetry x the design is, about the block's vertical centre line.
    EngineFixture engine;
    engine.buildMesh(600, 300, 50);
    engine.switchOn(0, 11, 0, 5);
    LoadCaseSet* set = LoadCaseSet::of(engine.scene);
    set->setCases({{1, "Press", 1.0}, {2, "Push", 0.6}}, 1);
    engine.addConstraint(QPointF(0, 300), 3);
    engine.addConstraint(QPointF(600, 300), 3);
    engine.addLoad(QPointF(100, 0), 0, -1000)->setLoadCase(1);
    engine.addLoad(QPointF(300, 0), 700, 0)->setLoadCase(2);
    const QString project = engine.workspaceFile("block.xml");
    QString error;
    QVERIFY2(ProjectFile::save(engine.scene, project, &error), qPrintable(error));

    QTemporaryDir home;
    const QString workspace = home.filePath("ws");
    const QString summaryFile = home.filePath("summary.json");
    QProcess strukta;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", home.path());
    strukta.setProcessEnvironment(environment);
    strukta.start(STRUKTA_EXE,
                  {"--batch", project, "--optimize", "--symmetry", "x", "--volume-fraction", "0.6",
                   "--evolution-rate", "0.04", "--max-iterations", "40", "--workspace", workspace,
                   "--summary", summaryFile});
    QVERIFY(strukta.waitForFinished(300000));
    const QString out = QString::fromLocal8Bit(strukta.readAllStandardOutput());
    QVERIFY2(strukta.exitCode() == 0 || strukta.exitCode() == 2,
             qPrintable(out + strukta.readAllStandardError()));
    QVERIFY(QFile(workspace + "/Parameters.txt").open(QIODevice::ReadOnly));
    QFile parameters(workspace + "/Parameters.txt");
    QVERIFY(parameters.open(QIODevice::ReadOnly));
    QVERIFY(parameters.readAll().contains("*SymmetryX< 3 >"));

    // The summary gives each case's mean compliance of the final design, under its name; their
    // weighted sum is the final mean compliance.
    QFile summaryText(summaryFile);
    QVERIFY(summaryText.open(QIODevice::ReadOnly));
    const QJsonObject summary = QJsonDocument::fromJson(summaryText.readAll()).object();
    const QJsonArray cases = summary.value("load_cases").toArray();
    QCOMPARE(cases.size(), 2);
    QCOMPARE(cases.at(0).toObject().value("name").toString(), QString("Press"));
    QCOMPARE(cases.at(1).toObject().value("weight").toDouble(), 0.6);
    double weighted = 0;
    for (const QJsonValue& c : cases) {
        QVERIFY(c.toObject().value("mean_compliance").toDouble() > 0);
        weighted += c.toObject().value("weight").toDouble() *
                    c.toObject().value("mean_compliance").toDouble();
    }
    const double final = summary.value("final_mean_compliance").toDouble();
    QVERIFY2(std::abs(weighted - final) <= 1e-6 * final,
             qPrintable(QString("%1 against %2").arg(weighted).arg(final)));
    QCOMPARE(summary.value("parameters").toObject().value("symmetry_axis_x").toDouble(), 3.0);

    // The last design: each element's material is that of its mirror image about x = 3 m.
    QStringList snapshots =
        QDir(workspace).entryList({"BMesh[0-9][0-9][0-9].txt"}, QDir::Files, QDir::Name);
    QVERIFY(snapshots.size() > 2);
    QFile last(workspace + "/" + snapshots.last());
    QVERIFY(last.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(last.readAll());
    static const QRegularExpression node(R"(\*node<\s*(\d+),\s*\d+,\s*([^,]+),\s*([^,]+),)");
    static const QRegularExpression quad(
        R"(\*quad4<\s*\d+,\s*(\d+),\s*\d+,\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))");
    QHash<int, QPointF> nodes;
    for (auto it = node.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        nodes.insert(m.captured(1).toInt(), {m.captured(2).toDouble(), m.captured(3).toDouble()});
    }
    QMap<QPair<int, int>, int> propertyAt; // centroid in centimetres -> property
    for (auto it = quad.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        QPointF centroid;
        for (int k = 2; k <= 5; ++k)
            centroid += nodes.value(m.captured(k).toInt()) / 4;
        propertyAt.insert({qRound(centroid.x() * 100), qRound(centroid.y() * 100)},
                          m.captured(1).toInt());
    }
    QCOMPARE(propertyAt.size(), 72);
    int soft = 0;
    for (auto it = propertyAt.cbegin(); it != propertyAt.cend(); ++it) {
        const QPair<int, int> mirror{600 - it.key().first, it.key().second};
        QVERIFY2(propertyAt.value(mirror) == it.value(),
                 qPrintable(QString("(%1, %2) cm").arg(it.key().first).arg(it.key().second)));
        soft += it.value() % 2;
    }
    QVERIFY(soft > 10);
}

QTEST_MAIN(TestLoadCases)
#include "tst_loadcases.moc"
