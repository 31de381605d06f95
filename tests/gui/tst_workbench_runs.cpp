// The whole road through the main window: analysis, stress and displacement toggles, an
// optimization from the parameters dialog, the movie, reverting and the history plot.
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>
#include <QtEndian>
#include <cmath>

#include "app/mainwindow.h"
#include "engine_link/enginelink.h"
#include "engine_link/enginerun.h"
#include "engine_link/historyplot.h"
#include "engine_link/iterationreview.h"
#include "engine_link/legendwidget.h"
#include "engine_link/materials.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/undostack.h"
#include "support/enginefixture.h"
#include "support/sceneevents.h"

// One long test that runs analysis, optimization, movie, revert and plot in order on a single
// window and engine fixture, each step depending on the results of the one before.
class TestWorkbenchRuns : public QObject {
    Q_OBJECT
private slots:
    void analysisThenOptimization();
};

namespace {
// A missing action stops the whole program with its name, so a null action is never dereferenced.
QAction* action(QWidget* window, const char* name) {
    auto* found = window->findChild<QAction*>(name);
    if (!found)
        qFatal("no action %s", name);
    return found;
}
} // namespace

void TestWorkbenchRuns::analysisThenOptimization() {
    EngineFixture fixture;
    Materials::setDesign(Material{});
    auto* window = new Strukta;
    window->show();
    EvolveMesh* mesh = fixture.meshScene(window->scene());
    QVERIFY(mesh);
    fixture.switchOn(0, 11, 0, 5);
    const double d = fixture.scene->pixelNodeDistance();
    // Seven constrained points, at rows 0 to 6 node distances along x = 0, all with freedom 3; a
    // single load acts at (12d, 3d).
    for (int row = 0; row <= 6; ++row)
        fixture.addConstraint(QPointF(0, row * d), 3);
    fixture.addLoad(QPointF(12 * d, 3 * d), 0, -1000);
    EngineRun* run = EngineLink::of(mesh)->run();
    // The spy is made before any trigger so a quickly emitted `runFinished` is not missed; the
    // same spy serves both runs.
    QSignalSpy finished(run, &EngineRun::runFinished);
    auto* toolbar = window->findChild<QToolBar*>("esoToolbar");

    // "Carry out FEA": deformed, stress-coloured plates, the legend, the view toolbar.
    action(window, "actionFEA")->trigger();
    QVERIFY(finished.wait(60000));
    QVERIFY(toolbar->isVisible());
    QVERIFY(action(window, "actionShow_Stresses")->isChecked());
    QVERIFY(action(window, "actionShow_Displacements")->isChecked());
    QVERIFY(LegendWidget::instance()->isVisible());
    QVERIFY(fixture.plate(1)->showsDeformed());
    // Running the analysis adds no undo steps.
    QCOMPARE(applicationUndoStack()->count(), 0);

    // The numbers under the pointer: the plate's ".vms" value in MPa and its state, and on a
    // node its ".ndp" displacement; the legend names the largest displacement and its node.
    const QByteArray vms = fixture.readWorkspaceFile("BMesh.vms");
    const QByteArray ndp = fixture.readWorkspaceFile("BMesh.ndp");
    auto* readout = window->findChild<QLabel*>("resultLabel");
    QVERIFY(readout);
    // The plate for element 30 is found through `plateIdOf`, and the pointer is placed at the
    // plate's centre.
    const int element = 30;
    PlateItem* hovered = fixture.plate(mesh->plateIdOf().value(element));
    SceneEvents::move(fixture.scene, hovered->mapToScene(hovered->boundingRect().center()),
                      Qt::NoButton);
    // ".vms" is read as one little-endian double per element, numbered from 1, so element 30 sits
    // at byte 8 × 29 = 232; dividing by 1e6 turns Pa into the MPa shown with four significant
    // digits.
    const double stress = qFromLittleEndian<double>(vms.constData() + 8 * (element - 1));
    // The element number stands once, in the "Element ID" label.
    QCOMPARE(window->findChild<QLabel*>("elementLabel")->text(),
             QString("Element ID %1 ").arg(element));
    QCOMPARE(readout->text(),
             QString("Stress %1 MPa, design").arg(QString::number(stress / 1e6, 'g', 4)));
    MeshNode* corner = hovered->corners().first();
    const int number = mesh->nodeNumberOf().value(corner->id);
    // The offset of (1, 1) from the shown, deformed position of the corner keeps the pointer on
    // the node rather than on the plate.
    SceneEvents::move(fixture.scene, mesh->shownPosition(corner) + QPointF(1, 1), Qt::NoButton);
    // ".ndp" holds 48 bytes per node, with ux at offset 0 and uy at offset 8; node 5, for example,
    // is read at bytes 192 and 200.
    const double ux = qFromLittleEndian<double>(ndp.constData() + 48 * (number - 1));
    const double uy = qFromLittleEndian<double>(ndp.constData() + 48 * (number - 1) + 8);
    QVERIFY2(readout->text().contains(QString("Node %1: displacement %2 m (ux %3, uy %4)")
                                          .arg(number)
                                          .arg(QString::number(std::hypot(ux, uy), 'E', 3),
                                               QString::number(ux, 'E', 3),
                                               QString::number(uy, 'E', 3))),
             qPrintable(readout->text()));
    // The strict `>` keeps the first node when magnitudes tie; record k is node k + 1.
    double largest = 0;
    int largestNode = 0;
    for (qsizetype k = 0; k < ndp.size() / 48; ++k) {
        const double x = qFromLittleEndian<double>(ndp.constData() + 48 * k);
        const double y = qFromLittleEndian<double>(ndp.constData() + 48 * k + 8);
        if (std::hypot(x, y) > largest) {
            largest = std::hypot(x, y);
            largestNode = int(k + 1);
        }
    }
    QVERIFY(largest > 0);
    QCOMPARE(LegendWidget::instance()->largestDisplacementText(),
             QString("Largest displacement\n%1 m at node %2")
                 .arg(QString::number(largest, 'E', 3))
                 .arg(largestNode));
    // The legend's top band starts within one band of the largest ".vms" stress, and its label
    // is that level in MPa, as the caption says.
    double top = 0;
    // The top is the largest element stress, starting from 0.
    for (qsizetype k = 0; k < vms.size() / 8; ++k)
        top = std::max(top, qFromLittleEndian<double>(vms.constData() + 8 * k));
    const QList<double>& levels = LegendWidget::instance()->levels();
    QVERIFY(levels.size() > 1);
    const double highest = *std::max_element(levels.begin(), levels.end());
    // The band width is taken from the first two levels; the factor 1.000001 lets rounding put
    // `top` just past the top band.
    const double band = std::abs(levels.at(1) - levels.at(0));
    QVERIFY2(highest <= top && top <= highest + band * 1.000001,
             qPrintable(QString("top band %1 Pa, largest stress %2 Pa").arg(highest).arg(top)));
    // The legend states the largest and the smallest stress as they are.
    double bottom = top;
    for (qsizetype k = 0; k < vms.size() / 8; ++k)
        bottom = std::min(bottom, qFromLittleEndian<double>(vms.constData() + 8 * k));
    QCOMPARE(LegendWidget::instance()->largestText(), "largest " + LegendWidget::levelText(top));
    QCOMPARE(LegendWidget::instance()->smallestText(),
             "smallest " + LegendWidget::levelText(bottom));
    QCOMPARE(LegendWidget::instance()->bandText(0),
             LegendWidget::levelText(levels.at(0)) + " to " + LegendWidget::levelText(top));
    // The top label is parsed back to a number and may differ from the largest stress in MPa by at
    // most one band plus 1 %.
    const double label = LegendWidget::levelText(highest).toDouble();
    QVERIFY2(std::abs(label - top / 1e6) <= band / 1e6 * 1.01,
             qPrintable(QString("top label %1, largest stress %2 MPa").arg(label).arg(top / 1e6)));
    // Off the structure there is nothing to read.
    SceneEvents::move(fixture.scene, QPointF(13.5 * d, 7.5 * d), Qt::NoButton);
    // A point at (13.5d, 7.5d) over no plate and no node leaves the readout empty.
    QCOMPARE(readout->text(), QString());

    // Switching stresses off hides the legend and paints the plates dark green; switching
    // displacements off brings back the undeformed shape.
    action(window, "actionShow_Stresses")->trigger();
    QVERIFY(!LegendWidget::instance()->isVisible());
    QCOMPARE(fixture.plate(1)->brush().color(), QColor(Qt::darkGreen));
    action(window, "actionShow_Displacements")->trigger();
    QVERIFY(!fixture.plate(1)->showsDeformed());

    // "Start TOPAX": the filter radius comes preset to three node distances. The run box
    // counts the iterations against the limit.
    double presetRadius = 0;
    QString summary;
    // The first handler reads the preset radius, sets the ratio to 10 and the limit to 6, then
    // queues a second handler for the next modal, the summary box, before accepting. The captured
    // locals outlive both handlers.
    EngineFixture::onNextModal([&presetRadius, &summary](QWidget* dialog) {
        presetRadius = dialog->findChild<QDoubleSpinBox*>("filterRadiusSpin")->value();
        dialog->findChild<QDoubleSpinBox*>("eRateSpin")->setValue(10);
        dialog->findChild<QSpinBox*>("maxIterationSpin")->setValue(6);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EngineFixture::onNextModal([&summary](QWidget* box) {
            summary = static_cast<QMessageBox*>(box)->text();
            box->close();
        });
    });
    action(window, "actionESO")->trigger();
    QVERIFY(run->progressBox());
    auto* iterationBar = run->progressBox()->findChild<QProgressBar*>("iterationProgress");
    QVERIFY(iterationBar);
    // The iteration bar's maximum is the limit of 6 set in the dialog.
    QCOMPARE(iterationBar->maximum(), 6);
    QVERIFY(run->progressBox()->findChild<QProgressBar*>("volumeProgress"));
    QVERIFY(finished.wait(120000));
    // The preset is three node distances converted to mm and rounded to two decimals; with d = 20
    // px and `mmInPixel()` = 0.5 it would be 30.00.
    QCOMPARE(presetRadius, QString::number(3 * d * fixture.scene->mmInPixel(), 'f', 2).toDouble());
    QCOMPARE(run->currentIteration(), 5);
    // Six iterations, numbered 0 to 5.
    QVERIFY2(summary.contains("\n\nIterations run: 6\n"), qPrintable(summary));
    // The last non-empty line of "Result.txt", with its whitespace collapsed, gives the volume
    // fraction in field 1 and the compliance in field 2 that the label must show.
    const QStringList lastLine = QString::fromUtf8(fixture.readWorkspaceFile("Result.txt"))
                                     .split('\n', Qt::SkipEmptyParts)
                                     .last()
                                     .simplified()
                                     .split(' ');
    // The shown design is the last iteration's, with its numbers.
    auto* iterationLabel = window->findChild<QLabel*>("iterationLabel");
    QCOMPARE(iterationLabel->text(),
             QString("Iteration 5 of 5: volume fraction %1, mean compliance %2")
                 .arg(QString::number(lastLine[1].toDouble(), 'f', 4),
                      QString::number(lastLine[2].toDouble(), 'E', 4)));

    // The next "Start TOPAX" opens with the values accepted for this design.
    double reopenedRatio = 0;
    int reopenedIterations = 0;
    double reopenedRadius = 0;
    EngineFixture::onNextModal([&](QWidget* dialog) {
        reopenedRatio = dialog->findChild<QDoubleSpinBox*>("eRateSpin")->value();
        reopenedIterations = dialog->findChild<QSpinBox*>("maxIterationSpin")->value();
        reopenedRadius = dialog->findChild<QDoubleSpinBox*>("filterRadiusSpin")->value();
        // Cancel only reads the reopened values and starts no run.
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    action(window, "actionESO")->trigger();
    QCOMPARE(reopenedRatio, 10.0);
    QCOMPARE(reopenedIterations, 6);
    QCOMPARE(reopenedRadius, presetRadius);
    int removed = 0;
    // Only plates that are switched on and shown as removed count; any at all shows the final
    // design is on screen.
    for (PlateItem* plate : mesh->plates())
        removed += plate->isOn() && plate->isShownRemoved();
    QVERIFY(removed > 0);

    // The movie at 5 iterations per second runs to its end and unchecks its action.
    QSignalSpy stopped(fixture.scene, &EvolveScene::movieStopped);
    // The speed slider starts at its minimum of 1; it is set to 5, and the button labelled "Run"
    // is clicked.
    EngineFixture::onNextModal([](QWidget* dialog) {
        auto* slider = dialog->findChild<QSlider*>();
        QCOMPARE(slider->value(), 1);
        QCOMPARE(slider->minimum(), 1);
        slider->setValue(5);
        for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons()) {
            if (button->text() == "Run")
                button->click();
        }
    });
    action(window, "actionMovie")->trigger();
    QVERIFY(action(window, "actionMovie")->isChecked());
    QVERIFY(EngineLink::of(mesh)->review()->timeLine());
    // At 5 iterations per second, the 5 steps from iteration 0 to 5 give 1000 ms.
    QCOMPARE(EngineLink::of(mesh)->review()->timeLine()->duration(), 1000);
    QVERIFY(stopped.wait(10000));
    QVERIFY(!action(window, "actionMovie")->isChecked());
    QCOMPARE(run->progressBox()->windowTitle(), QString("Movie ended"));

    // Revert shows the initial design; the plot window comes from "Result.txt".
    action(window, "actionRevert")->trigger();
    for (PlateItem* plate : mesh->plates())
        QVERIFY(!plate->isShownRemoved());
    // The initial design has the full volume fraction of 1.0000.
    QVERIFY2(iterationLabel->text().startsWith("Iteration 0 of 5: volume fraction 1.0000"),
             qPrintable(iterationLabel->text()));
    action(window, "actionPlot")->trigger();
    HistoryPlot* plot = nullptr;
    // The plot is a top-level window, so it is found by type among them; if more than one matched,
    // the last one would be kept.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<HistoryPlot*>(top))
            plot = found;
    }
    QVERIFY(plot);
    // One volume-fraction entry for each of the six iterations.
    QCOMPARE(plot->history().volumeFraction.size(), 6);
    QPointer<HistoryPlot> guard(plot);
    plot->close();
    // `QPointer` becomes null once the plot is destroyed; `QTRY_VERIFY` keeps processing events,
    // so the deletion may come after `close` returns.
    QTRY_VERIFY(!guard);

    // The shared undo stack is emptied before the window is deleted, as the other GUI tests do.
    applicationUndoStack()->clear();
    delete window;
}

// Generates `main` with a `QApplication` and runs the single test slot.
QTEST_MAIN(TestWorkbenchRuns)
#include "tst_workbench_runs.moc"
