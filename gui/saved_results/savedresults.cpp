/*
 * Keeps, for each mesh, the last optimization run and the analysis shown, each tagged with the
 * fingerprint of the project document it was computed for, and moves them in and out of the
 * project file. When a run ends, runEnded notes where the engine left its files and stamps the
 * current fingerprint; run() reads those files into a SavedRun only when first asked. addTo writes
 * only the results whose fingerprint matches the document being saved. restore checks saved
 * results against the mesh and shows them again through the engine link's review and display. A
 * zero-delay timer checks after each edit whether the results still match the model, and the mesh
 * announces any change.
 */
#include "saved_results/savedresults.h"

#include <QFile>
#include <QGuiApplication>
#include <QSet>
#include <QUndoStack>

#include "drawing/evolvescene.h"
#include "engine_link/enginelink.h"
#include "engine_link/enginerun.h"
#include "engine_link/iterationreview.h"
#include "engine_link/iterationsource.h"
#include "engine_link/resultdisplay.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/designchanges.h"
#include "project/projectfile.h"
#include "project/undostack.h"
#include "saved_results/modelfingerprint.h"
#include "saved_results/resultsxml.h"

namespace {

// Reads a workspace file whole. A file that cannot be opened gives an empty array, so callers
// treat it as having no content rather than as a failure.
QByteArray workspaceFile(const QString& name) {
    QFile file(EngineRun::workspaceDir() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A run read back, reviewed as the engine's files would be: the design of every iteration, and
// the analysis with the iteration it belongs to.
class RunSource : public IterationSource {
public:
    // The run is shared with SavedResults::keptRun, so both use the same cache of decoded
    // iterations.
    RunSource(std::shared_ptr<SavedRun> run, std::optional<SavedAnalysis> analysis)
        : run(std::move(run)), analysis(std::move(analysis)) {}

    int lastIteration() const override { return run->lastIteration(); }
    HistoryPlot::History history() const override { return run->history; }
    // Builds a frame from the run's stored design. Stresses and displacements are attached only
    // for the one iteration the saved analysis belongs to, so an analysis of the design (iteration
    // -1) is attached to no frame.
    FrameReader::Frame frame(int iteration, const FrameReader::Layout& layout) override {
        FrameReader::Frame frame;
        frame.iteration = iteration;
        frame.design = run->designAt(iteration, layout);
        if (analysis && analysis->iteration == iteration) {
            frame.stresses = FrameReader::stressesOf(analysis->stressOfPlate, layout);
            frame.displacements = FrameReader::displacementsOf(
                analysis->displacementOfNode, analysis->largestDisplacementNode, layout);
        }
        return frame;
    }

private:
    std::shared_ptr<SavedRun> run;
    std::optional<SavedAnalysis> analysis;
};

// Why an analysis does not fit the mesh; empty when it does.
QString analysisMismatch(const SavedAnalysis& analysis, const FrameReader::Layout& layout) {
    // Every plate and node the analysis names must exist in the mesh, and the first one missing is
    // reported. When several are missing, hash order decides which one is named.
    const QSet<int> plates(layout.plateIds.cbegin(), layout.plateIds.cend());
    for (auto it = analysis.stressOfPlate.cbegin(); it != analysis.stressOfPlate.cend(); ++it) {
        if (!plates.contains(it.key()))
            return QStringLiteral("the analysis names plate %1, which the mesh does not have")
                .arg(it.key());
    }
    const QSet<int> nodes(layout.nodeIds.cbegin(), layout.nodeIds.cend());
    for (auto it = analysis.displacementOfNode.cbegin(); it != analysis.displacementOfNode.cend();
         ++it) {
        if (!nodes.contains(it.key()))
            return QStringLiteral("the analysis names node %1, which the mesh does not have")
                .arg(it.key());
    }
    return {};
}

} // namespace

// The static flag makes repeated calls add the creation hook only once. The hook then makes a
// SavedResults for every mesh whose engine link is created afterwards.
void SavedResults::install() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    EngineLink::whenCreated([](EngineLink*, EvolveMesh* mesh) { of(mesh); });
}

// Returns the mesh's own SavedResults and creates it on first use. The new object is a child of
// the mesh, so the mesh owns and deletes it.
SavedResults* SavedResults::of(EvolveMesh* mesh) {
    if (auto* saved = existing(mesh))
        return saved;
    return new SavedResults(mesh);
}

// Looks only at the mesh's direct children, and returns null when none has been made yet.
SavedResults* SavedResults::existing(const EvolveMesh* mesh) {
    return mesh->findChild<SavedResults*>(QString(), Qt::FindDirectChildrenOnly);
}

SavedResults::SavedResults(EvolveMesh* mesh) : QObject(mesh), mesh(mesh) {
    // Made by the link's creation hook, or before the link: the link exists from here on.
    link = EngineLink::existing(mesh);
    if (!link)
        link = EngineLink::of(mesh);
    // Connected after the link's own handlers, which show the run's last iteration first.
    connect(link->run(), &EngineRun::runFinished, this, &SavedResults::runEnded);
    connect(link->run(), &EngineRun::optimizationStopped, this, &SavedResults::runEnded);
    // Whether the results are still current is asked once the events of a change are done:
    // a change announced before it is made, or made of several steps, is seen whole.
    currencyCheck.setSingleShot(true);
    // Single shot with zero interval: the several signals of one change merge into one check,
    // which runs once control is back in the event loop.
    currencyCheck.setInterval(0);
    connect(&currencyCheck, &QTimer::timeout, this, &SavedResults::checkCurrency);
    const auto check = [this] { currencyCheck.start(); };
    connect(applicationUndoStack(), &QUndoStack::indexChanged, this, check);
    connect(DesignChanges::instance(), &DesignChanges::changed, this, check);
    connect(link->run(), &EngineRun::iterationChanged, this, check);
}

// Fingerprints the model document the scene would write now. Returns empty when the mesh is not in
// an EvolveScene.
QByteArray SavedResults::currentKey() const {
    auto* scene = qobject_cast<EvolveScene*>(mesh->scene());
    if (!scene)
        return {};
    return ModelFingerprint::of(writeModelDocument(scene));
}

bool SavedResults::isOutOfDate() const {
    return outOfDate;
}

// Results are stale only when something is kept, no run is under way and the mesh is in a scene.
// The run's key is compared only while one of its iterations is shown; the analysis key is always
// compared. The signal goes out only when the state flips, so checks after unrelated edits stay
// silent.
void SavedResults::checkCurrency() {
    bool stale = false;
    const bool keptResults = !runKey.isEmpty() || !analysisKey.isEmpty();
    // A run under way replaces what was shown; it is current when it ends.
    if (keptResults && !link->run()->isRunning() && mesh->scene()) {
        const QByteArray key = currentKey();
        const bool iterationShown = link->review()->shownIterationNumber() >= 0;
        stale = (iterationShown && !runKey.isEmpty() && runKey != key) ||
                (!analysisKey.isEmpty() && analysisKey != key);
    }
    if (stale == outOfDate)
        return;
    outOfDate = stale;
    emit mesh->resultsOutOfDate(outOfDate);
}

void SavedResults::runEnded() {
    // The fingerprint is taken now, while the model is the one the engine just computed, and is
    // stamped on whatever results this run produced.
    const QByteArray key = currentKey();
    const IterationReview* review = link->review();
    // An optimization has shown its iterations from the workspace; an analysis shows none.
    if (review->shownIterationNumber() >= 0 && !review->hasSource()) {
        // Only what is needed to read the run later is noted, and the iteration files stay in the
        // workspace until run() is called. The outcome stays Stopped when Report.txt is missing or
        // names neither ending, and "solution converged" wins when both appear.
        WorkspaceRun ended;
        ended.layout = FrameReader::layoutOf(mesh);
        ended.lastIteration = link->run()->currentIteration();
        const QString report = QString::fromUtf8(workspaceFile(QStringLiteral("Report.txt")));
        if (report.contains(QLatin1String("solution converged"), Qt::CaseInsensitive))
            ended.outcome = SavedRun::Outcome::Converged;
        else if (report.contains(QLatin1String("maximum iteration"), Qt::CaseInsensitive))
            ended.outcome = SavedRun::Outcome::IterationLimit;
        if (auto* scene = qobject_cast<EvolveScene*>(mesh->scene()))
            ended.parameters = scene->optimizationParameters();
        workspaceRun = std::move(ended);
        // Dropping the kept run makes the next run() read this run from the workspace instead of
        // returning the previous one.
        keptRun.reset();
        runKey = key;
    }
    analysisKey = key;
    checkCurrency();
}

// Requires workspaceRun to be set. Iteration files 0 through lastIteration are read in order,
// because appendDesign stores each one as changes from the one before; with lastIteration 3 that
// is four files. One missing file abandons the whole run.
std::optional<SavedRun> SavedResults::readWorkspaceRun() const {
    const WorkspaceRun& files = *workspaceRun;
    SavedRun run;
    for (int k = 0; k <= files.lastIteration; ++k) {
        QFile file(IterationReview::frameFile(k, QStringLiteral(".txt")));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt; // the workspace no longer holds the run
        run.appendDesign(FrameReader::readDesign(file.readAll(), files.layout), files.layout);
    }
    run.parameters = files.parameters;
    run.outcome = files.outcome;
    run.history = HistoryPlot::readHistory(
        QString::fromUtf8(workspaceFile(QStringLiteral("Result.txt"))), files.lastIteration);
    return run;
}

// The read happens at most once. workspaceRun is cleared even when the read fails, so a run whose
// files have gone stays null instead of being retried on every call.
const SavedRun* SavedResults::run() {
    if (!keptRun && workspaceRun) {
        // Every iteration's snapshot is read: a while on a large grid.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        std::optional<SavedRun> read = readWorkspaceRun();
        QGuiApplication::restoreOverrideCursor();
        if (read)
            keptRun = std::make_shared<SavedRun>(std::move(*read));
        workspaceRun.reset();
    }
    return keptRun.get();
}

std::optional<SavedAnalysis> SavedResults::analysis() const {
    // Built from what the engine link shows now, not from a stored copy, so it follows the current
    // display flags and the iteration now shown.
    const MeshResults& shown = link->results();
    SavedAnalysis analysis;
    for (auto it = shown.stressOfPlate.cbegin(); it != shown.stressOfPlate.cend(); ++it) {
        // Elements of no plate are read as plate 0.
        if (it.key() != 0)
            analysis.stressOfPlate.insert(it.key(), it.value());
    }
    analysis.displacementOfNode = shown.displacementOfNode;
    if (analysis.isEmpty())
        return std::nullopt;
    // An engine number defaults to 0 for a plate or node the mesh has no number for.
    for (auto it = analysis.stressOfPlate.cbegin(); it != analysis.stressOfPlate.cend(); ++it)
        analysis.elementOfPlate.insert(it.key(), mesh->elementNumberOf().value(it.key(), 0));
    for (auto it = analysis.displacementOfNode.cbegin(); it != analysis.displacementOfNode.cend();
         ++it)
        analysis.numberOfNode.insert(it.key(), mesh->nodeNumberOf().value(it.key(), 0));
    // This is -1 when no iteration is shown, which marks an analysis of the design rather than of
    // an iteration.
    analysis.iteration = link->review()->shownIterationNumber();
    analysis.largestDisplacementNode = shown.largestDisplacementNode;
    analysis.deformed = mesh->areDisplacementsShown();
    analysis.stressesShown = mesh->areStressesShown();
    return analysis;
}

bool SavedResults::runIsCurrent() const {
    // A run counts whether it has been read already or is still waiting in the workspace; either
    // way it must carry the current fingerprint.
    return (keptRun || workspaceRun) && runKey == currentKey();
}

bool SavedResults::analysisIsCurrent() const {
    return !analysisKey.isEmpty() && analysisKey == currentKey();
}

QString SavedResults::addTo(EvolveScene* scene, const QString& document) {
    EvolveMesh* mesh = scene->meshItem();
    SavedResults* saved = mesh ? existing(mesh) : nullptr;
    if (!saved)
        return document;
    // A run under way has no final results yet; the files of the one before may be gone.
    if (saved->link->run()->isRunning())
        return document;
    // The keys are compared with the document being saved rather than with the scene, so results
    // go only with the model actually written.
    const QByteArray key = ModelFingerprint::of(document);
    ResultsXml::Content content;
    const int shown = saved->link->review()->shownIterationNumber();
    // saved->run() may read the whole run from the workspace here. It returns null when those
    // files are gone, and then no run is written.
    if (saved->runKey == key && saved->run()) {
        content.run = *saved->run();
        content.shownIteration = shown;
        // With no iteration shown, the plates marked removed are recorded so that restore can mark
        // them again. Only plates that are on are considered.
        if (shown < 0) {
            for (const PlateItem* plate : mesh->plates()) {
                if (plate->isOn() && plate->isShownRemoved())
                    content.removedPlates.append(plate->id());
            }
        }
    }
    if (saved->analysisKey == key)
        content.analysis = saved->analysis();
    // The results of one iteration go only with their run.
    if (content.analysis && content.analysis->iteration >= 0 && !content.run)
        content.analysis.reset();
    if (!content.run && !content.analysis)
        return document;
    // The element carries ResultsXml's model key of this document, which ResultsXml::read uses to
    // tell whether the results belong to this model.
    return ResultsXml::insert(document, ResultsXml::write(content, ResultsXml::modelKey(document)));
}

QStringList SavedResults::restore(EvolveScene* scene, const QString& document) {
    QString problem;
    std::optional<ResultsXml::Content> content = ResultsXml::read(document, &problem);
    // Without a <results> element there is nothing to restore or report. The same empty list also
    // means success at the end.
    if (!content)
        return {};
    EvolveMesh* mesh = scene->meshItem();
    // The first problem found wins, in this order: what ResultsXml::read reported, a missing mesh,
    // a run naming unknown plates or states, a shown iteration outside -1 to last, then an
    // analysis naming unknown plates or nodes. For a run whose last iteration is 20, a shown
    // iteration of 25 gives "the run shows iteration 25 of 20".
    if (!mesh && problem.isEmpty())
        problem = QStringLiteral("the design has no mesh");
    const FrameReader::Layout layout = mesh ? FrameReader::layoutOf(mesh) : FrameReader::Layout();
    if (problem.isEmpty() && content->run) {
        problem = content->run->mismatch(layout);
        if (problem.isEmpty() && (content->shownIteration < -1 ||
                                  content->shownIteration > content->run->lastIteration()))
            problem = QStringLiteral("the run shows iteration %1 of %2")
                          .arg(content->shownIteration)
                          .arg(content->run->lastIteration());
    }
    if (problem.isEmpty() && content->analysis)
        problem = analysisMismatch(*content->analysis, layout);
    if (!problem.isEmpty())
        return {
            QStringLiteral("The results saved with the design were left out: %1.").arg(problem)};

    // The mesh is non-null from here on, because a missing mesh always leaves a problem and
    // returns above.
    SavedResults* saved = of(mesh);
    EngineLink* link = saved->link;
    // The plates as read are the design domain the run started from; Revert returns to it.
    mesh->keepDesignDomain();
    const std::optional<SavedAnalysis>& analysis = content->analysis;
    if (analysis) {
        mesh->setStressesShown(analysis->stressesShown);
        mesh->setDisplacementsShown(analysis->deformed);
    }
    // Both directions are filled (plate id to element number and back, node id to node number and
    // back), overwriting any entries the mesh already had for those keys.
    if (analysis) {
        // The numbers the engine gave the plates and nodes, for the read-out under the pointer.
        for (auto it = analysis->elementOfPlate.cbegin(); it != analysis->elementOfPlate.cend();
             ++it) {
            mesh->elementNumberOf().insert(it.key(), it.value());
            mesh->plateIdOf().insert(it.value(), it.key());
        }
        for (auto it = analysis->numberOfNode.cbegin(); it != analysis->numberOfNode.cend(); ++it) {
            mesh->nodeNumberOf().insert(it.key(), it.value());
            mesh->nodeIdOf().insert(it.value(), it.key());
        }
    }
    const int shown = content->shownIteration;
    bool analysisShown = false;
    if (content->run) {
        saved->keptRun = std::make_shared<SavedRun>(std::move(*content->run));
        EngineRun* run = link->run();
        // With iteration 7 of 20 shown, the current iteration becomes 20 and the last iteration 7;
        // with none shown, both become 20.
        run->setCurrentIteration(saved->keptRun->lastIteration());
        run->setLastIteration(shown >= 0 ? shown : saved->keptRun->lastIteration());
        // The review takes its frames from the kept run through RunSource instead of workspace
        // files. Because hasSource is then true, runEnded does not treat this run as a workspace
        // run.
        link->review()->setSource(std::make_shared<RunSource>(saved->keptRun, analysis));
        if (shown >= 0) {
            // Loading the shown frame also shows the analysis when it belongs to that iteration,
            // so it is not applied a second time below.
            link->review()->loadFrame(shown);
            analysisShown = analysis && analysis->iteration == shown;
        } else {
            // With no iteration shown, the removed marks saved by addTo are put back on plates
            // that are on.
            const QSet<int> removed(content->removedPlates.cbegin(), content->removedPlates.cend());
            for (PlateItem* plate : mesh->plates()) {
                if (plate->isOn() && removed.contains(plate->id()))
                    plate->setShownRemoved(true);
            }
        }
    }
    // An analysis of the design, or of an iteration other than the one shown, is applied straight
    // to the mesh, with its saved deformed flag.
    if (analysis && !analysisShown) {
        ResultDisplay::applyStresses(mesh,
                                     FrameReader::stressesOf(analysis->stressOfPlate, layout));
        ResultDisplay::applyDisplacements(
            mesh,
            FrameReader::displacementsOf(analysis->displacementOfNode,
                                         analysis->largestDisplacementNode, layout),
            analysis->deformed);
    }
    link->offerResults();
    // Both keys are stamped with the fingerprint of the model as now read, so restored results
    // count as current until the model is edited. A key is then cleared when its results were not
    // saved, so checkCurrency and addTo ignore it.
    saved->runKey = saved->analysisKey = saved->currentKey();
    if (!content->run)
        saved->runKey.clear();
    if (!analysis)
        saved->analysisKey.clear();
    saved->checkCurrency();
    return {};
}
