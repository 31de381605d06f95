/*
 * Collects the account of one batch run through setters and turns it into a JSON object in toJson,
 * which write saves to a file. The setters only store their values, so they can be called in any
 * order and again; each call replaces the earlier value, while setParameter and addOutput add keys
 * to their objects. Paths are made absolute as they are stored. toJson derives the status from the
 * outcome and the warnings, and the final figures from the last history row.
 */
#include "batch/runsummary.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {
// An empty path is returned unchanged, so toJson can still tell an unset workspace by its
// emptiness and write null for it.
QString absolute(const QString& path) {
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}
} // namespace

void RunSummary::setProject(const QString& path) {
    project = absolute(path);
}

void RunSummary::setOptimization(bool optimize) {
    optimization = optimize;
}

void RunSummary::setParameter(const QString& name, const QJsonValue& value) {
    parameters.insert(name, value);
}

void RunSummary::setOutcome(Outcome outcome, const QString& text) {
    result = outcome;
    message = text;
}

void RunSummary::setWarnings(const QStringList& texts) {
    warnings = texts;
}

void RunSummary::setHistory(const QList<Iteration>& rows) {
    history = rows;
}

void RunSummary::setIterations(int count) {
    iterations = count;
}

void RunSummary::setWallTime(double seconds) {
    wallTime = seconds;
}

void RunSummary::setWorkspace(const QString& path) {
    workspace = absolute(path);
}

void RunSummary::addOutput(const QString& kind, const QString& path) {
    // A kind written more than once is numbered from its second file on: "design 2".
    QString key = kind;
    // The loop tries n = 2, 3, … until a key is free: adding "design" three times gives the keys
    // "design", "design 2" and "design 3".
    for (int n = 2; outputs.contains(key); ++n)
        key = QStringLiteral("%1 %2").arg(kind).arg(n);
    outputs.insert(key, absolute(path));
}

QString RunSummary::outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Converged:
        return QStringLiteral("converged");
    case Outcome::IterationLimit:
        return QStringLiteral("iteration limit");
    case Outcome::Analysed:
        return QStringLiteral("analysed");
    case Outcome::Stopped:
        return QStringLiteral("stopped");
    case Outcome::Failed:
        // Failed leaves the switch for the shared return below, so a value outside the listed
        // cases also reads "failed".
        break;
    }
    return QStringLiteral("failed");
}

QJsonObject RunSummary::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("project"), project);
    json.insert(QStringLiteral("run"),
                optimization ? QStringLiteral("optimization") : QStringLiteral("analysis"));
    json.insert(QStringLiteral("parameters"), parameters);
    json.insert(QStringLiteral("outcome"), outcomeName(result));
    json.insert(QStringLiteral("message"), message);
    // A stopped run counts as failed, like a failed one, so the status agrees with exit status 1;
    // otherwise any warning turns a finished run into "finished with warnings".
    const bool failed = result == Outcome::Failed || result == Outcome::Stopped;
    json.insert(QStringLiteral("status"), failed ? QStringLiteral("failed")
                                          : warnings.isEmpty()
                                              ? QStringLiteral("finished cleanly")
                                              : QStringLiteral("finished with warnings"));
    json.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
    json.insert(QStringLiteral("iterations"), iterations);
    QJsonArray rows;
    for (const Iteration& row : history)
        rows.append(QJsonObject{{QStringLiteral("iteration"), row.iteration},
                                {QStringLiteral("volume_fraction"), row.volumeFraction},
                                {QStringLiteral("mean_compliance"), row.meanCompliance}});
    // The final values are those of the last iteration; a run without history has none.
    const QJsonValue none(QJsonValue::Null);
    // none is a JSON null, so a run without history still has both final keys, just without
    // numbers.
    json.insert(QStringLiteral("final_volume_fraction"),
                history.isEmpty() ? none : QJsonValue(history.last().volumeFraction));
    json.insert(QStringLiteral("final_mean_compliance"),
                history.isEmpty() ? none : QJsonValue(history.last().meanCompliance));
    // load_cases is written only when case rows were set; every other key is always present.
    if (!caseRows.isEmpty()) {
        QJsonArray cases;
        for (const CaseCompliance& row : caseRows)
            cases.append(QJsonObject{{QStringLiteral("case"), row.loadCase},
                                     {QStringLiteral("name"), row.name},
                                     {QStringLiteral("weight"), row.weight},
                                     {QStringLiteral("mean_compliance"), row.meanCompliance}});
        json.insert(QStringLiteral("load_cases"), cases);
    }
    json.insert(QStringLiteral("history"), rows);
    json.insert(QStringLiteral("wall_time_s"), wallTime);
    // An empty workspace is written as null rather than as an empty string.
    json.insert(QStringLiteral("workspace"), workspace.isEmpty() ? none : QJsonValue(workspace));
    json.insert(QStringLiteral("saved_results"), fromSaved);
    json.insert(QStringLiteral("outputs"), outputs);
    return json;
}

bool RunSummary::write(const QString& fileName, QString* error) const {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file in place.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(toJson()).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
