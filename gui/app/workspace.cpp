#include "workspace.h"

#include "engine_link/enginerun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// How many workspaces one user's programs may hold at once before a start is refused.
constexpr int MostWorkspaces = 64;

// Why dir cannot be created: the first part of its path that exists is a file or is not
// writable.
QString whyNotCreated(const QString& dir) {
    QFileInfo ancestor(QFileInfo(dir).absoluteFilePath());
    while (!ancestor.exists() && !ancestor.isRoot())
        ancestor = QFileInfo(ancestor.absolutePath());
    if (!ancestor.isDir())
        return QObject::tr("%1 is a file, not a directory").arg(ancestor.absoluteFilePath());
    return QObject::tr("%1 is not writable").arg(ancestor.absoluteFilePath());
}
} // namespace

Workspace::Workspace() = default;
Workspace::~Workspace() = default;

QString Workspace::directory() {
    return EngineRun::workspaceDir();
}

QString Workspace::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Workspace";
}

bool Workspace::use(const QString& dir, QString* error) {
    const QString path = QFileInfo(dir).absoluteFilePath();
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        *error = QObject::tr("The workspace %1 is a file, not a directory.").arg(path);
        return false;
    }
    if (!QDir().mkpath(path)) {
        *error =
            QObject::tr("The workspace %1 cannot be created: %2.").arg(path, whyNotCreated(path));
        return false;
    }
    // Writing is tried rather than judged from the permission bits, which do not stop root
    // and do not show a read-only file system.
    QTemporaryFile probe(path + QStringLiteral("/.strukta-write-test-XXXXXX"));
    if (!probe.open()) {
        *error =
            QObject::tr("The workspace %1 is not writable: %2.").arg(path, probe.errorString());
        return false;
    }
    EngineRun::setWorkspaceDir(path);
    return true;
}

QString Workspace::engineName() {
    return QFileInfo(EngineRun::engineProgram()).fileName();
}

bool Workspace::claim(QString* error) {
    const QString base = defaultDirectory();
    if (!QDir().mkpath(QFileInfo(base).path())) {
        *error =
            QObject::tr("The data directory %1 cannot be created.").arg(QFileInfo(base).path());
        return false;
    }
    for (int n = 1; n <= MostWorkspaces; ++n) {
        const QString dir = n == 1 ? base : base + "-" + QString::number(n);
        auto candidate = std::make_unique<QLockFile>(dir + ".lock");
        // A live owner keeps its lock however long it runs; a lock left by a program that
        // ended without removing it is taken over.
        candidate->setStaleLockTime(0);
        if (candidate->tryLock(0)) {
            lock = std::move(candidate);
            substitute = n > 1;
            EngineRun::setWorkspaceDir(dir);
            return true;
        }
        if (candidate->error() != QLockFile::LockFailedError) {
            *error = QObject::tr("The workspace %1 cannot be locked (%2.lock cannot be written).")
                         .arg(dir, dir);
            return false;
        }
    }
    *error = QObject::tr("Every workspace beside %1 is in use by another Strukta (%2 at most).")
                 .arg(base)
                 .arg(MostWorkspaces);
    return false;
}

QString Workspace::engineSource(const QString& programDir) {
    const QString beside = programDir + "/" + engineName();
    if (QFileInfo(beside).isFile())
        return beside;
#ifdef STRUKTA_INSTALL_BINDIR
    const QString installed = QStringLiteral(STRUKTA_INSTALL_BINDIR "/") + engineName();
    if (QFileInfo(installed).isFile())
        return installed;
#endif
    return {};
}

bool Workspace::prepare(const QString& programDir, QString* error) {
    const QString dir = directory();
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir())
        QFile::remove(dir);
    if (!QDir().mkpath(dir)) {
        *error = QObject::tr("The workspace directory %1 cannot be created.").arg(dir);
        return false;
    }

    const QString source = engineSource(programDir);
    const QString target = dir + "/" + engineName();
    if (source.isEmpty()) {
        *error = QObject::tr("The engine %1 is missing.").arg(programDir + "/" + engineName());
        return false;
    }
    // Copy under a name of this process first and rename it over the old engine in one step:
    // a failed copy never leaves half an engine, and no other program starting at the same
    // moment writes or runs the same partial file.
    const QString partial =
        target + ".partial-" + QString::number(QCoreApplication::applicationPid());
    QFile::remove(partial);
    if (!QFile::copy(source, partial)) {
        QFile::remove(partial);
        *error = QObject::tr("The engine %1 cannot be copied to %2.").arg(source, dir);
        return false;
    }
    QFile::setPermissions(partial, QFile::permissions(partial) | QFile::ExeOwner |
                                       QFile::ReadOwner | QFile::ExeGroup | QFile::ExeOther);
    if (std::rename(QFile::encodeName(partial).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(partial);
        *error = QObject::tr("The engine cannot be installed as %1: %2.").arg(target, reason);
        return false;
    }
    return true;
}
