/*
 * Runs the strukta program, or a copy of it, as a child process whose data and temporary
 * directories lie under a test's home directory, and collects its exit code and both outputs.
 * start and finished are separate calls so that a caller can read output or send signals while the
 * program runs; run simply calls one after the other.
 */
#include "support/batchcall.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

void BatchCall::start(QProcess& process, const QString& home, const QStringList& arguments,
                      const QString& program) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    // The directory is made before TMPDIR names it, so the child finds it in place.
    QDir(home).mkpath(QStringLiteral("tmp"));
    environment.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    process.setProcessEnvironment(environment);
    process.start(program.isEmpty() ? QStringLiteral(STRUKTA_EXE) : program, arguments);
}

BatchCall::Result BatchCall::finished(QProcess& process) {
    // Waits with no time limit; a call that could not start or ended by a crash gives the default
    // Result, exit code -1 with empty outputs.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

BatchCall::Result BatchCall::run(const QString& home, const QStringList& arguments,
                                 const QString& program) {
    QProcess process;
    start(process, home, arguments, program);
    return finished(process);
}

QJsonObject BatchCall::readSummary(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file whose text is not a JSON object also gives an empty object.
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString BatchCall::example(const char* name) {
    return QStringLiteral(STRUKTA_EXAMPLES_DIR "/") + QLatin1String(name);
}

QString BatchCall::besideScriptedEngine(const QString& home, const QString& script) {
    const QString bin = home + QStringLiteral("/bin");
    const QString program = bin + QStringLiteral("/strukta");
    // QFile::copy does not overwrite, so a second call with the same home fails here and returns
    // an empty path.
    if (!QDir().mkpath(bin) || !QFile::copy(QStringLiteral(STRUKTA_EXE), program))
        return {};
    QFile engine(bin + QStringLiteral("/topax"));
    if (!engine.open(QIODevice::WriteOnly))
        return {};
    // The shebang line makes the kernel run the script with /bin/sh; only the owner may execute
    // it.
    engine.write("#!/bin/sh\n" + script.toUtf8() + "\n");
    engine.close();
    if (!engine.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    return program;
}
