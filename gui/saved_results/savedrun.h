#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "drawing/baseitem.h"
#include "engine_link/framereader.h"
#include "engine_link/historyplot.h"
#include "engine_link/optimizationparameters.h"

// One optimization kept in memory: the parameters it ran with, how it ended, its history and
// the design of every iteration, stored as the plates that changed from one iteration to the
// next. Plates are named by id, so the run fits every mesh with the same plates.
class SavedRun {
public:
    enum class Outcome { Converged, IterationLimit, Stopped };

    // What an iteration shows on one plate in the structure.
    struct PlateState {
        bool nonDesign = false;
        bool removed = false;
        MaterialRecord material;
        bool operator==(const PlateState&) const = default;
    };
    // The plates whose state differs from the iteration before: plate id and state index
    // (0: out of the structure, k > 0: states()[k - 1]). Iteration 0 lists every plate in the
    // structure.
    using Changes = std::vector<std::pair<int, int>>;

    std::optional<OptimizationParameters> parameters;
    Outcome outcome = Outcome::Stopped;
    HistoryPlot::History history;

    // Adds the design of the next iteration (by plate index of the layout it was read for).
    void appendDesign(const FrameReader::Design& design, const FrameReader::Layout& layout);

    int lastIteration() const { return int(frames.size()) - 1; }
    const std::vector<PlateState>& states() const { return stateList; }
    const std::vector<Changes>& changes() const { return frames; }
    // Adds a state (returns its index, from 1) and the changes of the next iteration, as read
    // back from a file.
    int addState(const PlateState& state);
    void addIteration(Changes changes) { frames.push_back(std::move(changes)); }

    // Why the run cannot be shown on a mesh with these plate ids; empty when it can.
    QString mismatch(const FrameReader::Layout& layout) const;
    // The design of iteration k on the layout's plates. Consecutive iterations are built from
    // the one before.
    FrameReader::Design designAt(int iteration, const FrameReader::Layout& layout);

    static QString outcomeName(Outcome outcome);
    static std::optional<Outcome> outcomeOf(const QString& name);
    // The first line of the end-of-run message.
    QString outcomeText() const;

private:
    std::vector<PlateState> stateList;
    std::vector<Changes> frames;
    // The last design built or appended, by plate index: state index of each plate.
    int cachedIteration = -1;
    std::vector<int> cachedStates;
};
