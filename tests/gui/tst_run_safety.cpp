// Runs that keep the user's work: the design domain over repeated and stopped runs, a run whose
// mesh was cleared, models that cannot give a sound answer, one run at a time and quitting.
#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include "app/mainwindow.h"
#include "drawing/evolvescene.h"
#include "engine_link/enginelink.h"
#include "engine_link/enginerun.h"
#include "engine_link/esoparameters.h"
#include "engine_link/iterationreview.h"
#include "engine_link/legendwidget.h"
#include "engine_link/materials.h"
#include "engine_link/modelwriter.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/projectfile.h"
#include "project/undostack.h"
#include "support/dialoganswers.h"
#include "support/enginefixture.h"

class TestRunSafety : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newRunsOptimizeTheDesignDomain();
    void stopKeepsIterationsAndRevertGivesTheDomain();
    void liveIterationsEndOnTheLastOne_data();
    void liveIterationsEndOnTheLastOne();
    void runOfAClearedMeshChangesNothing();
    void unsoundModelsAreRefusedBeforeAnythingIsWritten_data();
    void unsoundModelsAreRefusedBeforeAnythingIsWritten();
    void supportLayoutsAreChecked_data();
    void supportLayoutsAreChecked();
    void shippedExamplesAreHeld();
    void mechanismEndsWithAWarning_data();
    void mechanismEndsWithAWarning();
    void oneRunAtATimeAndClosingAsks();

private:
    // The plate states (on, mode, shown removed) by plate.
    static QList<int> plateStates(const EvolveMesh* mesh);
    // Volume fraction and compliance of every iteration of "Result.txt" (no time stamps).
    static QStringList history(const EngineFixture& fixture);
};

void TestRunSafety::init() {
    Materials::setDesign(Material{});
    applicationUndoStack()->clear();
}

void TestRunSafety::cleanup() {
    // A failed check must not leave a box behind for the next test's modal helpers.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(widget))
            widget->close();
    }
}

QList<int> TestRunSafety::plateStates(const EvolveMesh* mesh) {
    QList<int> states;
    for (const PlateItem* plate : mesh->plates())
        states.append(plate->isOn() * 100 + plate->evolveMode() * 10 + plate->isShownRemoved());
    return states;
}

QStringList TestRunSafety::history(const EngineFixture& fixture) {
    QStringList lines;
    const QStringList all = QString::fromUtf8(fixture.readWorkspaceFile("Result.txt"))
                                .split('\n', Qt::SkipEmptyParts)
                                .mid(6);
    for (const QString& line : all)
        lines.append(line.simplified().section(' ', 0, 2));
    return lines;
}

// Two optimizations in a row with "New optimization run" ticked optimize the same domain and
// give the same history; Revert returns to the domain.
void TestRunSafety::newRunsOptimizeTheDesignDomain() {
    EngineFixture fixture;
    EvolveScene scene;
    QString error;
    QVERIFY2(ProjectFile::open(&scene, STRUKTA_EXAMPLES_DIR "/cantilever.xml", &error),
             qPrintable(error));
    EvolveMesh* mesh = scene.meshItem();
    QVERIFY(mesh);
    const QList<int> domain = plateStates(mesh);
    QCOMPARE(domain.count(100), 800);
    EngineLink* link = EngineLink::of(mesh);
    QSignalSpy finished(link->run(), &EngineRun::runFinished);

    QList<QStringList> histories;
    for (int run = 0; run < 2; ++run) {
        EngineFixture::onNextModal([](QWidget* box) { box->close(); });
        ESOParameters parameters;
        parameters.setFilterRadius(3 * mesh->pixelNodeDistance() * scene.mmInPixel());
        parameters.findChild<QSpinBox*>("maxIterationSpin")->setValue(8);
        QVERIFY(link->runOptimization(parameters));
        QVERIFY(finished.wait(120000));
        QCOMPARE(fixture.readWorkspaceFile("BMesh.txt").count("*quad4<"), 800);
        histories.append(history(fixture));
        QVERIFY(histories.last().size() >= 8);
        // The last iteration shows what the run removed.
        QVERIFY(plateStates(mesh).count(101) > 0);
    }
    QCOMPARE(histories[1], histories[0]);

    link->review()->revert();
    QCOMPARE(plateStates(mesh), domain);
}

void TestRunSafety::stopKeepsIterationsAndRevertGivesTheDomain() {
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(40, 20);
    const QList<int> domain = plateStates(mesh);
    EngineLink* link = EngineLink::of(mesh);
    EngineRun* run = link->run();
    QSignalSpy polled(run, &EngineRun::iterationChanged);
    QSignalSpy available(link, &EngineLink::resultsAvailable);

    // Small steps towards a hundredth of the volume: far more iterations than the test waits for.
    ESOParameters parameters;
    parameters.setFilterRadius(1.5);
    parameters.findChild<QDoubleSpinBox*>("eRateSpin")->setValue(0.5);
    parameters.findChild<QDoubleSpinBox*>("volumeFractionSpin")->setValue(1);
    parameters.findChild<QDoubleSpinBox*>("convergenceErrorSpin")->setValue(0.01);
    parameters.findChild<QSpinBox*>("maxIterationSpin")->setValue(999);
    QVERIFY(link->runOptimization(parameters));
    QTRY_VERIFY_WITH_TIMEOUT(run->currentIteration() >= 3, 120000);
    QVERIFY(run->isRunning());
    qobject_cast<QPushButton*>(run->progressBox()->buttons().first())->click();
    QVERIFY(!run->isRunning());

    // The engine may be ended while it rewrites its iteration file: what the poll saw stays.
    const int stoppedAt = run->currentIteration();
    QVERIFY(stoppedAt >= 3);
    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* b = qobject_cast<QMessageBox*>(widget); b && b->isVisible())
            box = b;
    }
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QString("TOPAX stopped"));
    QVERIFY2(box->text().contains(QString("iteration %1.").arg(stoppedAt)),
             qPrintable(box->text()));
    box->close();
    QCOMPARE(available.count(), 1);
    // The design shown is the last iteration's, with elements removed; each iteration done can
    // be looked at again.
    QVERIFY(plateStates(mesh).count(101) > 0);
    QVERIFY(QFile::exists(IterationReview::frameFile(stoppedAt, ".txt")));
    link->review()->loadFrame(1);
    const int removedAtOne = plateStates(mesh).count(101);
    link->review()->loadFrame(stoppedAt);
    QVERIFY(plateStates(mesh).count(101) > removedAtOne);

    link->review()->revert();
    QCOMPARE(plateStates(mesh), domain);
}

void TestRunSafety::liveIterationsEndOnTheLastOne_data() {
    QTest::addColumn<bool>("stopped");
    QTest::newRow("run ends") << false;
    QTest::newRow("run stopped") << true;
}

// While the engine runs, its iterations are read on a worker thread and reach the plates in
// order. When the run ends or is stopped the plates show its last iteration, exactly as that
// iteration loaded again shows, and no reading still under way replaces it later.
void TestRunSafety::liveIterationsEndOnTheLastOne() {
    QFETCH(bool, stopped);
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(40, 20);
    EngineLink* link = EngineLink::of(mesh);
    EngineRun* run = link->run();
    QSignalSpy finished(run, &EngineRun::runFinished);
    QSignalSpy shown(mesh, &EvolveMesh::iterationShown);
    // States with the stress colours, which change with every iteration.
    const auto shownStates = [mesh] {
        QList<QPair<int, QRgb>> states;
        const QList<int> designs = plateStates(mesh);
        for (qsizetype k = 0; k < designs.size(); ++k) {
            const PlateItem* plate = mesh->plates()[k];
            states.append(
                {designs[k], plate->usesResultColour() ? plate->resultColour().rgb() : 0});
        }
        return states;
    };

    // Small steps towards a hundredth of the volume: the run goes on for many polls.
    ESOParameters parameters;
    parameters.setFilterRadius(1.5);
    parameters.findChild<QDoubleSpinBox*>("eRateSpin")->setValue(0.5);
    parameters.findChild<QDoubleSpinBox*>("volumeFractionSpin")->setValue(1);
    parameters.findChild<QSpinBox*>("maxIterationSpin")->setValue(stopped ? 999 : 60);
    if (!stopped)
        EngineFixture::onNextModal([](QWidget* box) { box->close(); });
    QVERIFY(link->runOptimization(parameters));
    if (stopped) {
        QTRY_VERIFY_WITH_TIMEOUT(run->currentIteration() >= 3 && !shown.isEmpty(), 120000);
        qobject_cast<QPushButton*>(run->progressBox()->buttons().first())->click();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                box->close();
        }
    } else {
        QVERIFY(finished.wait(120000));
    }
    const int last = run->currentIteration();
    const auto atEnd = shownStates();
    QTest::qWait(300);
    QCOMPARE(shownStates(), atEnd);
    // A stopped run says so at its last iteration.
    const QString lastText = stopped ? QString("Stopped at iteration %1").arg(last)
                                     : QString("Iteration %1 of %1").arg(last);
    QVERIFY2(shown.last()[0].toString().startsWith(lastText),
             qPrintable(shown.last()[0].toString()));
    link->review()->loadFrame(last);
    QCOMPARE(shownStates(), atEnd);

    // Shown while running: against the iteration limit, one after the other.
    QList<int> live;
    for (const QList<QVariant>& signal : std::as_const(shown)) {
        const QString text = signal[0].toString();
        if (text.contains(stopped ? " of 999" : " of 60"))
            live.append(text.section(' ', 1, 1).toInt());
    }
    QVERIFY(!live.isEmpty());
    for (qsizetype k = 1; k < live.size(); ++k)
        QVERIFY(live[k] > live[k - 1]);
}

// Clearing the screen while the engine runs, then letting the run end: the results have no
// mesh to go to, the clearing stays undoable and undo gives the mesh back as it was.
void TestRunSafety::runOfAClearedMeshChangesNothing() {
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(8, 4);
    const QList<int> domain = plateStates(mesh);
    EngineLink* link = EngineLink::of(mesh);
    EngineRun* run = link->run();
    QSignalSpy available(link, &EngineLink::resultsAvailable);
    LegendWidget::instance()->hide();

    ESOParameters parameters;
    parameters.setFilterRadius(1.5);
    parameters.findChild<QDoubleSpinBox*>("eRateSpin")->setValue(10);
    parameters.findChild<QSpinBox*>("maxIterationSpin")->setValue(4);
    QVERIFY(link->runOptimization(parameters));
    fixture.scene->clearScene();
    QVERIFY(!mesh->scene());
    const int steps = applicationUndoStack()->count();
    QTRY_VERIFY_WITH_TIMEOUT(!run->isRunning(), 120000);
    QTest::qWait(300);

    QVERIFY(fixture.readWorkspaceFile("Report.txt").size() > 0);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(available.count(), 0);
    QVERIFY(!LegendWidget::instance()->isVisible());
    QCOMPARE(applicationUndoStack()->count(), steps);
    QCOMPARE(applicationUndoStack()->undoText(), QString("'Cleared entire screen'"));
    applicationUndoStack()->undo();
    QCOMPARE(mesh->scene(), fixture.scene);
    QCOMPARE(plateStates(mesh), domain);
}

void TestRunSafety::unsoundModelsAreRefusedBeforeAnythingIsWritten_data() {
    QTest::addColumn<bool>("plates");
    QTest::addColumn<bool>("constraint");
    QTest::addColumn<bool>("load");
    QTest::addColumn<bool>("optimize");
    QTest::addColumn<QString>("cause");
    QTest::newRow("analysis, no plate") << false << true << true << false << "no plate";
    QTest::newRow("analysis, no constraint") << true << false << true << false << "No constraint";
    QTest::newRow("analysis, no load") << true << true << false << false << "No load";
    QTest::newRow("optimization, no plate") << false << true << true << true << "no plate";
    QTest::newRow("optimization, no constraint")
        << true << false << true << true << "No constraint";
    QTest::newRow("optimization, no load") << true << true << false << true << "No load";
}

void TestRunSafety::unsoundModelsAreRefusedBeforeAnythingIsWritten() {
    QFETCH(bool, plates);
    QFETCH(bool, constraint);
    QFETCH(bool, load);
    QFETCH(bool, optimize);
    QFETCH(QString, cause);
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildMesh(400, 200);
    if (plates)
        fixture.switchOn(0, 3, 0, 3);
    // Items off the structure count for nothing.
    fixture.addConstraint(QPointF(350, 150), 3);
    fixture.addLoad(QPointF(350, 100), 0, -1000);
    if (constraint)
        fixture.addConstraint(QPointF(0, 100), 3);
    if (load)
        fixture.addLoad(QPointF(200, 100), 0, -1000);
    EngineLink* link = EngineLink::of(mesh);

    QString title;
    QString text;
    EngineFixture::onNextModal([&](QWidget* box) {
        title = box->windowTitle();
        text = static_cast<QMessageBox*>(box)->text();
        box->close();
    });
    ESOParameters parameters;
    const bool started = optimize ? link->runOptimization(parameters) : link->runAnalysis();
    QVERIFY(!started);
    QVERIFY2(text.contains(cause), qPrintable(text));
    QCOMPARE(title, QString("TOPAX"));
    QVERIFY(!link->run()->isRunning());
    QVERIFY(!link->run()->progressBox());
    QVERIFY(!QFile::exists(fixture.workspaceFile("BMesh.txt")));
    QVERIFY(!QFile::exists(fixture.workspaceFile("Parameters.txt")));
}

using Support = QPair<QPointF, int>; // node position (pixels) and freedom

// Supports on a plate of 4 x 2 plates (nodes every 50 pixels, x 0 to 200, y 0 to 100): a layout
// that leaves a rigid-body motion free is refused before anything is written, with the motion
// and the node it turns about (numbered as in the model); one that holds the plate is accepted.
void TestRunSafety::supportLayoutsAreChecked_data() {
    QTest::addColumn<QList<Support>>("supports");
    QTest::addColumn<QString>("motion"); // empty: accepted
    QTest::addColumn<QPointF>("pivot");  // the node named for a rotation
    const QPointF none;
    QTest::newRow("one pin") << QList<Support>{{{0, 100}, 3}}
                             << "The structure can rotate about node " << QPointF(0, 100);
    QTest::newRow("rollers all fixing x")
        << QList<Support>{{{0, 0}, 1}, {{0, 50}, 1}, {{0, 100}, 1}}
        << "The structure can slide along y" << none;
    QTest::newRow("rollers all fixing y") << QList<Support>{{{0, 100}, 2}, {{200, 100}, 2}}
                                          << "The structure can slide along x" << none;
    // x held along y = 100, y held along x = 100: the lines meet at the node (100, 100).
    QTest::newRow("rollers meeting in one point")
        << QList<Support>{{{0, 100}, 1}, {{200, 100}, 1}, {{100, 0}, 2}, {{100, 50}, 2}}
        << "The structure can rotate about node " << QPointF(100, 100);
    QTest::newRow("pin and roller in line")
        << QList<Support>{{{0, 100}, 3}, {{200, 100}, 1}} << "The structure can rotate about node "
        << QPointF(0, 100);
    QTest::newRow("two pins") << QList<Support>{{{0, 100}, 3}, {{200, 100}, 3}} << QString()
                              << none;
    QTest::newRow("pin and roller")
        << QList<Support>{{{0, 100}, 3}, {{200, 100}, 2}} << QString() << none;
    QTest::newRow("rollers not meeting")
        << QList<Support>{{{0, 0}, 1}, {{0, 100}, 1}, {{200, 100}, 2}} << QString() << none;
}

void TestRunSafety::supportLayoutsAreChecked() {
    QFETCH(QList<Support>, supports);
    QFETCH(QString, motion);
    QFETCH(QPointF, pivot);
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildMesh(300, 200);
    fixture.switchOn(0, 3, 0, 1);
    for (const Support& support : supports)
        fixture.addConstraint(support.first, support.second);
    fixture.addLoad(QPointF(200, 50), 0, -1000);
    EngineLink* link = EngineLink::of(mesh);
    const QString problem = link->modelProblem();
    if (motion.isEmpty()) {
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        return;
    }
    QVERIFY2(problem.startsWith(motion), qPrintable(problem));

    QString text;
    EngineFixture::onNextModal([&](QWidget* box) {
        text = static_cast<QMessageBox*>(box)->text();
        box->close();
    });
    QVERIFY(!link->runAnalysis());
    QVERIFY2(text.contains(motion), qPrintable(text));
    QVERIFY(!QFile::exists(fixture.workspaceFile("BMesh.txt")));
    if (pivot.isNull())
        return;
    // The node number is the one the model gives the pivot.
    const int number = problem.mid(motion.size()).section(QLatin1Char(':'), 0, 0).toInt();
    ModelWriter(mesh, {}).writeModel(QStringLiteral("BMesh"));
    const int id = mesh->nodeIdOf().value(number, 0);
    const auto node = std::find_if(mesh->nodes().cbegin(), mesh->nodes().cend(),
                                   [id](const MeshNode* n) { return n->id == id; });
    QVERIFY(node != mesh->nodes().cend());
    QCOMPARE((*node)->pos(), pivot);
}

void TestRunSafety::shippedExamplesAreHeld() {
    for (const char* name : {"cantilever.xml", "mbb.xml"}) {
        EngineFixture fixture;
        EvolveScene scene;
        QString error;
        QVERIFY2(ProjectFile::open(&scene, STRUKTA_EXAMPLES_DIR "/" + QString(name), &error),
                 qPrintable(error));
        QVERIFY(scene.meshItem());
        const QString problem = EngineLink::of(scene.meshItem())->modelProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(name + (": " + problem)));
    }
}

// Supports that the workbench passes can still leave the engine's solver at a singular matrix
// (round-off), and the engine warns of loose supports in models written by hand: either way
// the analysis says so instead of simply finishing.
void TestRunSafety::mechanismEndsWithAWarning_data() {
    QTest::addColumn<QString>("report");
    QTest::newRow("singular matrix") << " Stiffness Matrix is singular or nearly singular";
    QTest::newRow("loose supports")
        << "Warning: the structure can rotate about node 1: its supports leave a rigid-body "
           "motion free (a mechanism), so the results are not sound.";
}

void TestRunSafety::mechanismEndsWithAWarning() {
    QFETCH(QString, report);
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(4, 2);
    EngineLink* link = EngineLink::of(mesh);
    QSignalSpy finished(link->run(), &EngineRun::runFinished);
    // Results of a real run, put in place by an engine that reports the mechanism.
    QVERIFY(link->runAnalysis());
    QVERIFY(finished.wait(60000));
    for (const char* suffix : {".ndp", ".vms"})
        QVERIFY(QFile::copy(fixture.workspaceFile(QString("BMesh") + suffix),
                            fixture.workspaceFile(QString("done") + suffix)));
    QFile engine(EngineRun::engineProgram());
    QFile::remove(engine.fileName());
    QVERIFY(engine.open(QIODevice::WriteOnly));
    engine.write("#!/bin/sh\ncp done.ndp BMesh.ndp; cp done.vms BMesh.vms; echo '" +
                 report.toUtf8() + "'\n");
    engine.close();
    QVERIFY(QFile::setPermissions(engine.fileName(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QString title;
    QString text;
    EngineFixture::onNextModal([&](QWidget* box) {
        title = box->windowTitle();
        text = static_cast<QMessageBox*>(box)->text();
        box->close();
    });
    QVERIFY(link->runAnalysis());
    QVERIFY(finished.wait(60000));
    QCOMPARE(title, QString("FEA Warning"));
    QVERIFY2(text.contains("mechanism"), qPrintable(text));
}

void TestRunSafety::oneRunAtATimeAndClosingAsks() {
    EngineFixture fixture;
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    auto* window = new Strukta;
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Strukta> alive(window);
    window->show();
    {
        // Whatever an earlier test left on the shared undo stack is not kept.
        DialogAnswers answers;
        answers.buttons = {QMessageBox::Discard};
        window->openProject(STRUKTA_EXAMPLES_DIR "/cantilever.xml");
    }
    EvolveMesh* mesh = window->scene()->meshItem();
    QVERIFY(mesh);
    EngineRun* run = EngineLink::of(mesh)->run();
    QPointer<QMessageBox> progress;

    ESOParameters parameters;
    parameters.setFilterRadius(0.15);
    parameters.findChild<QDoubleSpinBox*>("eRateSpin")->setValue(0.01);
    parameters.findChild<QSpinBox*>("maxIterationSpin")->setValue(999);
    QVERIFY(EngineLink::of(mesh)->runOptimization(parameters));
    progress = run->progressBox();
    QVERIFY(progress);
    QTRY_VERIFY_WITH_TIMEOUT(run->currentIteration() >= 1, 120000);

    // Neither run starts while one is going on.
    for (const char* name : {"actionFEA", "actionESO"}) {
        DialogAnswers answers;
        answers.buttons = {QMessageBox::Ok};
        window->action(name)->trigger();
        QCOMPARE(answers.seen.size(), 1);
        QVERIFY2(answers.seen.first().contains("in progress"), name);
        QVERIFY(run->isRunning());
    }

    // Closing asks; No keeps everything as it is, Yes ends the engine and every box with the
    // window (after the question about unsaved work, if the design has any).
    {
        DialogAnswers answers;
        answers.buttons = {QMessageBox::No};
        window->action("actionE_xit")->trigger();
        QCOMPARE(answers.seen.size(), 1);
        QVERIFY(answers.seen.first().contains("Stop it and quit?"));
        QVERIFY(alive && alive->isVisible());
        QVERIFY(run->isRunning());
    }
    {
        DialogAnswers answers;
        answers.buttons = {QMessageBox::Yes, QMessageBox::Discard};
        window->action("actionE_xit")->trigger();
        QVERIFY(answers.seen.first().contains("Stop it and quit?"));
    }
    QTRY_VERIFY(!alive);
    QVERIFY(!EngineRun::anyRunning());
    QVERIFY(!progress || !progress->isVisible());
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY2(!widget->isVisible(), qPrintable(widget->metaObject()->className()));
}

QTEST_MAIN(TestRunSafety)
#include "tst_run_safety.moc"
