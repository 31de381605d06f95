/*
 * Drives one optimization run from the parameter and model files to the final design, the report
 * and the history files. run() reads the parameters, prepares both models, then alternates the
 * stop test and iterate(). Each iterate() analyses the working model, ranks its elements by
 * filtered sensitivity numbers and moves them between density levels. finish() writes the files a
 * later run needs to resume. The counter k_ always equals the number of history records, so a
 * resumed run starts at the record count read from "Result.bin" and labels its files from there.
 */
#include "optimizer.h"

#include "analysistask.h"
#include "designupdate.h"
#include "fatalerror.h"
#include "fea/nodeorder.h"
#include "fea/supportcheck.h"
#include "loadpath.h"
#include "runcontrol.h"
#include "snapshotwriter.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

/// A mean compliance this many times the one before it means the load path broke: removing a
/// volume step from a connected structure changes it by far less (at most 2.3 times in the
/// sound runs of the examples, 67 to 10^6 times where a path broke).
constexpr double ComplianceJump = 10.0;
/// A mean compliance this many times the smallest of the run means the loads hang on removed
/// material, or on plates that touch only at corners, even where no single step jumped.
constexpr double ComplianceRise = 1000.0;

} // namespace

COptimizer::COptimizer(std::string modelFile, std::string parameterFile)
    : modelFile_(std::move(modelFile)), parameterFile_(std::move(parameterFile)) {}

int COptimizer::run() {
    std::printf("=============\nBEGIN OF TOPAX\n=============\n");
    readParameters();
    preProcess();
    // The stop test runs before every iteration, the first included, so a resumed run whose
    // history already meets the limit or converges goes straight to finish() without analysing
    // anything.
    const auto evaluateStop = [this] {
        stopReason_ = stopTest(history_, k_, parameters_.maxIterations, parameters_.volumeFraction,
                               parameters_.convTolerance, static_cast<int>(domain_.elements.size()),
                               stopReason_);
        return stopReason_;
    };
    while (evaluateStop() == KeepGoing) {
        iterate();
        // k_ rises only after iterate() has pushed record k_, which keeps history_.size() equal to
        // k_ for the next stop test.
        ++k_;
    }
    finish();
    std::printf("===========\nEND OF TOPAX\n===========\n\n");
    std::fflush(stdout);
    return status_;
}

int COptimizer::stopTest(std::span<const HistoryRecord> history, int k, int maxIterations,
                         double targetVolume, double tolerance, int elementCount, int reason) {
    // Checked first, so the iteration limit wins even when the history would also count as
    // converged.
    if (k >= maxIterations)
        return MaxIterationsReached;
    // The two five-record sums and the volume ten back need ten earlier records, and `history`
    // must hold at least k of them; until then the passed-in reason comes back unchanged.
    if (k <= 10)
        return reason;
    const auto c = [&history, k](int back) {
        return history[static_cast<std::size_t>(k - back)].compliance;
    };
    // Example: a design analysed ten iterations ago at V = 0.5007, with target 0.5 and 10000
    // elements, gives a gap of 7, within 8 elements, so the compliance sums are compared.
    const double volumeGap =
        std::fabs(history[static_cast<std::size_t>(k - 10)].volumeFraction - targetVolume) *
        elementCount;
    if (std::trunc(volumeGap) <= 8.0) {
        const double recent = c(1) + c(2) + c(3) + c(4) + c(5);
        const double earlier = c(6) + c(7) + c(8) + c(9) + c(10);
        // Example with tolerance 0.01: a recent sum of 500 against an earlier 503 gives 3/500 =
        // 0.006, which converges.
        if (recent != 0.0 && std::fabs(recent - earlier) / std::fabs(recent) <= tolerance)
            reason = Converged;
    }
    const double step = std::fabs(c(1) - c(2));
    // Example with tolerance 0.01: c(2) = 100 and c(1) = 112 give 0.12 > 0.1, so even a converged
    // result is reset to KeepGoing.
    const bool jump = c(2) != 0.0 ? step / c(2) > 10.0 * tolerance : step != 0.0;
    if (jump)
        reason = KeepGoing;
    return reason;
}

void COptimizer::readParameters() {
    status_ = 1; // a failed read ends the process through FatalError with this status
    parameters_.read(parameterFile_);
    status_ = 0;
}

void COptimizer::preProcess() {
    std::printf("\n[%s] BEGIN OF PRE-PROCESS\n", timeStamp().c_str());
    domain_.readModel(modelFile_);
    // Refused here because the sensitivity arrays are sized by the element count and the stop test
    // weighs the volume gap by it.
    if (domain_.elements.empty())
        FatalError("Optimization error: the model " + modelFile_ + " holds no elements.");
    SupportCheck::warn(domain_);
    SensitivityFilter::computeElementSizes(domain_);
    setUpSymmetry();
    alpha_.assign(domain_.elements.size(), 0.0);
    alphaPrevious_.assign(domain_.elements.size(), 0.0);

    OptimizationFiles::readResultBinary(history_);
    k_ = static_cast<int>(history_.size());
    const std::string& model = parameters_.modelName;
    // A missing "Result.bin" leaves the history empty and k_ at 0, which marks a fresh run. The
    // clean-up must come before setUpDomain writes the domain snapshot, because it deletes model +
    // "DOMAIN.txt".
    if (k_ == 0)
        OptimizationFiles::cleanWorkingDirectory(model);

    setUpDomain();

    // A resumed run reuses the stored filter when it fits this model and radius.
    if (k_ == 0 || !filter_.read(SensitivityFilter::FileName, domain_, parameters_.filterRadius)) {
        status_ = 1; // the build reports a radius error itself
        filter_.build(domain_, parameters_.filterRadius);
        status_ = 0;
    }

    // A fresh run starts its design as a copy of the domain mesh set up just above. A resumed run
    // takes the snapshot of iteration k_ that finish() wrote last time.
    if (k_ == 0) {
        OptimizationFiles::writeResultHeader(model, parameters_.objective, dateStamp(),
                                             timeStamp());
        SnapshotWriter::copyMesh(domain_, working_);
    } else {
        restoreWorkingModel();
    }
    if (parameters_.keepLoadPaths)
        guard_.emplace(domain_);
    // Elements only change level during the run, so the domain's order serves every design.
    working_.equationOrder = equationOrder_;
    working_.keepElementStiffness = true;
    if (equationOrder_ == EquationOrder::Profile)
        working_.nodeOrder = nodeorder::profileReducing(domain_);
    std::printf("[%s] END OF PRE-PROCESS\n", timeStamp().c_str());
    std::fflush(stdout);
}

void COptimizer::setUpSymmetry() {
    const auto& x = parameters_.symmetryX;
    const auto& y = parameters_.symmetryY;
    if (!x && !y)
        return;
    std::printf("Pairing mirrored elements... ");
    std::fflush(stdout);
    symmetry_.emplace(domain_, x, y);
    std::printf("Done.\n");
    char lines[96];
    if (x && y)
        std::snprintf(lines, sizeof lines, "x = %g and y = %g", *x, *y);
    else
        std::snprintf(lines, sizeof lines, "%s = %g", x ? "x" : "y", x ? *x : *y);
    std::printf("Symmetry about %s: %d groups of mirrored elements; %d of %zu elements have no "
                "mirror partner and keep their own sensitivity numbers.\n",
                lines, symmetry_->groupCount(), symmetry_->unpairedCount(),
                domain_.elements.size());
}

void COptimizer::setUpDomain() {
    domain_.name = parameters_.modelName + "DOMAIN";
    // Any objective other than MaxFrequency is analysed as stiffness, with analysis type 1.
    if (parameters_.objective == MaxFrequency) {
        domain_.analysisType = 2;
        domain_.outputSwitches = {0, 0, 0, 0, 2, 1};
    } else {
        domain_.analysisType = 1;
        // displacements and von Mises stresses written, strain energies computed
        domain_.outputSwitches = {2, 0, 2, 1, 0, 0};
    }
    domain_.printSwitches = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0};
    // restoreWorkingModel later copies domain_.properties from this level table, so setUpDomain
    // must run before the working model is restored.
    DesignUpdate::setupLevels(domain_, parameters_);
    SnapshotWriter::writeSnapshot(domain_);
}

void COptimizer::restoreWorkingModel() {
    const std::string label = iterationLabel(k_);
    // This is the design the earlier run wrote in finish() after its last update.
    const std::string snapshot = parameters_.modelName + label + ".txt";
    working_.readModel(snapshot);
    if (working_.nodes.size() != domain_.nodes.size() ||
        working_.elements.size() != domain_.elements.size())
        FatalErrorF("Optimization error: snapshot %s holds %zu nodes and %zu elements, the model "
                    "%zu and %zu.",
                    snapshot.c_str(), working_.nodes.size(), working_.elements.size(),
                    domain_.nodes.size(), domain_.elements.size());
    // Levels must lie in 1 to N, the range of this run's level table.
    for (const CElement& e : working_.elements)
        if (e.property < 1 || e.property > parameters_.levelCount)
            FatalErrorF("Optimization error: element %d of snapshot %s has density level %d "
                        "outside 1 to %d.",
                        e.id, snapshot.c_str(), e.property, parameters_.levelCount);
    // The snapshot keeps six decimals of each material constant; the level table of this run is
    // the exact one (a tiny modulus would otherwise come back as 0).
    working_.properties = domain_.properties;
    // The restored numbers go into alphaPrevious_, the previous numbers that computeSensitivities
    // receives in the first resumed iteration.
    OptimizationFiles::readSensitivities(
        OptimizationFiles::sensitivityFileName(parameters_.modelName, label),
        domain_.elements.size(), alphaPrevious_);
}

void COptimizer::iterate() {
    const std::string label = iterationLabel(k_);
    std::printf("\n[%s] BEGIN OF ITERATION %s\n", timeStamp().c_str(), label.c_str());
    std::fflush(stdout);

    working_.name = parameters_.modelName + label;
    // Written before the analysis, so the design of iteration k_ stands on disk under model +
    // label.
    SnapshotWriter::writeSnapshot(working_);

    {
        // The task lives in its own block and ends right after run(); it works on working_ without
        // owning it.
        CAnalysisTask task(working_);
        status_ = task.run();
    }
    if (status_ != 0) {
        // A failed analysis still leaves a report with the stop reason so far before the process
        // ends.
        OptimizationFiles::writeReport(parameters_.modelName, k_, stopReason_);
        FatalError("Optimization error: FEA failed.");
    }
    // Must run before this iteration's record is pushed, because it compares against
    // history_.back() as the iteration before.
    checkLoadPath();

    std::printf("[%s] BEGIN OF OPTIMIZATION STEP\n", timeStamp().c_str());
    filter_.computeSensitivities(working_, domain_, parameters_.levelCount, parameters_.penalty,
                                 parameters_.objective, k_, alpha_, alphaPrevious_);
    if (symmetry_) {
        // Mirrored elements rank together from here on: the update gives them one level.
        symmetry_->average(alpha_);
        // Copying keeps the previous numbers averaged like the current ones, so mirrored elements
        // stay equal in the next step too.
        alphaPrevious_ = alpha_;
    }

    const std::vector<double> relative =
        DesignUpdate::relativeDensities(working_, parameters_.levelCount);
    const double volume = DesignUpdate::volumeFraction(working_, relative);
    const double nextVolume = DesignUpdate::nextVolume(volume, parameters_);
    removed_ = 1.0 - volume;
    nextRemoved_ = 1.0 - nextVolume;

    std::printf("Calling TOPAX core... ");
    std::fflush(stdout);
    const DesignUpdate::Thresholds update =
        DesignUpdate::updateLevels(working_, alpha_, volume, nextVolume, parameters_,
                                   guard_ ? &*guard_ : nullptr, symmetry_ ? &*symmetry_ : nullptr);
    std::printf("Done.\n");
    if (update.kept > 0) {
        std::printf("Load path guard: kept %d element(s) that would have cut a load off from "
                    "the supports.\n",
                    update.kept);
        keptTotal_ += update.kept;
        ++keptIterations_;
    }

    // The record index equals its iteration, as readResultBinary demands; 1 - removed_ is the
    // volume of the design analysed, not of the updated one.
    history_.push_back({k_, 1.0 - removed_, working_.totalStrainEnergy});
    OptimizationFiles::appendResultLine(history_.back(), timeStamp());
    OptimizationFiles::writeIteration(k_);

    const std::string stamp = timeStamp();
    std::printf("[%s] END OF OPTIMIZATION STEP\n", stamp.c_str());
    std::printf("[%s] END OF ITERATION %s\n", stamp.c_str(), label.c_str());
    std::fflush(stdout);
}

void COptimizer::checkLoadPath() {
    bool lost = false;
    const std::vector<int> cutOff = LoadPath::cutOffLoadedNodes(working_);
    if (!cutOff.empty()) {
        std::printf("Warning: %zu loaded node(s) joined to no support through material, the "
                    "first node %d.\n",
                    cutOff.size(), cutOff.front());
        lost = true;
    }
    const double compliance = working_.totalStrainEnergy;
    if (!history_.empty()) {
        const double previous = history_.back().compliance;
        // smallest starts at the previous compliance. The negated comparison also replaces a NaN
        // start, and non-positive compliances never count.
        double smallest = previous;
        for (const HistoryRecord& record : history_)
            if (record.compliance > 0.0 && !(record.compliance >= smallest))
                smallest = record.compliance;
        // Example: previous 2.0 and compliance 25 is 12.5 times, a jump. Otherwise, smallest 0.01
        // and compliance 12 is 1200 times, a rise. At most one compliance warning prints per
        // iteration, and a non-positive previous skips the jump test.
        if (previous > 0.0 && compliance >= ComplianceJump * previous) {
            std::printf("Warning: the mean compliance rose from %E to %E in one iteration.\n",
                        previous, compliance);
            lost = true;
        } else if (smallest > 0.0 && compliance >= ComplianceRise * smallest) {
            std::printf("Warning: the mean compliance %E is %.0f times the smallest of the "
                        "run.\n",
                        compliance, compliance / smallest);
            lost = true;
        }
    }
    // Each iteration enters lostIterations_ at most once, however many of the checks failed.
    if (lost)
        lostIterations_.push_back(k_);
}

std::vector<std::string> COptimizer::loadPathNotes() const {
    std::vector<std::string> warnings;
    // snprintf cuts any note longer than 319 characters.
    char line[320];
    if (keptTotal_ > 0) {
        std::snprintf(line, sizeof line,
                      "Load path guard: kept %d element(s) in %d iteration(s) that the ranking "
                      "would have removed, so that no load was cut off from the supports.",
                      keptTotal_, keptIterations_);
        warnings.emplace_back(line);
    }
    if (!lostIterations_.empty()) {
        std::snprintf(line, sizeof line,
                      "Warning: the structure lost its load path in %zu iteration(s), the first "
                      "%d and the last %d%s: a load hung on removed material only, or the mean "
                      "compliance rose tenfold in one iteration or a thousandfold in the "
                      "run.",
                      lostIterations_.size(), lostIterations_.front(), lostIterations_.back(),
                      lostIterations_.back() == k_ - 1 ? " (the last iteration run)" : "");
        warnings.emplace_back(line);
    }
    // working_ now holds the design after the last update, the one finish() writes as snapshot k_,
    // not the design analysed last.
    const std::vector<int> cutOff = LoadPath::cutOffLoadedNodes(working_);
    if (!cutOff.empty()) {
        std::snprintf(line, sizeof line,
                      "Warning: the final design does not carry its loads: %zu loaded node(s) "
                      "joined to no support through material, the first node %d.",
                      cutOff.size(), cutOff.front());
        warnings.emplace_back(line);
    }
    return warnings;
}

void COptimizer::finish() {
    // Label k_ names the design not yet analysed. A resumed run restores this snapshot and these
    // numbers, and its first iteration analyses that design as iteration k_.
    const std::string label = iterationLabel(k_);
    working_.name = parameters_.modelName + label;
    SnapshotWriter::writeSnapshot(working_);
    // After every sensitivity step the previous numbers equal the current ones; they also hold
    // the restored numbers when a resumed run stops before its first iteration.
    OptimizationFiles::writeSensitivities(
        OptimizationFiles::sensitivityFileName(parameters_.modelName, label), alphaPrevious_);
    OptimizationFiles::writeResultBinary(history_);

    char message[160];
    // Any other reason reaching here is Converged, because run() leaves its loop only on a reason
    // other than KeepGoing; k_ - 1 is the last completed iteration.
    if (stopReason_ == MaxIterationsReached)
        std::snprintf(message, sizeof message,
                      "Maximum iteration number %d reached. Iteration ended.",
                      parameters_.maxIterations);
    else
        std::snprintf(message, sizeof message,
                      "Solution converged at iteration %d. Optimization finished.", k_ - 1);
    std::printf("\n%s\n\n", message);
    const std::vector<std::string> warnings = loadPathNotes();
    for (const std::string& warning : warnings)
        std::printf("%s\n\n", warning.c_str());
    OptimizationFiles::writeReport(parameters_.modelName, k_, stopReason_, warnings);
}
