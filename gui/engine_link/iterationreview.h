#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeLine>
#include <memory>

#include "engine_link/framereader.h"
#include "engine_link/historyplot.h"

class EngineRun;
class EvolveMesh;
class IterationSource;

// Looks back at the iterations of an optimization: shows the design and results of any
// iteration ("frame") from the snapshots the engine leaves in the workspace, lets the user
// pick one, replays all of them as a movie, reverts to the initial design and plots the
// history. Lives as a child of its EngineRun, which holds the iteration counters.
class IterationReview : public QObject {
    Q_OBJECT
public:
    IterationReview(EvolveMesh* mesh, EngineRun* run);

    // Frame file of iteration k: "BMesh" + k with at least three digits + suffix.
    static QString frameFile(int iteration, const QString& suffix);

    // Applies a snapshot's model text: every plate off, then each element's plate on with the
    // element's material; elements at the soft design density are shown as removed.
    void applyDesign(const QString& text);
    // The same with a design read before; returns how many plates look different.
    int applyDesign(const FrameReader::Design& design);

    // Takes the mesh's numbering for the iterations of the run just started: they are read
    // away from the window's thread while the engine runs.
    void followRun();
    // The run has ended or was stopped: an iteration still being read is shown at once, and
    // later iterations are read on the window's thread again.
    void endRun();

    // "Intermediate design": a dialog to pick the iteration to show.
    void chooseIteration();
    // Starts the movie dialog (true) or stops a running movie (false).
    void runMovie(bool start);
    // Starts a movie at v iterations per second without the dialog (v at least 1).
    void startMovie(int iterationsPerSecond);
    QTimeLine* timeLine() const { return movie; }
    // Back to the initial design.
    void revert();
    // The history plot of the workspace's "Result.txt" (null when there is none).
    HistoryPlot* plot();
    // "Iteration k of n" with the iteration's volume fraction and mean compliance from
    // "Result.txt" (n: the iteration limit while the engine runs, else the last iteration).
    QString iterationText(int iteration) const;
    // Says again which iteration is shown (the run may have ended since); nothing when none is.
    void restateIteration();
    // No iteration is shown any more (an analysis replaced it); nothing still being read of
    // the previous run will be.
    void forgetIteration();
    // The iteration shown last, -1 when none is.
    int shownIterationNumber() const { return shownIteration; }

    // Reviews the iterations of source instead of the workspace's files (null: the workspace
    // again). A new optimization run goes back to the workspace.
    void setSource(std::shared_ptr<IterationSource> source);
    bool hasSource() const { return source != nullptr; }

public slots:
    // Shows iteration k: its design, stresses and displacements, each when its file exists.
    void loadFrame(int iteration);
    // Shows iteration k of the run: while the engine runs, its files are read on a worker
    // thread and the plates change when they have been read (a later iteration asked for in
    // the meantime replaces it); otherwise as loadFrame.
    void showIteration(int iteration);
    void timeLineFinished();

private:
    void showMovieBox(const QString& title, const QString& text);
    // The frame file suffix of the load case whose results are shown ("_case2.vms").
    QString caseSuffix(const QString& suffix) const;
    // Reads the iteration waiting to be read on the worker thread.
    void readNext();
    // Nothing read so far is to be shown (a new run, an analysis).
    void dropReadings();
    void frameRead();
    void applyFrame(FrameReader::Frame frame);

    // The run's history: the source's, else the workspace's "Result.txt".
    bool readHistory(int lastIteration, HistoryPlot::History& history) const;

    EvolveMesh* mesh;
    EngineRun* run;
    std::shared_ptr<IterationSource> source;
    QPointer<QTimeLine> movie;
    int shownIteration = -1;
    // The run's numbering while the engine runs, the iteration waiting to be read and the
    // reading under way (until it is shown or dropped); a reading is shown only when nothing
    // was shown since it started.
    std::shared_ptr<const FrameReader::Layout> runLayout;
    int waitingIteration = -1;
    QFutureWatcher<FrameReader::Frame> reading;
    quint64 shows = 0;
    quint64 readingStartedAt = 0;
    bool readingUnshown = false;
};
