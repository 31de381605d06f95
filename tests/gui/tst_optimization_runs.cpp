// Optimization runs of the real engine: live poll, frames, revert, history, cancel, failure.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>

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

class TestOptimizationRuns : public QObject {
    Q_OBJECT
private slots:
    void init();
    void optimizationRun();
    void cancelOptimization();
    void runBoxesBelongToMainWindow_data();
    void runBoxesBelongToMainWindow();
    void engineFailure();
    void newRunEndsRunningEngine();
    void loadPathIsKept();
    void lostLoadPathIsShown();

private:
    // A 16 x 8 plate with a hole of 4 x 2 plates, fixed at its left edge, with a downward
    // point load at the middle of its right edge and a distributed load over a top patch.
    EvolveMesh* holedPlate(EngineFixture& fixture);
    // Parameters with the dialog's defaults except the iteration limit.
    static void setIterations(ESOParameters& parameters, int iterations);
    // Parameters of a run that goes on far longer than a test waits: tiny volume steps.
    static void setLongRun(ESOParameters& parameters);
};

void TestOptimizationRuns::init() {
    Materials::setDesign(Material{});
}

EvolveMesh* TestOptimizationRuns::holedPlate(EngineFixture& fixture) {
    EvolveMesh* mesh = fixture.buildMesh(16 * 50, 8 * 50);
    fixture.switchOn(0, 15, 0, 7);
    for (int row = 3; row <= 4; ++row) {
        for (int column = 6; column <= 9; ++column)
            mesh->nodeAt(QPointF(column * 50, row * 50))->anchorPlate->switchOff(false);
    }
    for (int row = 0; row <= 8; ++row)
        fixture.addConstraint(QPointF(0, row * 50), 3);
    fixture.addLoad(QPointF(800, 200), 0, -1000);
    fixture.addDistributedLoad(
        {QPointF(500, 0), QPointF(700, 0), QPointF(700, 50), QPointF(500, 50)}, 0, -4000);
    return mesh;
}

void TestOptimizationRuns::setIterations(ESOParameters& parameters, int iterations) {
    parameters.findChild<QSpinBox*>("maxIterationSpin")->setValue(iterations);
}

void TestOptimizationRuns::setLongRun(ESOParameters& parameters) {
    parameters.setFilterRadius(1.5);
    parameters.findChild<QDoubleSpinBox*>("eRateSpin")->setValue(0.01);
    setIterations(parameters, 999);
}

void TestOptimizationRuns::optimizationRun() {
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(8, 4);
    EngineLink* link = EngineLink::of(mesh);
    EngineRun* run = link->run();
    QSignalSpy finished(run, &EngineRun::runFinished);
    QSignalSpy polled(run, &EngineRun::iterationChanged);

    QString message;
    EngineFixture::onNextModal([&message](QWidget* box) {
        message = static_cast<QMessageBox*>(box)->text();
        box->close();
    });
    ESOParameters parameters;
    parameters.setFilterRadius(1.5);
    // A larger step than the default so that a few iterations already remove elements.
    parameters.findChild<QDoubleSpinBox*>("eRateSpin")->setValue(10);
    setIterations(parameters, 4);
    link->runOptimization(parameters);
    QCOMPARE(run->progressBox()->windowTitle(), QString("TOPAX running"));
    QVERIFY(finished.wait(120000));

    QCOMPARE(QString::fromUtf8(fixture.readWorkspaceFile("Parameters.txt")),
             parameters.parametersText());
    // The specified message, then the summary of the last line of "Result.txt".
    // Four iterations as the dialog counts them, numbered 0 to 3.
    QCOMPARE(run->currentIteration(), 3);
    const QString outcome = QString("Optimization reached the specified maximum iterations 4 "
                                    "before converging on a solution.");
    QVERIFY2(message.startsWith(outcome + "\n\n"), qPrintable(message));
    const QStringList last = QString::fromUtf8(fixture.readWorkspaceFile("Result.txt"))
                                 .split('\n', Qt::SkipEmptyParts)
                                 .last()
                                 .simplified()
                                 .split(' ');
    // The summary is the paragraph after the outcome; any warnings of the engine follow it.
    const QStringList summary = message.mid(outcome.size() + 2).section("\n\n", 0, 0).split('\n');
    QCOMPARE(summary.size(), 3);
    QCOMPARE(summary[0], QString("Iterations run: %1").arg(last[0].toInt() + 1));
    QVERIFY(summary[1].startsWith("Final volume fraction: "));
    QVERIFY(summary[2].startsWith("Final mean compliance: "));
    QVERIFY(qFuzzyCompare(summary[1].section(": ", 1).toDouble(), last[1].toDouble()));
    QVERIFY(qFuzzyCompare(summary[2].section(": ", 1).toDouble(), last[2].toDouble()));
    // Whatever the poll saw of this short run came in order; the counters end at the last
    // iteration the engine completed (the poll itself is followed in cancelOptimization).
    for (int i = 1; i < polled.size(); ++i)
        QVERIFY(polled[i][0].toInt() > polled[i - 1][0].toInt());
    QCOMPARE(run->currentIteration(), fixture.readWorkspaceFile("Iteration.txt").trimmed().toInt());
    QCOMPARE(run->currentIteration(), 3);

    // The last frame shows elements removed by the optimizer; reverting brings back the
    // initial design with every plate in place.
    IterationReview* review = link->review();
    review->loadFrame(run->currentIteration());
    int removed = 0;
    for (PlateItem* plate : mesh->plates())
        removed += plate->isOn() && plate->isShownRemoved();
    QVERIFY(removed > 0);
    review->revert();
    for (int element = 1; element <= 32; ++element) {
        PlateItem* plate = fixture.plate(mesh->plateIdOf().value(element));
        QVERIFY(plate->isOn() && !plate->isShownRemoved());
    }

    // The history plot holds one point per iteration line of "Result.txt".
    const QStringList lines = QString::fromUtf8(fixture.readWorkspaceFile("Result.txt"))
                                  .split('\n', Qt::SkipEmptyParts)
                                  .mid(6);
    HistoryPlot* plot = review->plot();
    QVERIFY(plot);
    QCOMPARE(plot->history().volumeFraction.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].simplified().split(' ');
        QCOMPARE(plot->history().volumeFraction[i],
                 QPointF(fields[0].toInt(), fields[1].toDouble()));
        QCOMPARE(plot->history().meanCompliance[i],
                 QPointF(fields[0].toInt(), fields[2].toDouble()));
    }
    QVERIFY(plot->history().volumeFraction.last().y() < 1.0);
    plot->close();
}

void TestOptimizationRuns::cancelOptimization() {
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(40, 20);
    EngineLink* link = EngineLink::of(mesh);
    EngineRun* run = link->run();
    QSignalSpy polled(run, &EngineRun::iterationChanged);
    QSignalSpy finished(run, &EngineRun::runFinished);

    ESOParameters parameters;
    setLongRun(parameters);
    link->runOptimization(parameters);
    QSignalSpy shown(mesh, &EvolveMesh::iterationShown);
    QVERIFY(polled.wait(120000));
    QVERIFY(run->progressBox()->text().startsWith("Currently running iteration = "));
    // The bar's count stands beside it, where the filled part cannot hide a digit.
    auto* barText = run->progressBox()->findChild<QLabel*>("iterationProgressText");
    QVERIFY(barText);
    QCOMPARE(barText->text(), QString("%1 of 999").arg(run->currentIteration()));
    // While the engine runs, the iteration shown is counted against the iteration limit. It
    // reaches the plates once read, after the poll.
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);
    QVERIFY2(shown.last()[0].toString().contains(" of 999"),
             qPrintable(shown.last()[0].toString()));
    auto* stop = qobject_cast<QPushButton*>(run->progressBox()->buttons().first());
    QCOMPARE(stop->text(), QString("Stop"));
    stop->click();

    QVERIFY(!run->isRunning());
    QVERIFY(!run->progressBox());
    // The counters keep the last iteration completed; the engine may have been ended while
    // rewriting its file, which then tells less.
    const QByteArray iteration = fixture.readWorkspaceFile("Iteration.txt");
    QVERIFY(run->currentIteration() >= iteration.trimmed().toInt());
    QVERIFY(run->currentIteration() >= 1);
    // Once stopped, the read-out says so at the last iteration the engine completed, with
    // that iteration's figures.
    const QString stoppedText = shown.last()[0].toString();
    QVERIFY2(stoppedText.startsWith(
                 QString("Stopped at iteration %1: volume fraction ").arg(run->currentIteration())),
             qPrintable(stoppedText));
    QVERIFY(QFile::exists(fixture.workspaceFile("BMesh000.txt")));
    QVERIFY(QFile::exists(fixture.workspaceFile("Result.txt")));
    // The engine is gone: nothing changes any more and no completion is reported.
    QTest::qWait(500);
    QCOMPARE(fixture.readWorkspaceFile("Iteration.txt"), iteration);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!QFile::exists(fixture.workspaceFile("Report.txt")));
}

// The progress box with its Stop button, and the box telling where a stopped run ended, belong to
// the main window whatever window was active when the run started: the window manager keeps
// them above it, while the window stays usable.
void TestOptimizationRuns::runBoxesBelongToMainWindow_data() {
    QTest::addColumn<QString>("active");
    QTest::newRow("main window") << "main";
    QTest::newRow("accepted dialog of the main window") << "dialog";
    QTest::newRow("a window of its own") << "other";
    QTest::newRow("none") << "none";
}

void TestOptimizationRuns::runBoxesBelongToMainWindow() {
    QFETCH(QString, active);
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(40, 20);
    QMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* dialog = new QDialog(&window);
    QWidget other;
    QWidget* activated = active == "main"    ? static_cast<QWidget*>(&window)
                         : active == "other" ? &other
                                             : dialog;
    activated->show();
    activated->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), activated);
    if (active == "dialog")
        dialog->accept();
    if (active == "none") {
        delete dialog;
        QTRY_VERIFY(!QApplication::activeWindow());
    }

    EngineLink* link = EngineLink::of(mesh);
    ESOParameters parameters;
    setLongRun(parameters);
    link->runOptimization(parameters);
    QMessageBox* box = link->run()->progressBox();
    QVERIFY(box);
    QCOMPARE(box->parentWidget(), &window);
    QVERIFY(box->isWindow());
    QCOMPARE(box->windowHandle()->transientParent(), window.windowHandle());
    QCOMPARE(box->windowModality(), Qt::NonModal);

    QVERIFY(QTest::qWaitFor([&] { return link->run()->currentIteration() > 0; }, 60000));
    qobject_cast<QPushButton*>(box->buttons().first())->click();
    QMessageBox* stopped = nullptr;
    for (auto* child : window.findChildren<QMessageBox*>())
        if (child->windowTitle() == "TOPAX stopped")
            stopped = child;
    QVERIFY(stopped);
    QVERIFY(stopped->isVisible());
    QCOMPARE(stopped->windowModality(), Qt::NonModal);
}

// The engine refuses a filter radius of 0 and ends before writing its report: the error box
// shows what it said.
void TestOptimizationRuns::engineFailure() {
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(4, 2);
    EngineLink* link = EngineLink::of(mesh);
    QSignalSpy finished(link->run(), &EngineRun::runFinished);

    QString title;
    QString details;
    EngineFixture::onNextModal([&](QWidget* widget) {
        auto* box = static_cast<QMessageBox*>(widget);
        title = box->windowTitle();
        details = box->detailedText();
        const QList<QAbstractButton*> buttons = box->buttons();
        QVERIFY(std::any_of(buttons.cbegin(), buttons.cend(), [](QAbstractButton* button) {
            return button->text() == "Save to File";
        }));
        box->button(QMessageBox::Ok)->click();
    });
    // The dialog offers no radius of 0, so the parameters file is handed to the run directly.
    link->run()->runOptimization(ESOParameters::parametersText(2, 0, 0.1, 200, 50), true, [mesh] {
        ModelWriter writer(mesh, {true, false});
        writer.writeModel("BMesh");
        return writer.writeFailure();
    });
    QVERIFY(finished.wait(60000));
    QCOMPARE(title, QString("Strukta error"));
    QVERIFY2(details.contains("TOPAX Engine Version 1.2 Beta") &&
                 details.contains("*FilterRadius<...>"),
             qPrintable(details));
}

// Starting an analysis while an optimization still runs ends the old engine first; only the
// analysis reports back.
void TestOptimizationRuns::newRunEndsRunningEngine() {
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildCantilever(40, 20);
    EngineLink* link = EngineLink::of(mesh);
    EngineRun* run = link->run();
    QSignalSpy polled(run, &EngineRun::iterationChanged);
    QSignalSpy finished(run, &EngineRun::runFinished);

    ESOParameters parameters;
    setLongRun(parameters);
    link->runOptimization(parameters);
    QVERIFY(polled.wait(120000));
    link->runAnalysis();
    QCOMPARE(run->progressBox()->windowTitle(), QString("FEA started"));
    QVERIFY(finished.wait(60000));
    QTest::qWait(300);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!QFile::exists(fixture.workspaceFile("Report.txt")));
    QCOMPARE(fixture.readWorkspaceFile("BMesh.vms").size(), 800 * 8);
    QVERIFY(mesh->areDisplacementsShown());
}

// A design with a hole, a distributed load over a patch of its top edge, a point load and
// supports along its left edge, optimized far below its volume with "Keep plates at loads and
// supports": every plate touching a loaded or supported node goes to the engine as non-design
// and is still there, as the design plate it was, in the final design.
void TestOptimizationRuns::loadPathIsKept() {
    EngineFixture fixture;
    EvolveMesh* mesh = holedPlate(fixture);

    ESOParameters parameters;
    QVERIFY(parameters.keepLoadPlates());
    parameters.setFilterRadius(1.5);
    parameters.findChild<QDoubleSpinBox*>("eRateSpin")->setValue(8);
    parameters.findChild<QDoubleSpinBox*>("volumeFractionSpin")->setValue(40);
    setIterations(parameters, 25);
    QVERIFY(fixture.optimize(parameters, 180000));

    // The model the engine ran: the design flag of every element, and the nodes that carry a
    // force or a constraint.
    QHash<int, int> flagOf;
    QSet<int> held;
    for (const QString& line :
         QString::fromUtf8(fixture.readWorkspaceFile("BMesh.txt")).split('\n')) {
        const QStringList fields = line.mid(line.indexOf('<') + 1).remove('>').split(',');
        if (line.startsWith("*quad4"))
            flagOf[fields[0].trimmed().toInt()] = fields[7].trimmed().toInt();
        else if (line.startsWith("*force") || line.startsWith("*constraint"))
            held.insert(mesh->nodeIdOf().value(fields[1].trimmed().toInt()));
    }
    QCOMPARE(held.size(), 9 + 1 + 4);
    int kept = 0;
    int removed = 0;
    for (PlateItem* plate : mesh->plates()) {
        if (!plate->isOn())
            continue;
        const int element = mesh->elementNumberOf().value(plate->id());
        const bool underLoad =
            std::any_of(plate->corners().cbegin(), plate->corners().cend(),
                        [&held](const MeshNode* node) { return held.contains(node->id); });
        QCOMPARE(flagOf.value(element, -1), underLoad ? 1 : 0);
        QCOMPARE(plate->evolveMode(), int(Design));
        if (underLoad) {
            ++kept;
            QVERIFY2(!plate->isShownRemoved(), qPrintable(QString("element %1").arg(element)));
        }
        removed += plate->isShownRemoved();
    }
    QCOMPARE(kept, 8 + 2 + 8);
    QVERIFY(removed > 20);

    // Without the option the same plates go to the engine as design plates.
    const QString unprotected = ModelWriter(mesh, {true, false, false}).writeModel("Plain");
    QVERIFY(!unprotected.contains(",1 >"));
}

// On this coarse plate with a wide filter the optimization cuts the point load off from the
// supports on the way (the plates that hold it are kept, the ones that join them to the rest
// are not). The run ends as usual, but its box says so.
void TestOptimizationRuns::lostLoadPathIsShown() {
    EngineFixture fixture;
    EvolveMesh* mesh = holedPlate(fixture);
    EngineLink* link = EngineLink::of(mesh);
    EngineRun* run = link->run();
    QSignalSpy finished(run, &EngineRun::runFinished);
    QSignalSpy results(run, &EngineRun::resultsAvailable);
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    EngineFixture::onNextModal([&](QWidget* widget) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
        }
        widget->close();
    });
    // The workbench always has the engine keep the loads joined; the parameters file is handed
    // to the run directly with that switched off, so that the engine loses the load path.
    ESOParameters parameters;
    parameters.setFilterRadius(2.0);
    setIterations(parameters, 20);
    QString unguarded = parameters.parametersText();
    QVERIFY(unguarded.contains("*KeepLoadPaths<1>"));
    unguarded.replace("*KeepLoadPaths<1>", "*KeepLoadPaths<0>");
    run->setRunTargets(20, parameters.objectiveVolumeFraction() / 100);
    run->runOptimization(unguarded, true, [mesh] {
        ModelWriter writer(mesh, {true, false, true});
        writer.writeModel("BMesh");
        return writer.writeFailure();
    });
    QVERIFY(finished.wait(180000));

    const QString report = QString::fromUtf8(fixture.readWorkspaceFile("Report.txt"));
    QVERIFY2(report.contains("Warning: the structure lost its load path"), qPrintable(report));
    QCOMPARE(title, QString("TOPAX Finished"));
    QCOMPARE(icon, QMessageBox::Warning);
    QVERIFY2(text.startsWith("Optimization reached the specified maximum iterations 20 "
                             "before converging on a solution.\n\n"),
             qPrintable(text));
    for (const QString& line : report.split('\n'))
        if (line.startsWith("Warning: "))
            QVERIFY2(text.contains("\n\n" + line), qPrintable(text));
    QCOMPARE(results.size(), 1);
}

QTEST_MAIN(TestOptimizationRuns)
#include "tst_optimization_runs.moc"
