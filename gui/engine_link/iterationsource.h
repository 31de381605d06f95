#pragma once

#include "engine_link/framereader.h"
#include "engine_link/historyplot.h"

// Where the iterations under review come from when they are not the engine's files in the
// workspace: a run kept in memory (one read back from a project file). The review asks it for
// the frames it shows and the history it plots.
class IterationSource {
public:
    virtual ~IterationSource() = default;
    // The last iteration of the run.
    virtual int lastIteration() const = 0;
    // What iteration k shows on the mesh of the given layout: its design, and its stresses and
    // displacements when they are known.
    virtual FrameReader::Frame frame(int iteration, const FrameReader::Layout& layout) = 0;
    // Volume fraction and mean compliance of every iteration.
    virtual HistoryPlot::History history() const = 0;
};
