#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The per-user directory in which the engine runs, its owner's lock and the engine copy
// installed there.
//
// One workspace has one owner: a workbench locks the user's workspace for as long as it runs.
// A second workbench of the same user finds it locked and takes a workspace of its own beside
// it ("Workspace-2", "Workspace-3", ...), so two runs never meet in one directory.
class Workspace {
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The workspace the engine runs of this program use: the one claimed, or the user's
    // workspace AppDataLocation + "/Workspace" (application "Strukta", organisation "Northfold")
    // before any claim.
    static QString directory();
    // The user's workspace, the one a single workbench uses.
    static QString defaultDirectory();
    // Name of the engine program, both beside the workbench and in the workspace.
    static QString engineName();
    // The engine to install: the one beside the workbench in programDir, else the one in the
    // workbench's installation prefix. Empty when there is neither.
    static QString engineSource(const QString& programDir);

    // Locks the user's workspace, or when another running program holds it the first free
    // workspace beside it, and makes it the directory of every engine run. The lock lasts as
    // long as this object. Returns false with the reason when no workspace can be locked.
    bool claim(QString* error);
    // True when the user's workspace was in use and this program took one of its own.
    bool isSubstitute() const { return substitute; }

    // Makes dir the workspace of this process instead of claiming one (the batch mode's private
    // workspace, or one named on the command line): it is created when missing; a directory that
    // cannot be created or written is refused with the reason in *error. Nothing in dir is
    // removed.
    static bool use(const QString& dir, QString* error);

    // Makes sure the workspace directory exists (a plain file in the place of the user's
    // workspace is removed) and installs a fresh, executable copy of the engine from programDir
    // (or the installation prefix) into it. Returns false with a reason in *error when the
    // engine could not be installed.
    static bool prepare(const QString& programDir, QString* error);

private:
    std::unique_ptr<QLockFile> lock;
    bool substitute = false;
};
