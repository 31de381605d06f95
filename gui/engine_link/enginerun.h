#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <functional>

#include <QMessageBox>

// Runs the engine program "topax" as a child process in the workspace and follows it: the
// analysis run ("topax BMesh.txt") and the optimization run ("topax BMesh.txt
// Parameters.txt"), their progress boxes with Cancel / Stop, the 100 ms poll of
// "Iteration.txt", the completion messages and the error boxes. The engine's standard output
// and error are collected as they arrive, so a chatty engine never blocks.
//
// Everything that concerns the mesh (writing the model, showing results and frames) is left
// to the owner: it passes the model writer to the run calls and listens to the signals.
class EngineRun : public QObject {
    Q_OBJECT
public:
    explicit EngineRun(QObject* parent = nullptr);
    ~EngineRun() override;

    // The workspace directory in which the engine runs: the one set, or the user's
    // AppDataLocation + "/Workspace" while none is set.
    static QString workspaceDir();
    // Makes dir the workspace of every run from now on (an empty name: the user's again).
    static void setWorkspaceDir(const QString& dir);
    // The engine copy in the workspace that every run starts.
    static QString engineProgram();

    // Starts one analysis: ends a previous engine, calls writeModel (which writes
    // "BMesh.txt" in the workspace and returns why it could not, or nothing), starts the engine
    // and shows the box with Cancel. A model that cannot be written is said in an error box
    // and the engine is not started.
    void runAnalysis(const std::function<QString()>& writeModel);

    // Starts an optimization. A new run deletes the workspace files of the previous one and
    // calls writeModel; otherwise the previous "BMesh.txt" stays. "Parameters.txt" is always
    // written from parametersText. Files that cannot be deleted or written are said in an
    // error box and the engine is not started.
    void runOptimization(const QString& parametersText, bool newRun,
                         const std::function<QString()>& writeModel);

    // Deletes "*.txt *.ndp *.vms *.bin *.log" in the workspace, keeping the engine itself.
    // Returns which could not be deleted, or nothing.
    static QString cleanWorkspace();

    // Writes a file of the workspace whole or not at all; false with "file: reason" in *error.
    static bool writeWorkspaceFile(const QString& name, const QByteArray& bytes, QString* error);

    bool isRunning() const;
    // Whether any run of the program is going on: there is one workspace, so one run at a time.
    static bool anyRunning();
    // Ends every running engine and closes every box of the runs (the window is closing).
    static void stopAll();

    // Asked when a run ends or polls: false when its results have nowhere to go any more (the
    // mesh has left the scene). Such a run ends without a word and changes nothing.
    void setResultsWanted(const std::function<bool()>& wanted) { resultsWanted = wanted; }
    int currentIteration() const { return current; }
    int lastIteration() const { return last; }
    void setCurrentIteration(int iteration) { current = iteration; }
    void setLastIteration(int iteration) { last = iteration; }
    // The iteration limit and the target volume fraction (a fraction, not per cent) of the
    // optimization being run, for its progress bars and the iteration read-out.
    void setRunTargets(int maxIterations, double targetVolumeFraction);
    int maxIterations() const { return iterationLimit; }
    // Whether the last optimization was ended by Stop (until the next one starts).
    bool wasStopped() const { return stoppedByUser; }
    double targetVolumeFraction() const { return volumeTarget; }
    // The box shown while the engine runs or a movie has ended; null when none is shown.
    QMessageBox* progressBox() const { return box; }
    // Replaces the progress box (the old one is closed and deleted).
    void setProgressBox(QMessageBox* newBox);
    void closeProgressBox();

    QByteArray standardOutput() const { return outText; }
    QByteArray standardError() const { return errText; }

    // The modal warning box of engine failures, with the details and a "Save to File" button.
    static void showErrorBox(const QString& title, const QString& text, const QString& details);
    // Writes an error box's details to a file the user picks.
    static void saveDetailsToFile(QWidget* box, const QString& details);

    // The result file of a load case: case 1's is base + suffix ("BMesh.ndp"), case k's
    // base + "_casek" + suffix ("BMesh_case2.ndp"), as the engine writes them.
    static QString caseFile(const QString& base, int loadCase, const QString& suffix);
    // The load case (1, 2, ... as in the model) whose results an analysis shows.
    int resultCase() const { return shownCase; }
    void setResultCase(int loadCase) { shownCase = std::max(loadCase, 1); }

    // The whole content of a binary result file of the workspace ("BMesh.ndp", "BMesh.vms").
    static QByteArray readResultFile(const QString& name);

    // Reads "Iteration.txt" of the workspace: the iteration as a number (0 when it is none);
    // raw receives the text as read. Returns false when the file does not exist.
    static bool readIterationFile(int& iteration, QString* raw = nullptr);

signals:
    // Analysis results as read from "BMesh.ndp" and "BMesh.vms".
    void displacementsRead(const QByteArray& bytes);
    void stressesRead(const QByteArray& bytes);
    // A new iteration has been completed by the running optimization.
    void iterationChanged(int iteration);
    // A run produced results that can be reviewed (the view toolbar may be shown).
    void resultsAvailable();
    // An analysis or optimization run has ended on its own (not cancelled).
    void runFinished();
    // The user stopped the optimization; the iterations done so far stay for review.
    void optimizationStopped();

public slots:
    void feaFinished();
    void esoFinished();
    void feaCanceled();
    void esoCanceled();
    void pollEsoIteration();
    void processError(QProcess::ProcessError error);

private:
    enum class Mode { Idle, Analysis, Optimization };

    void endPreviousRun();
    // How the engine ended, when that makes the run a failure: a signal or a non-zero exit
    // status. Empty after exit status 0.
    QString exitProblem() const;
    // The error box details of a failed run: the problem and everything the engine said.
    QString failureDetails(const QString& problem) const;
    void startEngine(const QStringList& arguments);
    // The window a progress box belongs to: the visible main window, else the outermost
    // visible window of the active one; null when there is none.
    static QWidget* boxOwner();
    QMessageBox* makeProgressBox(const QString& title, const QString& text);
    bool wanted() const { return !resultsWanted || resultsWanted(); }
    // The engine reported a singular stiffness matrix: the structure can move as a mechanism.
    bool mechanismReported() const;

    QProcess* process;
    QTimer pollTimer;
    QPointer<QMessageBox> box;
    // The box telling where a stopped optimization ended.
    QPointer<QMessageBox> stoppedBox;
    std::function<bool()> resultsWanted;
    Mode mode = Mode::Idle;
    int current = 0;
    int last = 0;
    int shownCase = 1;
    int iterationLimit = 0;
    bool stoppedByUser = false;
    double volumeTarget = 0;
    QByteArray outText;
    QByteArray errText;
};
