// Results kept with the project: an optimization and an analysis of the real engine are saved,
// opened again in a fresh window with an empty workspace (so nothing can come from the engine's
// files) and must show what the live run showed.
#include <QAction>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>

#include "app/mainwindow.h"
#include "drawing/evolvescene.h"
#include "engine_link/enginelink.h"
#include "engine_link/enginerun.h"
#include "engine_link/esoparameters.h"
#include "engine_link/historyplot.h"
#include "engine_link/iterationreview.h"
#include "engine_link/legendwidget.h"
#include "engine_link/materials.h"
#include "engine_link/resultreadout.h"
#include "loads/loaditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/deleteplateundocommand.h"
#include "project/projectfile.h"
#include "project/undostack.h"
#include "saved_results/savedresults.h"
#include "support/dialoganswers.h"
#include "support/enginefixture.h"
#include "support/sceneevents.h"

namespace {

// What the plates show: id -> "on/removed" for every plate in the structure.
QMap<int, QString> platesShown(const EvolveMesh* mesh) {
    QMap<int, QString> shown;
    for (const PlateItem* plate : mesh->plates()) {
        if (plate->isOn())
            shown.insert(plate->id(), plate->isShownRemoved() ? "removed" : "solid");
    }
    return shown;
}

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeText(const QString& path, const QString& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// Answers the load dialog opened by a double click on the load at `at` with new forces.
void editLoadInDialog(EvolveScene* scene, const QPointF& at, double fx, double fy) {
    DialogAnswers answers;
    answers.others = {[fx, fy](QDialog* dialog) {
        const QList<QDoubleSpinBox*> spins = dialog->findChildren<QDoubleSpinBox*>();
        QCOMPARE(spins.size(), 2);
        spins[0]->setValue(fx);
        spins[1]->setValue(fy);
        dialog->accept();
    }};
    SceneEvents::doubleClick(scene, at);
    QCOMPARE(answers.seen.size(), 1);
}

} // namespace

class TestSavedResults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void optimizationReopens();
    void analysisReadoutReopens();
    void editLeavesResultsOut();
    void foreignResultsAreLeftOut_data();
    void foreignResultsAreLeftOut();
    void editsMarkResultsOutOfDate_data();
    void editsMarkResultsOutOfDate();
    void outOfDateMarkIsShown();

private:
    // Runs a short optimization of the fixture's mesh to its end.
    static void optimize(EngineFixture& fixture);
    static void analyse(EngineFixture& fixture);
    // Points the workspace at an empty directory: what is shown next cannot come from the
    // engine's files.
    void emptyWorkspace();

    QTemporaryDir files;
};

void TestSavedResults::init() {
    Materials::setDesign(Material{});
    SavedResults::install();
    EngineRun::setWorkspaceDir(QString());
}

void TestSavedResults::optimize(EngineFixture& fixture) {
    ESOParameters parameters;
    parameters.setFilterRadius(1.5);
    parameters.findChild<QDoubleSpinBox*>("eRateSpin")->setValue(7.5);
    parameters.findChild<QSpinBox*>("maxIterationSpin")->setValue(9);
    fixture.scene->setOptimizationParameters(parameters.parameters());
    QVERIFY(fixture.optimize(parameters, 120000));
}

void TestSavedResults::analyse(EngineFixture& fixture) {
    QVERIFY(fixture.analyse(120000));
}

void TestSavedResults::emptyWorkspace() {
    const QString empty = files.filePath("empty-workspace");
    QDir().mkpath(empty);
    EngineRun::setWorkspaceDir(empty);
}

void TestSavedResults::optimizationReopens() {
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(12, 6);
    optimize(fixture);
    EngineLink* link = EngineLink::of(mesh);
    const int last = link->run()->currentIteration();
    QVERIFY(last >= 3);

    // The live run, iteration by iteration, as the movie shows it.
    QList<QMap<int, QString>> liveFrames;
    for (int k = 0; k <= last; ++k) {
        link->review()->loadFrame(k);
        liveFrames.append(platesShown(mesh));
    }
    QVERIFY(liveFrames.last().values().contains("removed"));
    const QString liveLabel = link->review()->iterationText(last);
    HistoryPlot* livePlot = link->review()->plot();
    QVERIFY(livePlot);
    const HistoryPlot::History liveHistory = livePlot->history();
    delete livePlot;

    const QString path = files.filePath("cantilever-run.xml");
    QString error;
    QVERIFY2(ProjectFile::save(fixture.scene, path, &error), qPrintable(error));
    emptyWorkspace();

    // The live design's changes are no concern of the fresh window.
    applicationUndoStack()->clear();
    applicationUndoStack()->setClean();
    Strukta window;
    window.show();
    QSignalSpy labels(window.scene(), &EvolveScene::iterationShown);
    {
        DialogAnswers answers; // a box about the file would be a fault
        window.openProject(path);
        QVERIFY2(answers.seen.isEmpty(), qPrintable(answers.seen.join('\n')));
    }
    EvolveMesh* opened = window.scene()->meshItem();
    QVERIFY(opened);
    QCOMPARE(platesShown(opened), liveFrames.last());
    QVERIFY(!labels.isEmpty());
    QCOMPARE(labels.last().at(0).toString(), liveLabel);
    QVERIFY(window.findChild<QToolBar*>("esoToolbar")->isVisible());
    QVERIFY(!window.isWindowModified());

    IterationReview* review = EngineLink::of(opened)->review();
    HistoryPlot* plot = review->plot();
    QVERIFY(plot);
    QCOMPARE(plot->history().volumeFraction, liveHistory.volumeFraction);
    QCOMPARE(plot->history().meanCompliance, liveHistory.meanCompliance);
    delete plot;

    // The movie steps through the same designs.
    review->startMovie(1000);
    QTimeLine* movie = review->timeLine();
    QCOMPARE(movie->startFrame(), 0);
    QCOMPARE(movie->endFrame(), last);
    movie->stop();
    for (int k = 0; k <= last; ++k) {
        review->loadFrame(k);
        QVERIFY2(platesShown(opened) == liveFrames[k], qPrintable(QString::number(k)));
    }
    // Revert shows the design domain: every plate of the cantilever, none removed.
    review->revert();
    QCOMPARE(platesShown(opened).size(), 12 * 6);
    QVERIFY(!platesShown(opened).values().contains("removed"));

    // Saving the reopened project again keeps the same results.
    review->loadFrame(last);
    const QString again = files.filePath("cantilever-again.xml");
    QVERIFY(ProjectFile::save(window.scene(), again, &error));
    QCOMPARE(readText(again), readText(path));
}

void TestSavedResults::analysisReadoutReopens() {
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(8, 4);
    analyse(fixture);
    QVERIFY(mesh->areDisplacementsShown());
    const QList<double> liveLevels = LegendWidget::instance()->levels();

    // Plate centres and nodes, on the deformed shape as it is drawn.
    QList<QPointF> points;
    for (const MeshNode* node : mesh->nodes())
        points.append(mesh->shownPosition(node));
    for (PlateItem* plate : mesh->plates())
        points.append(plate->sceneBoundingRect().center());
    QList<ResultReadout::Reading> live;
    for (const QPointF& p : points)
        live.append(ResultReadout::at(mesh, p));

    const QString path = files.filePath("cantilever-fea.xml");
    QString error;
    QVERIFY2(ProjectFile::save(fixture.scene, path, &error), qPrintable(error));
    emptyWorkspace();

    EvolveScene scene;
    QStringList warnings;
    QVERIFY2(ProjectFile::open(&scene, path, &error, &warnings), qPrintable(error));
    QCOMPARE(warnings, QStringList());
    EvolveMesh* opened = scene.meshItem();
    QVERIFY(opened->areDisplacementsShown());
    QVERIFY(opened->areStressesShown());
    QCOMPARE(LegendWidget::instance()->levels(), liveLevels);
    int read = 0;
    for (int i = 0; i < points.size(); ++i) {
        const ResultReadout::Reading reading = ResultReadout::at(opened, points[i]);
        QCOMPARE(reading.element, live[i].element);
        QCOMPARE(reading.stressMPa, live[i].stressMPa);
        QCOMPARE(reading.state, live[i].state);
        QCOMPARE(reading.node, live[i].node);
        QCOMPARE(reading.displacement, live[i].displacement);
        read += reading.element != 0 || reading.node != 0;
    }
    QVERIFY(read > points.size() / 2);
}

void TestSavedResults::editLeavesResultsOut() {
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(8, 4);
    analyse(fixture);
    QVERIFY(writeProject(fixture.scene).contains("<results"));

    // An edit of the model leaves the results out of the file; undoing it brings them back.
    auto* load = new LoadItem(LoadItem::nextId());
    load->setForces(0, -500);
    load->setAnchorPoint(QPointF(200, 0));
    mesh->addNodeItem(load, mesh->nodeAt(QPointF(200, 0)));
    QCOMPARE(writeProject(fixture.scene), writeModelDocument(fixture.scene));
    applicationUndoStack()->undo();
    QVERIFY(writeProject(fixture.scene).contains("<results"));

    // A design without results saves exactly as the design alone.
    EngineFixture plain;
    plain.buildCantilever(6, 3);
    QCOMPARE(writeProject(plain.scene), writeModelDocument(plain.scene));
}

void TestSavedResults::foreignResultsAreLeftOut_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("a plate missing") << "plate";
    QTest::newRow("a load edited by hand") << "load";
    QTest::newRow("results of another mesh") << "mesh";
    QTest::newRow("results naming an unknown plate") << "id";
}

void TestSavedResults::foreignResultsAreLeftOut() {
    QFETCH(QString, change);
    EngineFixture fixture;
    fixture.buildCantilever(8, 4);
    analyse(fixture);
    const QString document = writeProject(fixture.scene);
    QString text = document;
    if (change == "plate") {
        const qsizetype plate = text.indexOf("<plate ");
        text.remove(plate, text.indexOf('\n', plate) + 1 - plate);
    } else if (change == "load") {
        text.replace("yforce=\"1000\"", "yforce=\"1200\"");
    } else if (change == "mesh") {
        EngineFixture other;
        other.buildCantilever(10, 4);
        analyse(other);
        const QString foreign = writeProject(other.scene);
        const qsizetype from = foreign.indexOf("    <results");
        const qsizetype to = foreign.indexOf("</results>") + 11;
        text = writeModelDocument(fixture.scene);
        text.insert(text.lastIndexOf("</scene>"), foreign.mid(from, to - from));
    } else {
        text.replace(QRegularExpression("stress=\"\\d+:"), "stress=\"99999:");
        // The fingerprint covers the model only: the damage is inside the results.
    }
    QVERIFY(text != document);
    const QString path = files.filePath("changed.xml");
    writeText(path, text);

    EvolveScene scene;
    QString error;
    QStringList warnings;
    QVERIFY2(ProjectFile::open(&scene, path, &error, &warnings), qPrintable(error));
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith("The results saved with the design were left out: "),
             qPrintable(warnings.first()));
    EvolveMesh* opened = scene.meshItem();
    QVERIFY(opened);
    QVERIFY(!opened->areDisplacementsLoaded());
    QVERIFY(!EngineLink::existing(opened) ||
            EngineLink::existing(opened)->results().stressOfPlate.isEmpty());
    QVERIFY(!writeProject(&scene).contains("<results"));
}

// Results shown count as out of date after any change of the model, by an undo step or not, and
// as current again once the model is back as it was (undo, or the change reversed). What the
// workbench only remembers for its tools is no change of the model: the results stay current
// and go into the file.
void TestSavedResults::editsMarkResultsOutOfDate_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changesModel");
    QTest::newRow("load edited in its dialog") << "load" << true;
    QTest::newRow("load added") << "new load" << true;
    QTest::newRow("plate switched off") << "plate" << true;
    QTest::newRow("plate thickness, no undo step") << "thickness" << true;
    QTest::newRow("region kind to draw") << "region kind" << false;
    QTest::newRow("values of the next load") << "load values" << false;
    QTest::newRow("an earlier iteration shown") << "iteration" << false;
}

void TestSavedResults::editsMarkResultsOutOfDate() {
    QFETCH(QString, change);
    QFETCH(bool, changesModel);
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(8, 4);
    optimize(fixture);
    SavedResults* saved = SavedResults::existing(mesh);
    QVERIFY(saved);
    QVERIFY(!saved->isOutOfDate());
    QSignalSpy marks(mesh, &EvolveMesh::resultsOutOfDate);
    QUndoStack* stack = applicationUndoStack();
    const QPointF loaded(400, 100);

    if (change == "load") {
        editLoadInDialog(fixture.scene, loaded, 0, -1500);
    } else if (change == "new load") {
        auto* load = new LoadItem(LoadItem::nextId());
        load->setForces(0, -500);
        load->setAnchorPoint(QPointF(200, 0));
        mesh->addNodeItem(load, mesh->nodeAt(QPointF(200, 0)));
    } else if (change == "plate") {
        stack->push(new DeletePlateUndoCommand(fixture.plate(1), fixture.plate(1)->evolveMode()));
    } else if (change == "thickness") {
        fixture.scene->setPlateThickness(0.02);
        markDesignChanged();
    } else if (change == "region kind") {
        fixture.scene->setEvolveMode(NonDesign);
    } else if (change == "load values") {
        fixture.scene->setLastLoadParameters({12.5, -7, 0, 0});
    } else {
        EngineLink::of(mesh)->review()->loadFrame(1);
    }
    if (!changesModel) {
        // A later edit, undone, has the results looked at again.
        stack->push(new DeletePlateUndoCommand(fixture.plate(1), fixture.plate(1)->evolveMode()));
        QTRY_VERIFY(saved->isOutOfDate());
        stack->undo();
        QTRY_VERIFY(!saved->isOutOfDate());
        QVERIFY(writeProject(fixture.scene).contains("<run "));
        return;
    }
    QTRY_VERIFY(saved->isOutOfDate());
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.last().at(0).toBool(), true);
    QVERIFY(!writeProject(fixture.scene).contains("<results"));

    if (change == "thickness") {
        // Not an undo step: setting the thickness back brings the model back.
        fixture.scene->setPlateThickness(1);
        markDesignChanged();
    } else {
        stack->undo();
    }
    QTRY_VERIFY(!saved->isOutOfDate());
    QCOMPARE(marks.last().at(0).toBool(), false);
    QVERIFY(writeProject(fixture.scene).contains("<run "));
    if (change != "thickness") {
        stack->redo();
        QTRY_VERIFY(saved->isOutOfDate());
    }
}

// Reopened results, a load edited: the status bar's iteration and the legend say "(out of date)"
// after their own texts; undo takes the mark away.
void TestSavedResults::outOfDateMarkIsShown() {
    EngineFixture fixture;
    fixture.buildCantilever(12, 6);
    optimize(fixture);
    const QString path = files.filePath("cantilever-marked.xml");
    QString error;
    QVERIFY2(ProjectFile::save(fixture.scene, path, &error), qPrintable(error));
    emptyWorkspace();

    applicationUndoStack()->clear();
    applicationUndoStack()->setClean();
    Strukta window;
    window.show();
    window.openProject(path);
    auto* label = window.findChild<QLabel*>("iterationLabel");
    QVERIFY(label);
    const QString shown = label->text();
    QVERIFY2(shown.startsWith("Iteration "), qPrintable(shown));
    LegendWidget* legend = LegendWidget::instance();
    QCOMPARE(legend->headingText(), QString("Stress (MPa)"));

    editLoadInDialog(window.scene(), QPointF(600, 150), 0, -1500);
    QTRY_COMPARE(label->text(), shown + " (out of date)");
    QCOMPARE(legend->headingText(), QString("Stress (MPa) (out of date)"));
    QVERIFY(window.isDesignModified());

    window.action("actionUndo")->trigger();
    QTRY_COMPARE(label->text(), shown);
    QCOMPARE(legend->headingText(), QString("Stress (MPa)"));
    // Another iteration shown keeps its own text, unmarked.
    EngineLink::of(window.scene()->meshItem())->review()->loadFrame(1);
    QVERIFY(label->text().startsWith("Iteration 1 of "));
    QVERIFY(!label->text().contains("out of date"));
}

QTEST_MAIN(TestSavedResults)
#include "tst_saved_results.moc"
