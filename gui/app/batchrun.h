#pragma once

#include "batch/commandline.h"
#include "batch/runsummary.h"
#include "engine_link/historyplot.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class ESOParameters;
class EngineRun;
class EvolveMesh;
class EvolveScene;
class QMainWindow;

// The batch mode of the workbench: "strukta --batch FILE.xml --analysis|--optimize ...". It
// makes the workspace (the one named with --workspace, else a fresh private one), installs the
// engine there, loads the project into the real main window (shown on the offscreen platform)
// and triggers "Carry out FEA" or "Start TOPAX" exactly as a user would. Every modal box the run
// opens is answered as a user would: the parameters dialog is given the command line's values
// and accepted, message boxes are answered with Ok; their texts decide the outcome. One line
// per optimization iteration and the outcome go to standard output; a failure's reason goes to
// standard error. The canvas (--picture), the window with its legend (--screenshot) and the
// history plot (--history) are saved at the end, and the design it ends with is exported
// (--export-design FILE, repeatable; --smooth for the smoothed outline); --save-project writes
// the project with the run's results; --summary writes the account of the run as JSON,
// whatever its outcome. Without a run asked for, the outputs are written from the results
// saved in the project, which the opened project shows as the run left them. The exit status
// is 0 for a run that finished cleanly, 2 for one that finished with warnings and 1 for one
// that failed or was stopped.
class BatchRun : public QObject {
    Q_OBJECT
public:
    // Runs the batch job; returns the process exit code.
    static int run(const CommandLine::Options& options);

    // A message box shown during the run, as the batch answered it. A failure ends the run
    // with status 1; a warning (a mechanism, a lost load path, a result that cannot be drawn)
    // leaves the results standing and ends it with status 2.
    enum class Severity { Note, Warning, Failure };
    struct Box {
        Severity severity = Severity::Note;
        QString title;
        QString text;
        QString details;
    };

private:
    explicit BatchRun(const CommandLine::Options& options);
    int exec();
    int runOn(QMainWindow* mainWindow);
    // Writes the outputs from the results saved in the project, without the engine.
    int runSaved(EvolveMesh* mesh);
    // Writes the picture, screenshot, history plot, designs and project asked for; returns why
    // one could not be written, or nothing.
    QString writeOutputs(EvolveMesh* mesh, const HistoryPlot::History* history, int last);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void answer(QWidget* dialog);
    void applyParameters(ESOParameters* dialog);
    // Each load case's mean compliance as the engine printed it, into the summary.
    void recordLoadCases(const QByteArray& engineOutput);
    void printIterations(int upTo);
    void stopEngine(const QString& reason);
    void collectHistory();
    // Ends the run: records the outcome, writes the summary when asked; returns the exit code.
    int finish(RunSummary::Outcome outcome, const QString& message);
    int fail(const QString& reason);
    // The message as the summary keeps it: a long one is cut to its first and last lines, and
    // the whole text goes to a log file beside the summary, named among its outputs.
    QString boundedMessage(const QString& message);
    // The warnings of the boxes shown, one line each ("FEA Warning: text").
    QStringList warningLines() const;
    bool saveScreenshot(const QString& fileName);

    CommandLine::Options options;
    RunSummary summary;
    QMainWindow* window = nullptr;
    QElapsedTimer clock;
    EvolveScene* scene = nullptr;
    QPointer<EngineRun> engine;
    QList<Box> boxes;
    int printedIteration = 0;
    bool finished = false;
    QString stopReason; // why the batch ended the engine itself, empty when it did not
};
