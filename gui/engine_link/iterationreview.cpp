#include "engine_link/iterationreview.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QTimeLine>
#include <QtConcurrent/QtConcurrentRun>

#include "engine_link/enginerun.h"
#include "engine_link/historyplot.h"
#include "engine_link/iterationsource.h"
#include "engine_link/resultdisplay.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"

namespace {
// A slider dialog shared by "Intermediate design" and "Run movie".
struct SliderDialog {
    QDialog dialog;
    QSlider* slider;

    SliderDialog(const QString& title, const QString& caption, int maximum, int value, int minimum,
                 const QString& accept)
        : dialog(QApplication::activeWindow()) {
        dialog.setWindowTitle(title);
        auto* grid = new QGridLayout(&dialog);
        grid->addWidget(new QLabel(caption, &dialog), 0, 0, 1, 2);
        slider = new QSlider(Qt::Horizontal, &dialog);
        slider->setRange(minimum, std::max(minimum, maximum));
        slider->setTickInterval(1);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setSingleStep(1);
        slider->setValue(value);
        auto* label = new QLabel(QString::number(slider->value()), &dialog);
        QObject::connect(slider, &QSlider::valueChanged, label, qOverload<int>(&QLabel::setNum));
        grid->addWidget(slider, 1, 0);
        grid->addWidget(label, 1, 1);
        auto* buttons = new QDialogButtonBox(Qt::Horizontal, &dialog);
        buttons->setCenterButtons(true);
        buttons->addButton(accept, QDialogButtonBox::AcceptRole);
        buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        grid->addWidget(buttons, 2, 0, 1, 2);
        buttons->setFocus();
    }
};
} // namespace

IterationReview::IterationReview(EvolveMesh* mesh, EngineRun* run)
    : QObject(run), mesh(mesh), run(run) {
    connect(&reading, &QFutureWatcher<FrameReader::Frame>::finished, this,
            &IterationReview::frameRead);
}

QString IterationReview::frameFile(int iteration, const QString& suffix) {
    return EngineRun::workspaceDir() + "/BMesh" + QString("%1").arg(iteration, 3, 10, QChar('0')) +
           suffix;
}

void IterationReview::setSource(std::shared_ptr<IterationSource> newSource) {
    source = std::move(newSource);
}

QString IterationReview::caseSuffix(const QString& suffix) const {
    return EngineRun::caseFile(QString(), run->resultCase(), suffix);
}

void IterationReview::loadFrame(int iteration) {
    if (!mesh->scene())
        return;
    if (source) {
        applyFrame(source->frame(iteration, FrameReader::layoutOf(mesh)));
        return;
    }
    applyFrame(FrameReader::read(
        iteration, frameFile(iteration, ".txt"), frameFile(iteration, caseSuffix(".vms")),
        frameFile(iteration, caseSuffix(".ndp")), FrameReader::layoutOf(mesh)));
}

void IterationReview::followRun() {
    dropReadings();
    // The new run's iterations are the engine's files.
    source.reset();
    runLayout = std::make_shared<const FrameReader::Layout>(FrameReader::layoutOf(mesh));
}

void IterationReview::showIteration(int iteration) {
    if (!run->isRunning() || !runLayout) {
        loadFrame(iteration);
        return;
    }
    waitingIteration = iteration;
    if (!reading.isRunning())
        readNext();
}

void IterationReview::dropReadings() {
    // Counted as a frame shown: a reading under way is older.
    ++shows;
    waitingIteration = -1;
    readingUnshown = false;
}

void IterationReview::endRun() {
    runLayout.reset();
    // A reading that would still be shown, or an iteration waiting for one, is shown now.
    const bool pending = waitingIteration >= 0 || (readingUnshown && readingStartedAt == shows);
    waitingIteration = -1;
    if (pending)
        loadFrame(run->currentIteration());
}

void IterationReview::readNext() {
    const int iteration = std::exchange(waitingIteration, -1);
    if (iteration < 0 || !runLayout)
        return;
    readingStartedAt = shows;
    readingUnshown = true;
    reading.setFuture(
        QtConcurrent::run([iteration, layout = runLayout, design = frameFile(iteration, ".txt"),
                           stresses = frameFile(iteration, caseSuffix(".vms")),
                           displacements = frameFile(iteration, caseSuffix(".ndp"))] {
            return FrameReader::read(iteration, design, stresses, displacements, *layout);
        }));
}

void IterationReview::frameRead() {
    readingUnshown = false;
    // Anything shown since the reading started (a stopped run's last iteration, a frame the
    // user picked) is newer than what was read.
    if (readingStartedAt == shows && mesh->scene())
        applyFrame(reading.result());
    if (waitingIteration >= 0 && run->isRunning())
        readNext();
    else
        waitingIteration = -1;
}

void IterationReview::applyFrame(FrameReader::Frame frame) {
    ++shows;
    int changed = 0;
    if (frame.design.read)
        changed += applyDesign(frame.design);
    if (frame.stresses.read)
        changed += ResultDisplay::applyStresses(mesh, std::move(frame.stresses));
    if (frame.displacements.read) {
        // A deformed shape shown moves every plate.
        if (mesh->areDisplacementsShown())
            changed += int(mesh->plates().size());
        ResultDisplay::applyDisplacements(mesh, std::move(frame.displacements),
                                          mesh->areDisplacementsShown());
    }
    // Thousands of changed plates are repainted faster as a whole than plate by plate: the
    // views would otherwise gather each plate's area first.
    if (changed > mesh->plates().size() / 10)
        mesh->scene()->update();
    shownIteration = frame.iteration;
    emit mesh->iterationShown(iterationText(frame.iteration));
}

QString IterationReview::iterationText(int iteration) const {
    const int of = run->isRunning() ? run->maxIterations() : run->currentIteration();
    // The last iteration of a stopped run says so: "of n" alone would read as a finished run.
    const bool stoppedHere =
        !run->isRunning() && run->wasStopped() && iteration == run->currentIteration();
    QString text = stoppedHere ? QString("Stopped at iteration %1").arg(iteration)
                               : QString("Iteration %1 of %2").arg(iteration).arg(of);
    HistoryPlot::History history;
    if (!readHistory(std::max(iteration, of), history))
        return text;
    for (qsizetype i = 0; i < history.volumeFraction.size(); ++i) {
        if (int(history.volumeFraction[i].x()) != iteration)
            continue;
        text += QString(": volume fraction %1, mean compliance %2")
                    .arg(QString::number(history.volumeFraction[i].y(), 'f', 4),
                         QString::number(history.meanCompliance[i].y(), 'E', 4));
        break;
    }
    return text;
}

void IterationReview::forgetIteration() {
    dropReadings();
    runLayout.reset();
    shownIteration = -1;
    emit mesh->iterationShown(QString());
}

void IterationReview::restateIteration() {
    if (shownIteration >= 0 && mesh->scene())
        emit mesh->iterationShown(iterationText(shownIteration));
}

void IterationReview::applyDesign(const QString& text) {
    applyDesign(FrameReader::readDesign(text.toUtf8(), FrameReader::layoutOf(mesh)));
}

int IterationReview::applyDesign(const FrameReader::Design& design) {
    const QList<PlateItem*>& plates = mesh->plates();
    if (design.plates.size() != size_t(plates.size()))
        return 0;
    int changed = 0;
    // Only plates whose state differs are touched: between two iterations few elements
    // change, and every plate change costs a repaint.
    for (qsizetype k = 0; k < plates.size(); ++k) {
        PlateItem* plate = plates[k];
        const FrameReader::PlateDesign& shown = design.plates[size_t(k)];
        if (!shown.inModel) {
            if (plate->isOn() || plate->isShownRemoved() ||
                plate->storedMaterial() != MaterialRecord()) {
                changed += plate->isOn();
                plate->switchOff(true);
            }
            continue;
        }
        // The design flag keeps non-design plates non-design through the frames; a design
        // plate written as non-design only to keep it under a load stays a design plate.
        const int mode = shown.nonDesign ? plate->evolveMode() : Design;
        if (plate->isOn() && plate->evolveMode() == mode &&
            plate->isShownRemoved() == shown.removed && plate->storedMaterial() == shown.material)
            continue;
        // A new material alone changes nothing on the screen.
        changed += !plate->isOn() || plate->evolveMode() != mode ||
                   plate->isShownRemoved() != shown.removed;
        // A plate in the structure is switched on again in its new mode, not off and on: it
        // keeps its place above the plates out of the structure.
        if (!plate->isOn() || plate->evolveMode() != mode)
            plate->switchOn(mode);
        plate->setStoredMaterial(shown.material);
        if (plate->isShownRemoved() != shown.removed)
            plate->setShownRemoved(shown.removed);
    }
    return changed;
}

void IterationReview::chooseIteration() {
    SliderDialog choose("Intermediate design", "<font size=\"3\"><b>Select an iteration</b></font>",
                        run->currentIteration(), run->lastIteration(), 0, "Show");
    if (choose.dialog.exec() != QDialog::Accepted)
        return;
    run->setLastIteration(choose.slider->value());
    loadFrame(run->lastIteration());
}

void IterationReview::runMovie(bool start) {
    if (start) {
        // At least one iteration per second: a speed of 0 would give an endless movie.
        SliderDialog speed("Run movie", "<font size=\"3\"><b>Set iterations/second</b></font>",
                           run->currentIteration(), 1, 1, "Run");
        if (speed.dialog.exec() != QDialog::Accepted) {
            emit mesh->movieStopped();
            return;
        }
        startMovie(speed.slider->value());
        return;
    }
    if (!movie)
        return;
    movie->disconnect(this);
    movie->stop();
    movie->setCurrentTime(0);
    showMovieBox("Movie stopped", "The movie has been stopped by the user.");
}

void IterationReview::startMovie(int iterationsPerSecond) {
    const int last = run->currentIteration();
    const int duration = std::max(1, last * 1000 / std::max(1, iterationsPerSecond));
    if (!movie) {
        movie = new QTimeLine(duration, this);
        movie->setEasingCurve(QEasingCurve::Linear);
    } else {
        movie->stop();
        movie->disconnect(this);
        movie->setDuration(duration);
    }
    connect(movie, &QTimeLine::frameChanged, this, &IterationReview::loadFrame);
    connect(movie, &QTimeLine::finished, this, &IterationReview::timeLineFinished);
    movie->setFrameRange(0, last);
    loadFrame(0);
    movie->start();
}

void IterationReview::timeLineFinished() {
    if (!mesh->scene() || !movie)
        return;
    movie->disconnect(this);
    movie->setCurrentTime(0);
    emit mesh->movieStopped();
    showMovieBox("Movie ended", "The movie has ended.");
}

void IterationReview::showMovieBox(const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::NoButton,
                                QApplication::activeWindow(),
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setWindowModality(Qt::NonModal);
    run->setProgressBox(box);
    box->show();
}

void IterationReview::revert() {
    loadFrame(0);
    // The first frame holds the results of the domain; the plates are the domain's own, also
    // when the engine's files belong to a continued run.
    if (mesh->scene() && mesh->hasDesignDomain())
        mesh->restoreDesignDomain();
}

bool IterationReview::readHistory(int lastIteration, HistoryPlot::History& history) const {
    if (!source)
        return HistoryPlot::readWorkspaceHistory(lastIteration, history);
    history = source->history();
    return true;
}

HistoryPlot* IterationReview::plot() {
    if (!source)
        return HistoryPlot::showWorkspaceHistory(run->currentIteration());
    auto* plot = new HistoryPlot(source->history(), run->currentIteration());
    plot->show();
    return plot;
}
