#pragma once

// The values of one optimization as the user gives them in "Start TOPAX": ratios in per cent,
// the filter radius in metres. A design remembers the last accepted set (and saves it in its
// project file), so the next run starts from it.
struct OptimizationParameters {
    double evolutionaryVolumeRatio = 2; // per cent
    double filterRadius = 0.3;          // metres
    double convergenceTolerance = 0.1;  // per cent
    int maxIterations = 200;
    double objectiveVolumeFraction = 50; // per cent
    // Active design plates touching a node with a load or a constraint are given to the engine
    // as non-design, so the optimization cannot remove what holds the loads.
    bool keepLoadPlates = true;
    // Mirror symmetry of the design about the vertical line x = axisX (symmetricX) and the
    // horizontal line y = axisY (symmetricY), one or both; metres from the bottom-left corner
    // of the drawing area, as the status bar measures.
    bool symmetricX = false;
    double axisX = 0;
    bool symmetricY = false;
    double axisY = 0;

    bool operator==(const OptimizationParameters&) const = default;
};
