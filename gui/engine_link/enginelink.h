#pragma once

#include <QObject>
#include <functional>

#include "engine_link/meshresults.h"

class EngineRun;
class ESOParameters;
class EvolveMesh;
class IterationReview;
class QWidget;

// The mesh's side of the engine: runs the analysis and the optimization of this mesh, shows
// their results on its plates and reviews the iterations. Created on first use as a QObject
// child of the mesh, so it dies with it (ending an engine that still runs).
class EngineLink : public QObject {
    Q_OBJECT
public:
    // The link of a mesh, created on first use.
    static EngineLink* of(EvolveMesh* mesh);
    // The link of a mesh if it has one, without creating it.
    static EngineLink* existing(const EvolveMesh* mesh);

    // Called with every link made from now on, right after it is made: a feature that follows
    // the runs of every mesh attaches itself here.
    static void whenCreated(const std::function<void(EngineLink*, EvolveMesh*)>& hook);

    EngineRun* run() const { return engine; }
    IterationReview* review() const { return iterations; }
    // The results shown on the mesh (filled as they are loaded).
    MeshResults& results() { return shown; }

    // Why the mesh's model can give no sound answer (no plate in the structure, no constraint
    // or no load on it, constraints that leave a part free to slide or turn), or an empty text
    // when it can be run.
    QString modelProblem() const;

    // One finite element analysis of the mesh (plates of the mesh's thickness, 1.0). A model
    // with a problem is refused with a message before anything is written; returns whether
    // the engine was started.
    bool runAnalysis();
    // An optimization with the values of an accepted parameters dialog, refused like an
    // analysis. A new run always optimizes the design domain (kept on the first run).
    bool runOptimization(const ESOParameters& parameters);
    // Asks the optimization parameters (filter radius preset to three node distances) and
    // runs the optimization when the dialog is accepted.
    void startOptimization(QWidget* parent);
    // Shows the results of load case `number` (1, 2, ... as in the model) from now on; an
    // analysis of this session still shown on an unchanged model is shown again for it.
    void showLoadCase(int number);

    // Results are on the mesh to be reviewed (a run's, or results read back): the main window
    // shows its view toolbar.
    void offerResults();

signals:
    // A run produced results to review: the main window shows its optimization toolbar.
    void resultsAvailable();

private:
    explicit EngineLink(EvolveMesh* mesh);
    void switchDeformedOff();
    bool refused() const;

    EvolveMesh* mesh;
    EngineRun* engine;
    IterationReview* iterations;
    MeshResults shown;
    // The workspace holds the files of the analysis shown (every case's).
    bool analysisInWorkspace = false;
};
