/*
 * Stores an optimization run compactly. Each iteration is kept as the list of plates whose state
 * changed since the iteration before, and each distinct plate state is stored once in stateList
 * and referred to by a number from 1, with 0 for a plate not in the model. appendDesign builds
 * this list from full designs in order. designAt rebuilds a full design by replaying the changes
 * and keeps the states of the last iteration it built in cachedStates, so moving forward replays
 * only the new iterations. mismatch checks a run read back against a mesh before the run is used.
 */
#include "saved_results/savedrun.h"

#include <QHash>

// Changes are taken against the states of the last iteration, so the cache is rebuilt up to it
// first when it holds another iteration or a layout of another size. For plates 7 and 9, both
// solid at iteration 0, that iteration stores (7,1) and (9,1); if plate 9 is then removed,
// iteration 1 stores only (9,2).
void SavedRun::appendDesign(const FrameReader::Design& design, const FrameReader::Layout& layout) {
    if (cachedIteration != lastIteration() || cachedStates.size() != layout.plateIds.size()) {
        // Appending follows the last iteration; start from it when something else was built.
        cachedIteration = -1;
        cachedStates.assign(layout.plateIds.size(), 0);
        if (!frames.empty())
            designAt(lastIteration(), layout);
    }
    Changes changes;
    // Design plates beyond the layout are ignored. Layout plates past the end of the design keep
    // their previous state, and no change is recorded for them.
    for (size_t k = 0; k < design.plates.size() && k < cachedStates.size(); ++k) {
        const FrameReader::PlateDesign& plate = design.plates[k];
        const int state = plate.inModel
                              ? addState(PlateState{plate.nonDesign, plate.removed, plate.material})
                              : 0;
        if (state != cachedStates[k])
            changes.emplace_back(layout.plateIds[k], state);
        cachedStates[k] = state;
    }
    frames.push_back(std::move(changes));
    cachedIteration = lastIteration();
}

// Returns the 1-based position of an equal state, appending the state when it is new, so 0 stays
// free for plates not in the model.
int SavedRun::addState(const PlateState& state) {
    // A run holds a handful of states (solid, removed, non-design): a linear search is enough.
    for (size_t k = 0; k < stateList.size(); ++k) {
        if (stateList[k] == state)
            return int(k) + 1;
    }
    stateList.push_back(state);
    return int(stateList.size());
}

QString SavedRun::mismatch(const FrameReader::Layout& layout) const {
    if (frames.empty())
        return QStringLiteral("the run has no iteration");
    QHash<int, int> known;
    known.reserve(qsizetype(layout.plateIds.size()));
    for (int id : layout.plateIds)
        known.insert(id, 0);
    for (size_t iteration = 0; iteration < frames.size(); ++iteration) {
        for (const auto& [id, state] : frames[iteration]) {
            if (!known.contains(id))
                return QStringLiteral("iteration %1 names plate %2, which the mesh does not have")
                    .arg(iteration)
                    .arg(id);
            // The valid states are 0 through stateList.size(), the same numbers addState hands
            // out.
            if (state < 0 || size_t(state) > stateList.size())
                return QStringLiteral("iteration %1 gives plate %2 the unknown state %3")
                    .arg(iteration)
                    .arg(id)
                    .arg(state);
        }
    }
    return {};
}

FrameReader::Design SavedRun::designAt(int iteration, const FrameReader::Layout& layout) {
    FrameReader::Design design;
    // An iteration outside 0 to lastIteration gives the design as default-constructed, without
    // setting read.
    if (iteration < 0 || iteration > lastIteration())
        return design;
    // The cache only moves forward: going back, or a layout of another size, replays from
    // iteration 0. With the cache at 5, asking for 8 replays frames 6 to 8, while asking for 3
    // replays frames 0 to 3.
    if (cachedIteration < 0 || iteration < cachedIteration ||
        cachedStates.size() != layout.plateIds.size()) {
        cachedIteration = -1;
        cachedStates.assign(layout.plateIds.size(), 0);
    }
    QHash<int, int> indexOfPlate;
    indexOfPlate.reserve(qsizetype(layout.plateIds.size()));
    for (size_t k = 0; k < layout.plateIds.size(); ++k)
        indexOfPlate.insert(layout.plateIds[k], int(k));
    for (int k = cachedIteration + 1; k <= iteration; ++k) {
        for (const auto& [id, state] : frames[size_t(k)]) {
            const auto index = indexOfPlate.constFind(id);
            // Plates that are not in the layout are skipped.
            if (index != indexOfPlate.cend())
                cachedStates[size_t(*index)] = state;
        }
    }
    cachedIteration = iteration;

    design.read = true;
    design.plates.resize(layout.plateIds.size());
    for (size_t k = 0; k < cachedStates.size(); ++k) {
        const int state = cachedStates[k];
        // State 0, or a number that no state has, leaves the plate's entry as default-constructed.
        if (state <= 0 || size_t(state) > stateList.size())
            continue;
        const PlateState& shown = stateList[size_t(state) - 1];
        design.plates[k] =
            FrameReader::PlateDesign{true, shown.nonDesign, shown.removed, shown.material};
    }
    return design;
}

QString SavedRun::outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Converged:
        return QStringLiteral("converged");
    case Outcome::IterationLimit:
        return QStringLiteral("iteration limit");
    case Outcome::Stopped:
        break;
    }
    return QStringLiteral("stopped");
}

std::optional<SavedRun::Outcome> SavedRun::outcomeOf(const QString& name) {
    for (Outcome outcome : {Outcome::Converged, Outcome::IterationLimit, Outcome::Stopped}) {
        // The match is exact and case-sensitive against outcomeName, so names round-trip and any
        // other text gives nothing.
        if (outcomeName(outcome) == name)
            return outcome;
    }
    return std::nullopt;
}

QString SavedRun::outcomeText() const {
    switch (outcome) {
    case Outcome::Converged:
        return QStringLiteral("Optimization converged to a solution");
    case Outcome::IterationLimit:
        // Iterations are numbered from 0: as many were run as the last one's number plus one.
        return QStringLiteral("Optimization reached the specified maximum iterations %1 before "
                              "converging on a solution.")
            .arg(lastIteration() + 1);
    case Outcome::Stopped:
        break;
    }
    // The stopped text gives the last iteration's own number, not the count that the
    // iteration-limit text gives.
    return QStringLiteral("The optimization was stopped at iteration %1.").arg(lastIteration());
}
