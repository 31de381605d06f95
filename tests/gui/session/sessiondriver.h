#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

class EngineRun;
class QWidget;
class Strukta;

// Drives one main window through the working day of an engineer, offscreen and with the real
// engine, one cycle at a time: open a shipped example, re-mesh it, edit it (a rectangle, a
// point load, a support, a plate taken away and one added) and step 20 times through undo and
// redo, run three analyses and a short optimization, play the movie, open and close the
// history plot, and close the project. Every question the window asks is answered as a user
// in a hurry would (Discard, Yes, Ok, the dialog's defaults).
//
// The workspace, configuration and data directories are private to the driver, and the engine
// is installed into the workspace, so a session leaves nothing behind.
class SessionDriver : public QObject {
    Q_OBJECT
public:
    // topax: the engine to install; examples: the directory of the shipped example projects.
    SessionDriver(const QString& topax, const QString& examples);
    ~SessionDriver() override;

    // Runs cycle number `cycle` (from 0); returns what went wrong, or an empty text.
    QString runCycle(int cycle);

    int analyses() const { return analysisCount; }
    int optimizations() const { return optimizationCount; }
    int undoSteps() const { return undoStepCount; }

    // Iterations of each optimization: few, so that a cycle stays short.
    static constexpr int Iterations = 3;
    // Undo and redo steps per cycle.
    static constexpr int StepsPerCycle = 20;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(QWidget* dialog);
    // Triggers the named action of the window; false when it has none.
    bool trigger(const char* name);
    QString openExample(int cycle);
    QString editAndStep();
    QString analyse();
    QString optimize();
    QString playMovie();
    QString plotHistory();
    QString closeProject();
    EngineRun* engine() const;
    // Waits for the engine run to end; false after the time limit.
    bool waitForRun(EngineRun* run, int seconds);

    QTemporaryDir home;
    QString examplesDir;
    Strukta* window = nullptr;
    int analysisCount = 0;
    int optimizationCount = 0;
    int undoStepCount = 0;
    // Texts of warning and error boxes seen during the current step.
    QStringList complaints;
};
