#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

class QProcess;

// Calls of the real strukta program, as the batch tests make them: each gets its own data
// directory (and so its own user workspace) and temporary directory (where the private
// workspaces of batch runs go) under a home directory of the test.
class BatchCall {
public:
    struct Result {
        int exitCode = -1; // -1: it did not end normally
        QString out;
        QString err;
    };

    // Starts strukta, or the copy at program, with those arguments.
    static void start(QProcess& process, const QString& home, const QStringList& arguments,
                      const QString& program = QString());
    // Waits for a started call to end.
    static Result finished(QProcess& process);
    // Runs strukta (or the copy at program) to its end.
    static Result run(const QString& home, const QStringList& arguments,
                      const QString& program = QString());

    // The JSON object of a summary file; empty when there is none.
    static QJsonObject readSummary(const QString& path);
    // An example project shipped with the program.
    static QString example(const char* name);
    // A copy of strukta in home/bin beside an engine that is the given shell script; returns the
    // copy's path, empty when it could not be made.
    static QString besideScriptedEngine(const QString& home, const QString& script);
};
