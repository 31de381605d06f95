// Analysis and optimization runs of the real engine, driven as the workbench drives them.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>

#include "drawing/evolvescene.h"
#include "engine_link/enginelink.h"
#include "engine_link/enginerun.h"
#include "engine_link/esoparameters.h"
#include "engine_link/historyplot.h"
#include "engine_link/iterationreview.h"
#include "engine_link/legendwidget.h"
#include "engine_link/materials.h"
#include "engine_link/modelwriter.h"
#include "engine_link/resultdisplay.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/undostack.h"
#include "support/enginefixture.h"

class TestEngineRuns : public QObject {
    Q_OBJECT
private slots:
    void init();
    void analysisRun();
    void pollReadsIterationFile();
    void resultFilesReadAsBinary();
    void cancelAnalysis();
    void plotWithoutHistorySaysSo();
    void exportModelKeepsDeformedView();
    void failedEngineIsAnError_data();
    void failedEngineIsAnError();
    void unwritableModelStartsNoEngine_data();
    void unwritableModelStartsNoEngine();
};

void TestEngineRuns::init() {
    Materials::setDesign(Material{});
}

void TestEngineRuns::analysisRun() {
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(4, 2);
    applicationUndoStack()->push(new QUndoCommand("'Edit'"));
    EngineLink* link = EngineLink::of(mesh);
    QSignalSpy finished(link->run(), &EngineRun::runFinished);
    QSignalSpy stressLoaded(mesh, &EvolveMesh::stressLoaded);

    link->runAnalysis();
    QVERIFY(link->run()->progressBox());
    QCOMPARE(link->run()->progressBox()->windowTitle(), QString("FEA started"));
    QVERIFY(finished.wait(60000));
    QVERIFY(!link->run()->progressBox());
    QCOMPARE(applicationUndoStack()->count(), 0);

    // Displacements: the largest component moves its node by 30 pixels.
    const QByteArray ndp = fixture.readWorkspaceFile("BMesh.ndp");
    QCOMPARE(ndp.size(), 15 * 48);
    double largestMove = 0;
    for (const MeshNode* node : mesh->nodes()) {
        if (!mesh->nodeNumberOf().contains(node->id))
            continue;
        const QPointF move = node->displacedPos() - node->pos();
        largestMove = std::max({largestMove, std::abs(move.x()), std::abs(move.y())});
    }
    QVERIFY2(std::abs(largestMove - 30) < 1e-4, qPrintable(QString::number(largestMove)));
    // The loaded tip moves down on the screen (the model's y points up, the scene's down).
    const MeshNode* tip = mesh->nodeAt(QPointF(200, 50));
    QVERIFY(tip->displacedPos().y() > tip->y + 1);
    QVERIFY(mesh->areDisplacementsShown());

    // Stresses: each plate gets the band of its element's value; the legend spans them.
    const QList<double> stresses =
        ResultDisplay::readStresses(fixture.readWorkspaceFile("BMesh.vms"));
    QCOMPARE(stresses.size(), 8);
    const QList<double> levels = LegendWidget::instance()->levels();
    QCOMPARE(levels,
             ResultDisplay::bandLevels(*std::min_element(stresses.begin(), stresses.end()),
                                       *std::max_element(stresses.begin(), stresses.end())));
    QVERIFY(levels.first() > levels.last());
    for (int element = 1; element <= 8; ++element) {
        PlateItem* plate = fixture.plate(mesh->plateIdOf().value(element));
        QVERIFY(plate->usesResultColour());
        QCOMPARE(plate->resultColour(),
                 LegendWidget::bandColour(ResultDisplay::bandOf(levels, stresses[element - 1])));
    }
    QVERIFY(LegendWidget::instance()->isVisible());
    QCOMPARE(stressLoaded.count(), 1);
}

// The engine writes the iteration right-aligned in three characters; the box shows the text
// as read and a frame is asked for only when the number changes.
void TestEngineRuns::pollReadsIterationFile() {
    EngineFixture fixture;
    EngineRun run;
    QSignalSpy changed(&run, &EngineRun::iterationChanged);
    run.setProgressBox(new QMessageBox);
    const auto writeIteration = [&fixture](const QByteArray& text) {
        QFile file(fixture.workspaceFile("Iteration.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };

    run.pollEsoIteration();
    QCOMPARE(changed.count(), 0);
    writeIteration("  7");
    run.pollEsoIteration();
    run.pollEsoIteration();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toInt(), 7);
    QCOMPARE(run.currentIteration(), 7);
    QCOMPARE(run.progressBox()->text(), QString("Currently running iteration =   7"));
    writeIteration(" 12");
    run.pollEsoIteration();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed[1][0].toInt(), 12);
}

// Doubles often hold the bytes of a CR LF pair; they must reach the display unchanged.
void TestEngineRuns::resultFilesReadAsBinary() {
    EngineFixture fixture;
    const QByteArray bytes("\x0d\x0a\x00\x00\x00\x00\xf0\x3f\x0d\x0d\x0a\x0a\x00\x00\x00\x40", 16);
    QFile file(fixture.workspaceFile("BMesh.vms"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QCOMPARE(EngineRun::readResultFile("BMesh.vms"), bytes);
}

// Cancel ends the engine at once; no results are read and the run does not report back.
void TestEngineRuns::cancelAnalysis() {
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(40, 20);
    EngineLink* link = EngineLink::of(mesh);
    QSignalSpy finished(link->run(), &EngineRun::runFinished);
    link->runAnalysis();
    QVERIFY(link->run()->isRunning());
    link->run()->progressBox()->buttons().first()->click();
    QVERIFY(!link->run()->isRunning());
    QVERIFY(!link->run()->progressBox());
    QTest::qWait(300);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!mesh->areDisplacementsLoaded());
}

// "Export Model" saves the text with doubled properties and soft marking, rewrites the
// workspace model, and leaves the deformed view as it was.
// After an analysis alone there is no optimization history: "Plot TOPAX histories" says so
// and opens no plot.
void TestEngineRuns::plotWithoutHistorySaysSo() {
    EngineFixture fixture;
    fixture.buildCantilever(4, 2);
    QVERIFY(fixture.analyse());

    QString title;
    QString text;
    EngineFixture::onNextModal([&](QWidget* widget) {
        title = widget->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(widget))
            text = box->text();
        widget->close();
    });
    fixture.scene->plotESO();
    QCOMPARE(title, QString("Plot TOPAX histories"));
    QVERIFY2(text.contains("no optimization history"), qPrintable(text));
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<HistoryPlot*>(widget));
}

void TestEngineRuns::exportModelKeepsDeformedView() {
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(4, 2);
    QVERIFY(fixture.analyse());
    QVERIFY(fixture.plate(1)->showsDeformed());

    QTemporaryDir target;
    const QString exported = target.filePath("exported.txt");
    ModelWriter::exportModelTo(mesh, exported);
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QCOMPARE(text, fixture.readWorkspaceFile("BMesh.txt"));
    QVERIFY(text.contains("*property<1, 200, 0.3, 7.8 >\n*property<2, "));
    QVERIFY(mesh->areDisplacementsShown());
    QVERIFY(fixture.plate(1)->showsDeformed());
}

namespace {

// Replaces the workspace engine by a shell script.
void replaceEngine(const QString& script) {
    QFile engine(EngineRun::engineProgram());
    QFile::remove(engine.fileName());
    QVERIFY(engine.open(QIODevice::WriteOnly));
    engine.write("#!/bin/sh\n" + script.toUtf8() + "\n");
    engine.close();
    QVERIFY(QFile::setPermissions(engine.fileName(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Reads and closes the next modal box.
struct SeenBox {
    QString title;
    QString text;
    QString details;
};
void readNextBox(SeenBox* seen) {
    EngineFixture::onNextModal([seen](QWidget* widget) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->details = box->detailedText();
        }
        widget->close();
    });
}

} // namespace

void TestEngineRuns::failedEngineIsAnError_data() {
    QTest::addColumn<bool>("optimize");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("problem");
    // Results of a real run are copied into place first, so only the exit decides.
    const QString analysisResults = "cp done.ndp BMesh.ndp; cp done.vms BMesh.vms; ";
    const QString report = "echo 'Solution converged' > Report.txt; echo '  3' > Iteration.txt; ";
    QTest::newRow("analysis: SIGSEGV after writing results")
        << false << analysisResults + "echo 'stack smashed' >&2; kill -SEGV $$"
        << "TOPAX was ended by signal 11 (SIGSEGV, Segmentation fault).";
    QTest::newRow("analysis: exit status 1 after writing results")
        << false << analysisResults + "echo 'disk gone' >&2; exit 1"
        << "TOPAX ended with exit status 1.";
    QTest::newRow("analysis: killed without a word")
        << false << "kill -KILL $$"
        << "TOPAX was ended by signal 9 (SIGKILL, Killed).";
    QTest::newRow("optimization: SIGSEGV after its report")
        << true << report + "echo 'stack smashed' >&2; kill -SEGV $$"
        << "TOPAX was ended by signal 11 (SIGSEGV, Segmentation fault).";
}

// A run is judged by how the engine ended as well as by its files: results on disk from an
// engine that was killed or failed are no success, and the box says how it ended.
void TestEngineRuns::failedEngineIsAnError() {
    QFETCH(bool, optimize);
    QFETCH(QString, script);
    QFETCH(QString, problem);
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(4, 2);
    EngineLink* link = EngineLink::of(mesh);
    QSignalSpy finished(link->run(), &EngineRun::runFinished);
    QSignalSpy results(link->run(), &EngineRun::resultsAvailable);
    // Real results of this model, for the script to put in place.
    link->runAnalysis();
    QVERIFY(finished.wait(60000));
    QVERIFY(QFile::copy(fixture.workspaceFile("BMesh.ndp"), fixture.workspaceFile("done.ndp")));
    QVERIFY(QFile::copy(fixture.workspaceFile("BMesh.vms"), fixture.workspaceFile("done.vms")));
    results.clear();
    ResultDisplay::showDisplacements(mesh, false);
    mesh->setDisplacementsLoaded(false);

    replaceEngine(script);
    SeenBox box;
    readNextBox(&box);
    if (optimize) {
        ESOParameters parameters;
        link->runOptimization(parameters);
    } else {
        link->runAnalysis();
    }
    QVERIFY(finished.wait(60000));
    QCOMPARE(box.title, optimize ? QString("Strukta error") : QString("FEA Error"));
    QVERIFY2(box.text.startsWith(problem), qPrintable(box.text));
    QVERIFY2(box.details.startsWith(problem), qPrintable(box.details));
    if (script.contains("stack smashed"))
        QVERIFY2(box.details.contains("stack smashed"), qPrintable(box.details));
    QCOMPARE(results.count(), 0);
    QVERIFY(!mesh->areDisplacementsLoaded());
    QVERIFY(!link->run()->progressBox());
}

void TestEngineRuns::unwritableModelStartsNoEngine_data() {
    QTest::addColumn<bool>("optimize");
    QTest::newRow("analysis") << false;
    QTest::newRow("optimization") << true;
}

// A model file that cannot be written (here a directory is in its place) is said, and no
// engine is started on whatever the workspace held before.
void TestEngineRuns::unwritableModelStartsNoEngine() {
    QFETCH(bool, optimize);
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(4, 2);
    QVERIFY(QDir().mkpath(fixture.workspaceFile("BMesh.txt/old")));
    EngineLink* link = EngineLink::of(mesh);
    QSignalSpy finished(link->run(), &EngineRun::runFinished);
    SeenBox box;
    readNextBox(&box);
    if (optimize) {
        ESOParameters parameters;
        link->runOptimization(parameters);
    } else {
        link->runAnalysis();
    }
    QTRY_VERIFY(!box.text.isEmpty());
    QVERIFY2(box.text.contains("could not be written; TOPAX was not started"),
             qPrintable(box.text));
    QVERIFY2(box.details.contains(fixture.workspaceFile("BMesh.txt")), qPrintable(box.details));
    QVERIFY(!link->run()->isRunning());
    QVERIFY(!link->run()->progressBox());
    QTest::qWait(200);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!QFile::exists(fixture.workspaceFile("BMesh.ndp")));
}

QTEST_MAIN(TestEngineRuns)
#include "tst_engine_runs.moc"
