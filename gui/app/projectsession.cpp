/*
 * Tracks which project file the design belongs to and shows it in the main window's title and
 * modified mark. The constructor connects the application undo stack's index and clean signals to
 * updateModifiedMark, so every push, undo, redo or save re-evaluates isModified. save asks for a
 * name, normalises it with projectFileName and writes through ProjectFile::save. It then marks the
 * stack clean before setCurrentFile records the absolute path and adds it to the recent list.
 * maybeSave wraps save in a Save, Discard or Cancel prompt.
 */
#include "app/projectsession.h"

#include "app/recentprojects.h"
#include "drawing/evolvescene.h"
#include "project/projectfile.h"
#include "project/undostack.h"
#include "project/zoomcommand.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QUndoStack>

#include <algorithm>

namespace {

QString programName() {
    return QCoreApplication::translate("StruktaClass", "Strukta");
}

} // namespace

ProjectSession::ProjectSession(QMainWindow* window, EvolveScene* scene, QMenu* recentMenu)
    : QObject(window), window(window), scene(scene), recent(new RecentProjects(recentMenu, this)) {
    QUndoStack* stack = applicationUndoStack();
    connect(stack, &QUndoStack::indexChanged, this, &ProjectSession::updateModifiedMark);
    connect(stack, &QUndoStack::cleanChanged, this, &ProjectSession::updateModifiedMark);
    // An empty path gives the untitled title and clears the mark before any file is opened.
    setCurrentFile(QString());
}

void ProjectSession::setCurrentFile(const QString& file) {
    path = file;
    if (path.isEmpty()) {
        // QMainWindow replaces "[*]" with its modified marker while setWindowModified(true) holds
        // and hides it otherwise; without it in the title the mark would never show.
        window->setWindowTitle(programName() + QStringLiteral("[*]"));
    } else {
        window->setWindowTitle(QFileInfo(path).fileName() + QStringLiteral("[*] - ") +
                               programName());
        // Only a named file reaches the recent list; a new design adds nothing to it.
        recent->add(path);
    }
    updateModifiedMark();
}

void ProjectSession::setImportedDesign(const QString& modelName) {
    // Clearing the path makes the next save dialog start without a file, and keeps the imported
    // design out of the recent list.
    path.clear();
    window->setWindowTitle(tr("%1 (imported)").arg(modelName) + QStringLiteral("[*] - ") +
                           programName());
    updateModifiedMark();
}

bool ProjectSession::isModified() const {
    const QUndoStack* stack = applicationUndoStack();
    if (stack->isClean())
        return false;
    const int clean = stack->cleanIndex();
    // A negative clean index means the stack has no reachable clean state, so whatever it holds
    // counts as changed.
    if (clean < 0)
        return true;
    // When only zoom steps lie between the saved state and the current one, the design is
    // still as saved.
    const int from = std::min(clean, stack->index());
    const int to = std::max(clean, stack->index());
    // The commands at from to to-1 are the ones undone or redone between the two states. With
    // clean 3 and index 5, commands 3 and 4 are checked; if both are zoom steps, the design is
    // unchanged.
    for (int i = from; i < to; ++i) {
        if (!dynamic_cast<const ZoomCommand*>(stack->command(i)))
            return true;
    }
    return false;
}

void ProjectSession::updateModifiedMark() {
    window->setWindowModified(isModified());
}

QString ProjectSession::projectFileName(const QString& chosen) {
    // The open dialog lists "*.xml" only: a file saved under any other name would be lost
    // from sight.
    if (chosen.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".xml");
}

bool ProjectSession::save() {
    // The dialog starts at the current file, so saving again is one Enter; it asks about
    // replacing only another existing file (below), after ".xml" has been added.
    QString name =
        QFileDialog::getSaveFileName(window, tr("Choose export file"), path, tr("XML file (*.xml)"),
                                     nullptr, QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return false;
    name = projectFileName(name);
    const QFileInfo chosen(name);
    // Comparing against the current path skips the question when the same file is saved again, the
    // case the dialog's starting name is meant for.
    if (chosen.exists() && chosen != QFileInfo(path) &&
        QMessageBox::question(
            window, tr("Save"),
            tr("%1 already exists.\nDo you want to replace it?").arg(chosen.fileName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    QString error;
    if (!ProjectFile::save(scene, name, &error)) {
        QMessageBox::warning(window, tr("Save"),
                             tr("The project could not be saved:\n%1").arg(error));
        return false;
    }
    // The stack is marked clean before setCurrentFile, so the updateModifiedMark at its end sees
    // the saved state.
    applicationUndoStack()->setClean();
    // Storing the absolute path keeps currentFile and the recent list free of relative names.
    setCurrentFile(chosen.absoluteFilePath());
    return true;
}

bool ProjectSession::maybeSave() {
    if (!isModified())
        return true;
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        window, programName(),
        tr("The design has been modified.\nDo you want to save your changes?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return save();
    // Cancel, or any answer but Save and Discard, tells the caller to stop.
    return answer == QMessageBox::Discard;
}
