#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QString>
#include <QStringList>

// The machine-readable account of one batch run, written as a JSON object:
//   project, run ("analysis" or "optimization"), parameters (as the engine got them),
//   outcome ("converged", "iteration limit", "analysed", "stopped" or "failed") with its
//   message, status ("finished cleanly", "finished with warnings" or "failed", as the exit
//   status 0, 2 or 1 says) with the warnings (one text each), iterations, final_volume_fraction,
//   final_mean_compliance, load_cases (with several: case, name, weight and mean_compliance of
//   each for the final design), history (one object per iteration), wall_time_s, workspace (when
//   the user named it), saved_results (true when the account is of results saved in the project,
//   not of a run) and outputs (kind -> absolute path: the picture, every export the run wrote
//   and, as "log", the whole text of a message too long to keep in the summary).
class RunSummary {
public:
    enum class Outcome { Failed, Converged, IterationLimit, Analysed, Stopped };

    // One row of the optimization history.
    struct Iteration {
        int iteration = 0;
        double volumeFraction = 0;
        double meanCompliance = 0;
    };

    void setProject(const QString& path);
    void setOptimization(bool optimize);
    void setParameter(const QString& name, const QJsonValue& value);
    void setOutcome(Outcome outcome, const QString& message);
    void setWarnings(const QStringList& texts);
    void setHistory(const QList<Iteration>& rows);
    // The mean compliance of each load case of the final design (a model with several).
    struct CaseCompliance {
        int loadCase = 1;
        QString name;
        double weight = 1;
        double meanCompliance = 0;
    };
    void setCaseCompliances(const QList<CaseCompliance>& rows) { caseRows = rows; }
    void setIterations(int count);
    void setWallTime(double seconds);
    void setWorkspace(const QString& path);
    // The outputs were written from results saved in the project, not from a run.
    void setFromSavedResults(bool saved) { fromSaved = saved; }
    // Registers a file the run wrote, under a kind such as "picture" or "design"; a kind given
    // again is numbered ("design 2").
    void addOutput(const QString& kind, const QString& path);

    Outcome outcome() const { return result; }
    QJsonObject toJson() const;
    // Writes the summary atomically; false with the reason in *error when it cannot.
    bool write(const QString& fileName, QString* error) const;

    static QString outcomeName(Outcome outcome);

private:
    QString project;
    bool optimization = false;
    QJsonObject parameters;
    Outcome result = Outcome::Failed;
    QString message;
    QStringList warnings;
    QList<Iteration> history;
    QList<CaseCompliance> caseRows;
    int iterations = 0;
    double wallTime = 0;
    QString workspace;
    QJsonObject outputs;
    bool fromSaved = false;
};
