#pragma once

#include "fea/cmesh.h"
#include "loadpathguard.h"
#include "mirrorsymmetry.h"
#include "optimizationfiles.h"
#include "optimizationparameters.h"
#include "sensitivityfilter.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

/// One bi-directional evolutionary optimization run: reads the parameters and the model, then
/// repeats analysis, sensitivity numbers, volume target and design update until the iteration
/// limit or convergence, leaving the history and the designs in the current directory. A run
/// started where a finished run left its "Result.bin" continues that run.
///
/// The optimizer owns two models: the domain model read from the model file (with the level
/// materials and the element sizes) and the working model, the design that is analysed and
/// updated. Analyses run on the working model through CAnalysisTask, which does not own it.
class COptimizer {
public:
    COptimizer(std::string modelFile, std::string parameterFile);

    /// Equation order of the design's analyses (profile-reducing unless set). The profile order
    /// is computed once from the domain and kept for every analysis of the run.
    void setEquationOrder(EquationOrder order) { equationOrder_ = order; }

    /// Runs the whole optimization and returns the status (0 after a completed run; every error
    /// ends the process through FatalError).
    int run();

    /// The stop test after k completed iterations of `history` (record j is iteration j):
    /// returns the stop reason, starting from `reason`. Convergence needs more than ten
    /// iterations, the design analysed ten iterations ago within eight elements' worth of the
    /// target volume, the last five compliances within `tolerance` of the five before, and no
    /// last step larger than ten times the tolerance. Zero compliances never divide: a zero sum
    /// does not converge, and any change from a zero compliance counts as a jump.
    static int stopTest(std::span<const HistoryRecord> history, int k, int maxIterations,
                        double targetVolume, double tolerance, int elementCount, int reason);

private:
    void readParameters();
    void preProcess();
    /// Groups the mirrored elements when the parameters ask for a symmetric design.
    void setUpSymmetry();
    void setUpDomain();
    void restoreWorkingModel();
    void iterate();
    /// Notes the iteration when the design just analysed lost its load path: a loaded node cut
    /// off from the supports, or a compliance jump against the iteration before.
    void checkLoadPath();
    /// The lines the report and the console end with: how many elements the guard kept, and
    /// warnings when the load path was lost during the run or the final design does not carry
    /// its loads.
    std::vector<std::string> loadPathNotes() const;
    void finish();

    int status_ = 0;
    EquationOrder equationOrder_ = EquationOrder::Profile;
    std::string modelFile_;
    std::string parameterFile_;
    OptimizationParameters parameters_;
    CMesh domain_;
    CMesh working_;
    SensitivityFilter filter_;
    std::optional<LoadPathGuard> guard_;     ///< present unless the parameters switch it off
    int keptTotal_ = 0;                      ///< elements the guard kept in this run
    int keptIterations_ = 0;                 ///< iterations in which it kept any
    std::optional<MirrorSymmetry> symmetry_; ///< with *SymmetryX or *SymmetryY
    std::vector<double> alpha_;
    std::vector<double> alphaPrevious_;
    std::vector<HistoryRecord> history_;
    int k_ = 0;
    int stopReason_ = KeepGoing;
    std::vector<int> lostIterations_; ///< iterations of this run whose design lost its load path
    double removed_ = 0.0;            ///< c = 1 - V of the design last analysed
    double nextRemoved_ = 0.0;        ///< c_next = 1 - V_next of the next design
};
