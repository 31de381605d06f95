#pragma once

#include <QString>

class QMessageBox;

// How far an optimization has come, for the user: two bars in the run's progress box
// (iterations done against the iteration limit, volume fraction against its target) and the
// summary added to the end-of-run message. The numbers come from the engine's "Result.txt".
class RunProgress {
public:
    // Puts the two bars into the box above its buttons.
    static void attach(QMessageBox* box, int maxIterations, double targetVolumeFraction);
    // Moves the bars to iteration k with the volume fraction "Result.txt" gives for it.
    static void update(QMessageBox* box, int iteration);
    // "Iterations run", "Final volume fraction" and "Final mean compliance" from the last line
    // of "Result.txt" (up to lastIteration), one per line; empty when there is no such line.
    static QString summary(int lastIteration);
};
