#include "engine_link/enginerun.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

#include "engine_link/runprogress.h"

#include <cstring>

namespace {
const char* const ModelFile = "BMesh.txt";
const char* const ParametersFile = "Parameters.txt";

// Every live run, for the one-run-at-a-time rule and for closing the window.
QList<EngineRun*>& allRuns() {
    static QList<EngineRun*> runs;
    return runs;
}

QString workspaceFile(const QString& name) {
    return EngineRun::workspaceDir() + "/" + name;
}

QByteArray readWorkspaceFile(const QString& name) {
    QFile file(workspaceFile(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return file.readAll();
}

// The name of a signal that ended the engine, for the error box: "SIGSEGV, Segmentation fault".
QString signalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    const char* description = strsignal(signal);
    QString name = abbreviation ? QStringLiteral("SIG") + QLatin1String(abbreviation)
                                : QStringLiteral("unknown signal");
    if (description)
        name += QStringLiteral(", ") + QString::fromLocal8Bit(description);
    return name;
}
const char* const MechanismText =
    "TOPAX found the stiffness matrix singular or nearly singular: the structure is not held "
    "firmly enough and can move or turn without resistance (a mechanism). The results are not "
    "sound. Add constraints so that the structure cannot move as a rigid body.";
} // namespace

EngineRun::EngineRun(QObject* parent) : QObject(parent), process(new QProcess(this)) {
    allRuns().append(this);
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this] { outText += process->readAllStandardOutput(); });
    connect(process, &QProcess::readyReadStandardError, this,
            [this] { errText += process->readAllStandardError(); });
    connect(process, &QProcess::errorOccurred, this, &EngineRun::processError);
    connect(process, &QProcess::finished, this, [this] {
        outText += process->readAllStandardOutput();
        errText += process->readAllStandardError();
        const Mode finishedMode = mode;
        mode = Mode::Idle;
        if (finishedMode == Mode::Analysis)
            feaFinished();
        else if (finishedMode == Mode::Optimization)
            esoFinished();
    });
    pollTimer.setInterval(100);
    pollTimer.setSingleShot(false);
    connect(&pollTimer, &QTimer::timeout, this, &EngineRun::pollEsoIteration);
}

EngineRun::~EngineRun() {
    allRuns().removeAll(this);
    delete stoppedBox;
    // A run must not outlive its mesh: the engine is ended, its files stay.
    mode = Mode::Idle;
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(30000);
    }
    delete box;
}

namespace {
// The workspace chosen at start; empty while the user's own is used.
QString& chosenWorkspace() {
    static QString dir;
    return dir;
}
} // namespace

QString EngineRun::workspaceDir() {
    if (!chosenWorkspace().isEmpty())
        return chosenWorkspace();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Workspace";
}

void EngineRun::setWorkspaceDir(const QString& dir) {
    chosenWorkspace() = dir;
}

QString EngineRun::engineProgram() {
    return workspaceFile("topax");
}

QString EngineRun::caseFile(const QString& base, int loadCase, const QString& suffix) {
    return loadCase <= 1 ? base + suffix : base + QStringLiteral("_case%1").arg(loadCase) + suffix;
}

QByteArray EngineRun::readResultFile(const QString& name) {
    // Binary: a text-mode read would drop the carriage returns inside the doubles.
    QFile file(workspaceFile(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool EngineRun::isRunning() const {
    return process->state() != QProcess::NotRunning;
}

bool EngineRun::anyRunning() {
    const QList<EngineRun*>& runs = allRuns();
    return std::any_of(runs.cbegin(), runs.cend(),
                       [](const EngineRun* r) { return r->isRunning(); });
}

void EngineRun::stopAll() {
    for (EngineRun* run : allRuns()) {
        run->pollTimer.stop();
        run->mode = Mode::Idle;
        if (run->process->state() != QProcess::NotRunning) {
            run->process->kill();
            run->process->waitForFinished(30000);
        }
        run->closeProgressBox();
        delete run->stoppedBox;
    }
}

bool EngineRun::mechanismReported() const {
    // The solver's singular matrix, or the engine's own check of the supports.
    return outText.contains("singular") || outText.contains("rigid-body motion free");
}

QString EngineRun::cleanWorkspace() {
    QDir dir(workspaceDir());
    const QStringList patterns{"*.txt", "*.ndp", "*.vms", "*.bin", "*.log"};
    const QString engine = QFileInfo(engineProgram()).fileName();
    QStringList kept;
    for (const QString& name : dir.entryList(patterns, QDir::AllEntries | QDir::Hidden)) {
        if (name != engine && !dir.remove(name))
            kept.append(dir.filePath(name));
    }
    // A file of the previous run that stays could be taken for a result of the next one.
    if (!kept.isEmpty())
        return "These files of the previous run cannot be deleted: " + kept.join(", ");
    return {};
}

bool EngineRun::writeWorkspaceFile(const QString& name, const QByteArray& bytes, QString* error) {
    // Written beside and renamed over the old file when complete: a failed write (a full disk,
    // a directory in the way) leaves no half file that the engine would read.
    QSaveFile file(workspaceFile(name));
    file.setDirectWriteFallback(false);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        file.write(bytes);
        if (file.commit())
            return true;
    }
    *error = workspaceFile(name) + ": " + file.errorString();
    return false;
}

bool EngineRun::readIterationFile(int& iteration, QString* raw) {
    QFile file(workspaceFile("Iteration.txt"));
    if (!file.exists())
        return false;
    QString text;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        text = QString::fromUtf8(file.readAll());
    bool ok = false;
    iteration = text.simplified().toInt(&ok);
    if (!ok)
        iteration = 0;
    if (raw)
        *raw = text;
    return true;
}

void EngineRun::setRunTargets(int maxIterations, double targetVolumeFraction) {
    iterationLimit = maxIterations;
    volumeTarget = targetVolumeFraction;
}

void EngineRun::setProgressBox(QMessageBox* newBox) {
    closeProgressBox();
    box = newBox;
}

void EngineRun::closeProgressBox() {
    if (box) {
        box->close();
        box->deleteLater();
    }
    box = nullptr;
}

QWidget* EngineRun::boxOwner() {
    // The outermost window of the active one: the dialog that started the run may still be
    // active although it has been accepted and is about to be deleted, and the box must not
    // die with it.
    QWidget* outermost = QApplication::activeWindow();
    while (outermost && outermost->parentWidget())
        outermost = outermost->parentWidget()->window();
    if (qobject_cast<QMainWindow*>(outermost) && outermost->isVisible())
        return outermost;
    // No window may be active just after that dialog closed; the main window is meant still.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    }
    return outermost && outermost->isVisible() ? outermost : nullptr;
}

QMessageBox* EngineRun::makeProgressBox(const QString& title, const QString& text) {
    // The box belongs to the main window, so that the window manager keeps it, and its Stop
    // or Cancel button, above the window while the user works there.
    auto* progress = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::NoButton,
                                     boxOwner(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // A message box is application modal by default; this one must leave the window usable.
    progress->setWindowModality(Qt::NonModal);
    return progress;
}

void EngineRun::endPreviousRun() {
    pollTimer.stop();
    if (process->state() == QProcess::NotRunning) {
        closeProgressBox();
        return;
    }
    // The previous engine is ended before the new run starts; say so while it goes.
    mode = Mode::Idle;
    auto* ending = makeProgressBox("TOPAX running", "The previous TOPAX run is being ended...");
    setProgressBox(ending);
    ending->show();
    QCoreApplication::processEvents();
    process->kill();
    process->waitForFinished(30000);
    closeProgressBox();
}

void EngineRun::startEngine(const QStringList& arguments) {
    outText.clear();
    errText.clear();
    process->setWorkingDirectory(QDir(workspaceDir()).absolutePath());
    process->start(engineProgram(), arguments, QIODevice::ReadWrite);
}

void EngineRun::runAnalysis(const std::function<QString()>& writeModel) {
    endPreviousRun();
    const QString failure = writeModel();
    if (!failure.isEmpty()) {
        showErrorBox("FEA Error",
                     "The model for TOPAX could not be written; TOPAX was not started.", failure);
        return;
    }
    mode = Mode::Analysis;
    startEngine({ModelFile});

    auto* progress = makeProgressBox("FEA started", "FEA is running. Please Wait...");
    QPushButton* cancel = progress->addButton(QMessageBox::Cancel);
    connect(cancel, &QPushButton::clicked, this, &EngineRun::feaCanceled);
    setProgressBox(progress);
    progress->show();
}

void EngineRun::runOptimization(const QString& parametersText, bool newRun,
                                const std::function<QString()>& writeModel) {
    if (newRun)
        current = 0;
    stoppedByUser = false;
    endPreviousRun();
    QString failure;
    if (newRun)
        failure = cleanWorkspace();

    auto* progress = makeProgressBox("TOPAX running", "TOPAX is running. Please wait...");
    QPushButton* stop = progress->addButton("Stop", QMessageBox::RejectRole);
    connect(stop, &QPushButton::clicked, this, &EngineRun::esoCanceled);
    RunProgress::attach(progress, iterationLimit, volumeTarget);
    setProgressBox(progress);
    progress->show();
    QCoreApplication::processEvents();

    if (newRun && failure.isEmpty())
        failure = writeModel();
    if (failure.isEmpty())
        writeWorkspaceFile(ParametersFile, parametersText.toUtf8(), &failure);
    if (!failure.isEmpty()) {
        closeProgressBox();
        showErrorBox("Strukta error",
                     "The files for TOPAX could not be written; TOPAX was not started.", failure);
        return;
    }

    mode = Mode::Optimization;
    startEngine({ModelFile, ParametersFile});
    pollTimer.start();
}

void EngineRun::pollEsoIteration() {
    if (!wanted())
        return;
    // Only a later iteration counts: the file may be caught empty while the engine rewrites it.
    QString raw;
    int iteration = 0;
    if (readIterationFile(iteration, &raw) && iteration > current) {
        current = iteration;
        last = iteration;
        if (box) {
            box->setText("Currently running iteration = " + raw);
            RunProgress::update(box, current);
        }
        emit iterationChanged(current);
    }
}

QString EngineRun::exitProblem() const {
    if (process->exitStatus() == QProcess::CrashExit) {
        // For a process ended by a signal the exit code is the signal's number.
        const int signal = process->exitCode();
        return QString("TOPAX was ended by signal %1 (%2).").arg(signal).arg(signalName(signal));
    }
    if (process->exitCode() != 0)
        return QString("TOPAX ended with exit status %1.").arg(process->exitCode());
    return {};
}

QString EngineRun::failureDetails(const QString& problem) const {
    QString details = problem + "\n";
    if (!errText.isEmpty())
        details += "\nTOPAX standard error:\n" + QString::fromLocal8Bit(errText);
    if (!outText.isEmpty())
        details += "\nTOPAX standard output:\n" + QString::fromLocal8Bit(outText);
    return details;
}

void EngineRun::feaFinished() {
    if (!wanted()) {
        closeProgressBox();
        return;
    }
    // Results on disk do not make a run that failed a success: the engine may have been ended
    // after writing them, or they may be left from an earlier run.
    const QString problem = exitProblem();
    if (!problem.isEmpty()) {
        closeProgressBox();
        showErrorBox("FEA Error", problem + " The analysis failed.", failureDetails(problem));
    } else if (!QFile::exists(workspaceFile(caseFile("BMesh", shownCase, ".ndp")))) {
        closeProgressBox();
        const QString output = QString::fromLocal8Bit(outText);
        const qsizetype from = output.indexOf("Please wait...");
        // The engine reports fatal errors on standard error, so that goes into the details too.
        showErrorBox("FEA Error", "TOPAX could not produce output. An error occurred.",
                     (from < 0 ? output : output.mid(from)) + QString::fromLocal8Bit(errText));
    } else {
        emit displacementsRead(readResultFile(caseFile("BMesh", shownCase, ".ndp")));
        if (!QFile::exists(workspaceFile(caseFile("BMesh", shownCase, ".vms")))) {
            closeProgressBox();
            showErrorBox("FEA Error", "TOPAX could not produce stresses.",
                         QString::fromLocal8Bit(errText));
        } else {
            emit stressesRead(readResultFile(caseFile("BMesh", shownCase, ".vms")));
        }
        emit resultsAvailable();
        if (mechanismReported()) {
            closeProgressBox();
            QMessageBox::warning(boxOwner(), "FEA Warning", MechanismText);
        }
    }
    closeProgressBox();
    emit runFinished();
}

void EngineRun::esoFinished() {
    pollTimer.stop();
    closeProgressBox();
    if (!wanted())
        return;
    const QString problem = exitProblem();

    if (!problem.isEmpty()) {
        // The iterations the engine completed stay reviewable; the run is no success.
        int iteration = 0;
        if (readIterationFile(iteration)) {
            current = iteration;
            last = iteration;
        }
        showErrorBox("Strukta error", problem + " The optimization failed.",
                     failureDetails(problem));
    } else if (QFile::exists(workspaceFile("Report.txt"))) {
        const QString reportText = QString::fromUtf8(readWorkspaceFile("Report.txt"));
        const QString report = reportText.toLower();
        int iteration = 0;
        if (readIterationFile(iteration)) {
            const bool unseen = iteration != current;
            current = iteration;
            last = iteration;
            // A short run may end between two polls: its last iteration is shown all the same.
            if (unseen)
                emit iterationChanged(current);
        }
        // Over the main window: the box must not drop behind it, the window waits for it.
        QWidget* parent = boxOwner();
        // The outcome is followed by what the run achieved.
        QString summary = RunProgress::summary(current);
        if (!summary.isEmpty())
            summary.prepend("\n\n");
        // The engine's warnings about the result (a load path lost on the way or in the final
        // design) turn the finished box into a warning that shows them.
        QStringList warnings;
        for (const QString& line : reportText.split('\n'))
            if (line.startsWith("Warning: "))
                warnings.append(line);
        const auto showFinished = [&](const QString& outcome) {
            if (warnings.isEmpty())
                QMessageBox::information(parent, "TOPAX Finished", outcome + summary,
                                         QMessageBox::Ok);
            else
                QMessageBox::warning(parent, "TOPAX Finished",
                                     outcome + summary + "\n\n" + warnings.join("\n\n"),
                                     QMessageBox::Ok);
        };
        if (mechanismReported() && !report.contains("fea error")) {
            // The iterations ran on a structure that can move freely: no sound answer.
            QMessageBox::warning(parent, "TOPAX Warning", MechanismText);
            emit resultsAvailable();
        } else if (report.contains("solution converged")) {
            showFinished("Optimization converged to a solution");
            emit resultsAvailable();
        } else if (report.contains("maximum iteration")) {
            // Iterations are numbered from 0: the last one's number is one less than the
            // iterations run, which the parameters dialog counts.
            showFinished(QString("Optimization reached the specified maximum iterations %1 "
                                 "before converging on a solution.")
                             .arg(current + 1));
            emit resultsAvailable();
        } else if (report.contains("fea error")) {
            // The report has been lower-cased, so its "FEA error" is searched in lower case.
            showErrorBox("Strukta error",
                         "Strukta could not succeed. There were errors reported in Strukta",
                         "Strukta core engine reported:- \n" + QString::fromLocal8Bit(outText) +
                             QString::fromLocal8Bit(errText));
        }
    }
    emit runFinished();
}

void EngineRun::feaCanceled() {
    if (mode == Mode::Analysis && process->state() != QProcess::NotRunning) {
        mode = Mode::Idle;
        process->close();
    }
    closeProgressBox();
}

void EngineRun::esoCanceled() {
    const bool stopped = mode == Mode::Optimization && process->state() != QProcess::NotRunning;
    if (stopped) {
        mode = Mode::Idle;
        process->close();
    }
    pollTimer.stop();
    // The box telling where the run ended goes where the progress box was.
    QWidget* owner = box ? box->parentWidget() : QApplication::activeWindow();
    closeProgressBox();
    if (!stopped || !wanted())
        return;
    // Read after the engine has ended: an iteration it completed after the last poll counts.
    // The engine may have been ended while rewriting the file, so a smaller or unreadable count
    // does not undo what the poll has seen. The last iteration is shown again in full.
    int iteration = 0;
    if (readIterationFile(iteration) && iteration > current)
        current = iteration;
    last = current;
    stoppedByUser = true;
    emit iterationChanged(current);
    emit optimizationStopped();
    // What was computed stays: the iterations done can be reviewed, and a box says where the
    // run ended. It leaves the window usable, as the progress box did.
    delete stoppedBox;
    QString summary = RunProgress::summary(current);
    if (!summary.isEmpty())
        summary.prepend("\n\n");
    stoppedBox = new QMessageBox(
        QMessageBox::Information, "TOPAX stopped",
        QString("The optimization was stopped at iteration %1. The iterations done can be "
                "reviewed; Revert returns to the design domain.")
                .arg(current) +
            summary,
        QMessageBox::Ok, owner, Qt::Dialog);
    stoppedBox->setWindowModality(Qt::NonModal);
    stoppedBox->setAttribute(Qt::WA_DeleteOnClose);
    stoppedBox->show();
    emit resultsAvailable();
}

void EngineRun::processError(QProcess::ProcessError error) {
    // An engine that cannot be started would leave the progress box up for ever.
    if (error != QProcess::FailedToStart || mode == Mode::Idle)
        return;
    mode = Mode::Idle;
    pollTimer.stop();
    closeProgressBox();
    showErrorBox("Strukta error", "Strukta could not start the TOPAX engine.",
                 engineProgram() + ": " + process->errorString());
}

void EngineRun::showErrorBox(const QString& title, const QString& text, const QString& details) {
    QMessageBox errorBox(QMessageBox::Warning, title, text, QMessageBox::Ok,
                         QApplication::activeWindow(), Qt::Dialog);
    errorBox.setDetailedText(details);
    errorBox.setSizeGripEnabled(true);
    QPushButton* save = errorBox.addButton("Save to File", QMessageBox::ActionRole);
    errorBox.setEscapeButton(QMessageBox::Ok);
    // Saving keeps the box open: it is shown again until the user dismisses it.
    do {
        errorBox.exec();
        if (errorBox.clickedButton() == save)
            saveDetailsToFile(&errorBox, details);
    } while (errorBox.clickedButton() == save);
}

void EngineRun::saveDetailsToFile(QWidget* box, const QString& details) {
    const QString name = QFileDialog::getSaveFileName(box, "Save error to file");
    if (name.isEmpty())
        return;
    QSaveFile file(name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        file.write(details.toUtf8());
        if (file.commit())
            return;
    }
    QMessageBox::warning(
        box, "Save error to file",
        QString("The error could not be saved:\n%1: %2").arg(name, file.errorString()));
}
