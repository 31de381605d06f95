#include "app/batchrun.h"

#include "app/mainwindow.h"
#include "app/workspace.h"
#include "design_export/designexport.h"
#include "drawing/canvasimage.h"
#include "drawing/evolvescene.h"
#include "engine_link/enginerun.h"
#include "engine_link/esoparameters.h"
#include "engine_link/historyplot.h"
#include "load_cases/loadcaseset.h"
#include "mesh/evolvemesh.h"
#include "project/projectfile.h"
#include "saved_results/savedresults.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

void printLine(FILE* stream, const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// The signal that asked the batch to stop (SIGINT from the terminal, SIGTERM from a job
// scheduler at its time limit), 0 while none came.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) {
    stopSignal = signal;
}

// Catches SIGINT and SIGTERM while it lives, so that an interrupted run still ends its engine
// and writes its summary.
class StopSignals {
public:
    StopSignals() {
        stopSignal = 0;
        oldInterrupt = std::signal(SIGINT, onStopSignal);
        oldTerminate = std::signal(SIGTERM, onStopSignal);
    }
    ~StopSignals() {
        std::signal(SIGINT, oldInterrupt);
        std::signal(SIGTERM, oldTerminate);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void (*oldInterrupt)(int);
    void (*oldTerminate)(int);
};

// A summary's message stays readable in a table: the first line (the reason) and the last lines
// of what follows (the end of the engine's output, where its error is).
constexpr qsizetype MessageLines = 20;
constexpr qsizetype MessageChars = 4000;

QString shortened(const QString& message, const QString& logNote) {
    QStringList lines = message.split(QLatin1Char('\n'));
    const QString first = lines.takeFirst().left(MessageChars / 4);
    QStringList tail;
    qsizetype chars = 0;
    while (!lines.isEmpty() && tail.size() < MessageLines) {
        const QString line = lines.takeLast().right(MessageChars - chars);
        chars += line.size() + 1;
        tail.prepend(line);
        if (chars >= MessageChars)
            break;
    }
    return first +
           QStringLiteral("\n[shortened, %1 lines left out; %2]\n").arg(lines.size()).arg(logNote) +
           tail.join(QLatin1Char('\n'));
}

} // namespace

int BatchRun::run(const CommandLine::Options& options) {
    BatchRun batch(options);
    return batch.exec();
}

BatchRun::BatchRun(const CommandLine::Options& runOptions) : options(runOptions) {
    clock.start();
    summary.setProject(options.project);
    summary.setOptimization(options.optimize);
}

int BatchRun::finish(RunSummary::Outcome outcome, const QString& message) {
    // Outputs written from a saved run that was stopped are a success all the same.
    const bool failed = outcome == RunSummary::Outcome::Failed ||
                        (outcome == RunSummary::Outcome::Stopped && !options.fromSavedResults);
    const QStringList found = warningLines();
    summary.setOutcome(outcome, boundedMessage(message));
    summary.setWarnings(found);
    summary.setWallTime(clock.elapsed() / 1000.0);
    QString error;
    if (!options.summary.isEmpty() && !summary.write(options.summary, &error)) {
        printLine(
            stderr,
            QStringLiteral("strukta: cannot write the summary %1: %2").arg(options.summary, error));
        return 1;
    }
    if (failed) {
        printLine(stderr, QStringLiteral("strukta: failed"));
        return 1;
    }
    if (found.isEmpty()) {
        printLine(stdout, QStringLiteral("strukta: finished cleanly"));
        return 0;
    }
    printLine(stderr, QStringLiteral("strukta: finished with warnings:"));
    for (const QString& warning : found)
        printLine(stderr, QStringLiteral("strukta: warning: ") + warning);
    return 2;
}

QStringList BatchRun::warningLines() const {
    QStringList lines;
    for (const Box& box : boxes)
        if (box.severity == Severity::Warning)
            lines.append(box.title + QStringLiteral(": ") + box.text);
    return lines;
}

QString BatchRun::boundedMessage(const QString& message) {
    if (options.summary.isEmpty() ||
        (message.size() <= MessageChars && message.count(QLatin1Char('\n')) < MessageLines))
        return message;
    // The whole text goes beside the summary, which names it.
    const QFileInfo named(options.summary);
    const QString log =
        named.dir().filePath(named.completeBaseName() + QStringLiteral(".engine.log"));
    QSaveFile file(log);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        file.write(message.toUtf8() + '\n') < 0 || !file.commit())
        return shortened(message, QStringLiteral("the whole text could not be written to %1: %2")
                                      .arg(log, file.errorString()));
    summary.addOutput(QStringLiteral("log"), log);
    return shortened(
        message, QStringLiteral("the whole text is in %1").arg(QFileInfo(log).absoluteFilePath()));
}

int BatchRun::fail(const QString& reason) {
    printLine(stderr, QStringLiteral("strukta: ") + reason);
    return finish(RunSummary::Outcome::Failed, reason);
}

int BatchRun::exec() {
    // The engine runs in the workspace the user named, else in a private one that no other run
    // shares. The private one is declared before the window, so it goes only after the window
    // has ended the engine.
    std::unique_ptr<QTemporaryDir> privateWorkspace;
    QString error;
    if (!options.workspace.isEmpty()) {
        if (!Workspace::use(options.workspace, &error))
            return fail(error);
        summary.setWorkspace(Workspace::directory());
    } else {
        privateWorkspace = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                           QStringLiteral("/strukta-batch-XXXXXX"));
        if (!privateWorkspace->isValid())
            return fail(QStringLiteral("cannot make a private workspace in %1: %2")
                            .arg(QDir::tempPath(), privateWorkspace->errorString()));
        if (!Workspace::use(privateWorkspace->path(), &error))
            return fail(error);
    }
    if (!Workspace::prepare(QCoreApplication::applicationDirPath(), &error))
        return fail(error);

    Strukta window;
    window.show();
    return runOn(&window);
}

bool BatchRun::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Only boxes that wait for an answer: the modeless progress boxes stay up while the
        // engine runs and are closed by the run itself.
        if (widget->isWindow() && widget->isModal())
            QTimer::singleShot(0, widget, [this, widget] { answer(widget); });
    }
    return QObject::eventFilter(watched, event);
}

void BatchRun::answer(QWidget* dialog) {
    if (!dialog->isVisible())
        return;
    if (auto* parameters = qobject_cast<ESOParameters*>(dialog)) {
        applyParameters(parameters);
        parameters->accept();
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        // Boxes that warn about results the run did produce: a mechanism, the note on
        // displacements that cannot be drawn, and the report of an optimization that warns
        // (a lost load path). Any other warning box is a failure.
        static const QStringList resultWarnings{
            QStringLiteral("TOPAX Finished"), QStringLiteral("FEA Warning"),
            QStringLiteral("TOPAX Warning"), QStringLiteral("FEA Result")};
        Severity severity = Severity::Note;
        if (box->icon() == QMessageBox::Critical)
            severity = Severity::Failure;
        else if (box->icon() == QMessageBox::Warning)
            severity =
                resultWarnings.contains(box->windowTitle()) ? Severity::Warning : Severity::Failure;
        boxes.append(Box{severity, box->windowTitle(), box->text(), box->detailedText()});
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        if (!ok)
            ok = box->escapeButton();
        if (ok)
            ok->click();
        else
            box->done(QMessageBox::Ok);
        return;
    }
    // Any other question (a file dialog, an input dialog) is one the batch cannot answer.
    boxes.append(Box{Severity::Failure,
                     dialog->windowTitle(),
                     QStringLiteral("the run asked a question the batch mode cannot answer"),
                     {}});
    if (auto* modal = qobject_cast<QDialog*>(dialog))
        modal->reject();
    else
        dialog->close();
}

void BatchRun::applyParameters(ESOParameters* dialog) {
    // The values go through the dialog's own fields, as typed ones would; a value finer than a
    // field keeps is rounded by it, and the run says so.
    const CommandLine::Parameters& given = options.parameters;
    struct Field {
        const char* spin;
        const char* option;
        std::optional<double> value;
        double scale; // command line value -> field value
    };
    const Field fields[] = {
        {"volumeFractionSpin", "volume-fraction", given.volumeFraction, 100},
        {"eRateSpin", "evolution-rate", given.evolutionRate, 100},
        {"filterRadiusSpin", "filter-radius", given.filterRadius, 1},
        {"convergenceErrorSpin", "tolerance", given.tolerance, 100},
    };
    for (const Field& field : fields) {
        auto* spin = dialog->findChild<QDoubleSpinBox*>(QLatin1String(field.spin));
        if (!spin || !field.value)
            continue;
        spin->setValue(*field.value * field.scale);
        if (std::abs(spin->value() - *field.value * field.scale) > 1e-9)
            printLine(stderr, QStringLiteral("strukta: --%1 %2 is taken as %3, the precision of "
                                             "the parameters dialog")
                                  .arg(QLatin1String(field.option))
                                  .arg(*field.value, 0, 'g', 12)
                                  .arg(spin->value() / field.scale, 0, 'g', 12));
    }
    if (auto* spin = dialog->findChild<QSpinBox*>(QStringLiteral("maxIterationSpin"));
        spin && given.maxIterations)
        spin->setValue(*given.maxIterations);
    if (auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("keepLoadPlatesCheckBox"));
        box && given.keepLoadPlates)
        box->setChecked(*given.keepLoadPlates);
    // The axes stay those the dialog offers: through the centre of the structure.
    if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("symmetryCombo"));
        combo && given.symmetry)
        combo->setCurrentIndex(*given.symmetry);

    // The summary records what the engine gets, as fractions and metres.
    summary.setParameter(QStringLiteral("volume_fraction"),
                         dialog->objectiveVolumeFraction() / 100);
    summary.setParameter(QStringLiteral("evolution_rate"), dialog->evolutionaryVolumeRatio() / 100);
    summary.setParameter(QStringLiteral("filter_radius"), dialog->filterRadius());
    summary.setParameter(QStringLiteral("tolerance"), dialog->convergenceTolerance() / 100);
    summary.setParameter(QStringLiteral("max_iterations"), dialog->maxIterations());
    summary.setParameter(QStringLiteral("keep_load_plates"), dialog->keepLoadPlates());
    const OptimizationParameters chosen = dialog->parameters();
    if (chosen.symmetricX)
        summary.setParameter(QStringLiteral("symmetry_axis_x"), chosen.axisX);
    if (chosen.symmetricY)
        summary.setParameter(QStringLiteral("symmetry_axis_y"), chosen.axisY);
}

void BatchRun::printIterations(int upTo) {
    // "Result.txt" holds one line per iteration: number, volume fraction, mean compliance.
    QFile file(EngineRun::workspaceDir() + QStringLiteral("/Result.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    static const QRegularExpression record(
        QStringLiteral("^\\s*(\\d+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s*$"));
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = record.match(line);
        if (!match.hasMatch())
            continue;
        const int iteration = match.captured(1).toInt();
        if (iteration <= printedIteration || iteration > upTo)
            continue;
        printedIteration = iteration;
        printLine(stdout, QStringLiteral("iteration %1: volume fraction %2, mean compliance %3")
                              .arg(iteration)
                              .arg(match.captured(2), match.captured(3)));
    }
}

void BatchRun::collectHistory() {
    if (!options.optimize || !engine)
        return;
    // An engine ended in the middle of rewriting "Iteration.txt" leaves the run's counter behind
    // the iterations already printed from "Result.txt".
    const int last = std::max(engine->currentIteration(), printedIteration);
    summary.setIterations(last);
    HistoryPlot::History history;
    if (!HistoryPlot::readWorkspaceHistory(last, history))
        return;
    QList<RunSummary::Iteration> rows;
    for (qsizetype i = 0; i < history.volumeFraction.size(); ++i)
        rows.append({qRound(history.volumeFraction.at(i).x()), history.volumeFraction.at(i).y(),
                     history.meanCompliance.at(i).y()});
    summary.setHistory(rows);
}

void BatchRun::stopEngine(const QString& reason) {
    if (!stopReason.isEmpty())
        return;
    stopReason = reason;
    if (engine && engine->isRunning()) {
        if (options.optimize)
            engine->esoCanceled();
        else
            engine->feaCanceled();
    }
}

int BatchRun::runOn(QMainWindow* mainWindow) {
    window = mainWindow;
    scene = window->findChild<EvolveScene*>();
    if (!scene)
        return fail(QStringLiteral("the main window has no drawing scene"));

    QString error;
    QStringList warnings;
    if (!ProjectFile::open(scene, options.project, &error, &warnings))
        return fail(QStringLiteral("cannot read the project ") + error);
    for (const QString& warning : warnings)
        printLine(stderr, QStringLiteral("strukta: %1: %2").arg(options.project, warning));
    EvolveMesh* mesh = scene->meshItem();
    if (!mesh)
        return fail(QStringLiteral("the project %1 has no mesh to run").arg(options.project));
    if (options.fromSavedResults)
        return runSaved(mesh);

    const char* actionName = options.optimize ? "actionESO" : "actionFEA";
    auto* action = window->findChild<QAction*>(QLatin1String(actionName));
    if (!action)
        return fail(QStringLiteral("the main window has no %1").arg(QLatin1String(actionName)));

    QEventLoop loop;
    qApp->installEventFilter(this);
    const StopSignals signalsStop;
    printLine(stdout, QStringLiteral("%1 of %2")
                          .arg(options.optimize ? QStringLiteral("Optimization")
                                                : QStringLiteral("Analysis"),
                               options.project));
    // The trigger runs the dialog of "Start TOPAX" in its own loop and starts the engine; the
    // engine's end arrives later through the event loop, so following the run from here on
    // misses nothing.
    bool triggered = false;
    QTimer::singleShot(0, action, [this, action, mesh, &loop, &triggered] {
        action->trigger();
        triggered = true;
        engine = mesh->findChild<EngineRun*>();
        if (!engine)
            return;
        connect(engine, &EngineRun::iterationChanged, this, &BatchRun::printIterations);
        connect(engine, &EngineRun::runFinished, &loop, [this, &loop] {
            finished = true;
            loop.quit();
        });
    });
    // An engine that runs past the time limit is ended like one stopped by the user.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, &loop, [this, &loop] {
        stopEngine(QStringLiteral("TOPAX did not end within %1 seconds (--timeout) and was ended")
                       .arg(options.timeoutSeconds));
        loop.quit();
    });
    watchdog.start(options.timeoutSeconds * 1000);
    // A run that never starts (the engine cannot be started, a refused dialog) must not be
    // waited for: once the trigger has returned and no engine runs, the batch stops waiting.
    // A stop signal ends the engine the same way the progress box's Stop would.
    QTimer idle;
    idle.setInterval(200);
    connect(&idle, &QTimer::timeout, &loop, [this, &loop, &triggered] {
        if (stopSignal != 0) {
            stopEngine(QStringLiteral("stopped by signal %1").arg(int(stopSignal)));
            loop.quit();
        } else if (triggered && (!engine || (!engine->isRunning() && !engine->progressBox()))) {
            loop.quit();
        }
    });
    idle.start();
    loop.exec();
    idle.stop();
    watchdog.stop();
    // A signal to the whole process group (a scheduler's time limit, Ctrl+C in a terminal) also
    // reaches the engine, whose end may arrive before the batch has looked at the signal: the
    // run was stopped all the same, it did not fail.
    if (stopSignal != 0)
        stopEngine(QStringLiteral("stopped by signal %1").arg(int(stopSignal)));
    // Let the results reach the plates (colours, the last frame) before the picture is taken.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(this);

    if (options.optimize && engine)
        printIterations(engine->currentIteration());
    collectHistory();
    if (!stopReason.isEmpty()) {
        const QString reason =
            options.optimize
                ? QStringLiteral("%1 after %2 iterations")
                      .arg(stopReason)
                      .arg(std::max(printedIteration, engine ? engine->currentIteration() : 0))
                : stopReason;
        printLine(stderr, QStringLiteral("strukta: ") + reason);
        return finish(RunSummary::Outcome::Stopped, reason);
    }

    for (const Box& box : boxes) {
        if (box.severity == Severity::Failure) {
            QString reason = box.title + QStringLiteral(": ") + box.text;
            if (!box.details.isEmpty())
                reason += QLatin1Char('\n') + box.details.trimmed();
            return fail(reason);
        }
    }
    if (!finished)
        return fail(QStringLiteral("the engine run did not start or ended without results"));

    RunSummary::Outcome outcome = RunSummary::Outcome::Analysed;
    QString message = QStringLiteral("Analysis finished: displacements and stresses loaded");
    if (options.optimize) {
        const auto report = std::find_if(boxes.cbegin(), boxes.cend(), [](const Box& box) {
            return box.title == QLatin1String("TOPAX Finished");
        });
        if (report != boxes.cend()) {
            // The box's first line says how the run ended (the summary keeps it as its
            // message); the figures of what it achieved follow.
            printLine(stdout, report->text);
            message = report->text.section(QLatin1Char('\n'), 0, 0);
        } else if (!warningLines().isEmpty()) {
            // A run on a mechanism ends with the warning in place of its report; the engine's
            // report file still says how the iterations ended.
            QFile file(EngineRun::workspaceDir() + QStringLiteral("/Report.txt"));
            const QString reportText =
                file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            message = reportText.contains(QStringLiteral("converged"), Qt::CaseInsensitive)
                          ? QStringLiteral("Optimization converged to a solution")
                          : QStringLiteral("Optimization ended without converging");
            printLine(stdout, message);
        } else {
            return fail(QStringLiteral("the optimization ended without a report\n") +
                        QString::fromLocal8Bit(engine ? engine->standardError() : QByteArray()));
        }
        outcome = message.contains(QStringLiteral("converged"))
                      ? RunSummary::Outcome::Converged
                      : RunSummary::Outcome::IterationLimit;
    } else {
        printLine(stdout, message);
    }

    recordLoadCases(engine ? engine->standardOutput() : QByteArray());
    HistoryPlot::History history;
    const int last = engine ? engine->currentIteration() : 0;
    const bool hasHistory = options.optimize && HistoryPlot::readWorkspaceHistory(last, history);
    const QString failure = writeOutputs(mesh, hasHistory ? &history : nullptr, last);
    if (!failure.isEmpty())
        return fail(failure);
    return finish(outcome, message);
}

void BatchRun::recordLoadCases(const QByteArray& engineOutput) {
    // The engine says each case's mean compliance after every analysis of a model with
    // several cases; the last analysis is of the final design.
    static const QRegularExpression line(
        QStringLiteral(R"(^Load case (\d+): weight (\S+), mean compliance (\S+)\s*$)"),
        QRegularExpression::MultilineOption);
    QMap<int, RunSummary::CaseCompliance> byCase;
    for (auto it = line.globalMatch(QString::fromLocal8Bit(engineOutput)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int number = m.captured(1).toInt();
        byCase[number] = {number, QString(), m.captured(2).toDouble(), m.captured(3).toDouble()};
    }
    if (byCase.isEmpty())
        return;
    const LoadCaseSet* cases = LoadCaseSet::existing(scene);
    QList<RunSummary::CaseCompliance> rows;
    for (RunSummary::CaseCompliance row : std::as_const(byCase)) {
        if (cases && row.loadCase <= cases->cases().size())
            row.name = cases->cases().at(row.loadCase - 1).name;
        printLine(stdout, QStringLiteral("load case %1 (%2): weight %3, mean compliance %4")
                              .arg(row.loadCase)
                              .arg(row.name)
                              .arg(row.weight, 0, 'g', 7)
                              .arg(row.meanCompliance, 0, 'g', 7));
        rows.append(row);
    }
    summary.setCaseCompliances(rows);
}

int BatchRun::runSaved(EvolveMesh* mesh) {
    SavedResults* saved = SavedResults::existing(mesh);
    const SavedRun* run = saved ? saved->run() : nullptr;
    const bool analysed = saved && saved->analysisIsCurrent() && saved->analysis();
    if (!run && !analysed)
        return fail(QStringLiteral("the project %1 holds no saved results; give --analysis or "
                                   "--optimize to run it")
                        .arg(options.project));
    summary.setFromSavedResults(true);
    printLine(stdout, QStringLiteral("Saved results of %1").arg(options.project));
    if (!run) {
        summary.setOptimization(false);
        const QString message = QStringLiteral("Analysis results read from the project");
        printLine(stdout, message);
        const QString failure = writeOutputs(mesh, nullptr, 0);
        return failure.isEmpty() ? finish(RunSummary::Outcome::Analysed, message) : fail(failure);
    }

    summary.setOptimization(true);
    if (const auto& p = run->parameters) {
        summary.setParameter(QStringLiteral("volume_fraction"), p->objectiveVolumeFraction / 100);
        summary.setParameter(QStringLiteral("evolution_rate"), p->evolutionaryVolumeRatio / 100);
        summary.setParameter(QStringLiteral("filter_radius"), p->filterRadius);
        summary.setParameter(QStringLiteral("tolerance"), p->convergenceTolerance / 100);
        summary.setParameter(QStringLiteral("max_iterations"), p->maxIterations);
        summary.setParameter(QStringLiteral("keep_load_plates"), p->keepLoadPlates);
    }
    const int last = run->lastIteration();
    summary.setIterations(last);
    QList<RunSummary::Iteration> rows;
    for (qsizetype i = 0; i < run->history.volumeFraction.size(); ++i) {
        const QPointF volume = run->history.volumeFraction.at(i);
        const QPointF compliance = run->history.meanCompliance.at(i);
        rows.append({qRound(volume.x()), volume.y(), compliance.y()});
        printLine(stdout, QStringLiteral("iteration %1: volume fraction %2, mean compliance %3")
                              .arg(qRound(volume.x()))
                              .arg(volume.y(), 0, 'g', 7)
                              .arg(compliance.y(), 0, 'g', 7));
    }
    summary.setHistory(rows);
    const QString message = run->outcomeText();
    printLine(stdout, message);
    const RunSummary::Outcome outcome =
        run->outcome == SavedRun::Outcome::Converged        ? RunSummary::Outcome::Converged
        : run->outcome == SavedRun::Outcome::IterationLimit ? RunSummary::Outcome::IterationLimit
                                                            : RunSummary::Outcome::Stopped;
    const QString failure = writeOutputs(mesh, &run->history, last);
    return failure.isEmpty() ? finish(outcome, message) : fail(failure);
}

QString BatchRun::writeOutputs(EvolveMesh* mesh, const HistoryPlot::History* history, int last) {
    if (!options.picture.isEmpty()) {
        // As "Save picture" saves it (a suffix other than png or bmp becomes .png).
        const QString name = CanvasImage::fileName(options.picture);
        if (!CanvasImage::save(scene, options.picture))
            return QStringLiteral("cannot write the picture %1").arg(name);
        summary.addOutput(QStringLiteral("picture"), name);
        printLine(stdout, QStringLiteral("Picture saved to %1").arg(name));
    }
    if (!options.screenshot.isEmpty()) {
        if (!saveScreenshot(options.screenshot))
            return QStringLiteral("cannot write the screenshot %1").arg(options.screenshot);
        summary.addOutput(QStringLiteral("screenshot"), options.screenshot);
        printLine(stdout, QStringLiteral("Screenshot saved to %1").arg(options.screenshot));
    }
    if (!options.history.isEmpty()) {
        if (!history)
            return QStringLiteral("the optimization left no history to plot");
        HistoryPlot plot(*history, last);
        plot.show();
        QCoreApplication::processEvents();
        QString error;
        if (!plot.savePicture(options.history, &error))
            return error;
        summary.addOutput(QStringLiteral("history"), options.history);
        printLine(stdout, QStringLiteral("History plot saved to %1").arg(options.history));
    }
    if (!options.designs.isEmpty()) {
        // The design as the run left it on the canvas, islands included.
        const DesignExport design(mesh, scene->mmInPixel(), scene->sceneRect());
        if (!design.islands().empty())
            printLine(stderr, QStringLiteral("strukta: warning: ") + design.islandWarning());
        DesignExport::Options choice;
        choice.smooth = options.smooth;
        for (const QString& file : options.designs) {
            QString error;
            DesignExport::Summary written;
            if (!design.write(file, choice, &error, &written))
                return QStringLiteral("cannot export the design: ") + error;
            summary.addOutput(QStringLiteral("design"), file);
            printLine(stdout, QStringLiteral("Design exported to %1: %2")
                                  .arg(file, DesignExport::describe(written)));
        }
    }
    if (!options.saveProject.isEmpty()) {
        QString error;
        if (!ProjectFile::save(scene, options.saveProject, &error))
            return QStringLiteral("cannot save the project: ") + error;
        summary.addOutput(QStringLiteral("project"), options.saveProject);
        printLine(stdout, QStringLiteral("Project saved to %1").arg(options.saveProject));
    }
    return {};
}

bool BatchRun::saveScreenshot(const QString& fileName) {
    // The main window with the canvas and, when results are shown, the colour legend beside
    // it, at one fixed size so that pictures of different runs compare.
    window->resize(1100, 800);
    QCoreApplication::processEvents();
    // The structure filling the canvas, as a user looking at the result would have it.
    if (auto* fit = window->findChild<QAction*>(QStringLiteral("actionFit_to_Window"))) {
        fit->trigger();
        QCoreApplication::processEvents();
    }
    return window->grab().save(fileName);
}
