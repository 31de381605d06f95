/*
 * Undoable edits of a scene's load cases, pushed on the application undo stack by the load cases
 * panel. Each command holds its set through a QPointer and skips its work on the set once the set
 * is gone. Each marks the mesh's model changed before it edits, so shown results count as
 * outdated. Deleting builds child commands in its constructor that take the case's loads out of
 * the scene and the mesh, and QUndoCommand::redo and undo run those children between the command's
 * own steps on the set.
 */
#include "load_cases/loadcasecommands.h"

#include <QGraphicsItem>

#include "drawing/evolvescene.h"
#include "mesh/evolvemesh.h"
#include "project/deleteallcommand.h"
#include "project/deleteselectioncommand.h"

// previousKey is read here, before redo chooses the new case, so that undo can go back to it.
AddLoadCaseCommand::AddLoadCaseCommand(LoadCaseSet* set, const LoadCase& loadCase)
    : QUndoCommand(QStringLiteral("'Added load case %1'").arg(loadCase.name)), set(set),
      added(loadCase), previousKey(set->currentKey()) {}

void AddLoadCaseCommand::redo() {
    if (!set)
        return;
    set->markModelChanged();
    // Appends at the end: the index is the current count, and insert clamps it in any case.
    set->insert(int(set->cases().size()), added);
    set->setCurrentKey(added.key);
}

void AddLoadCaseCommand::undo() {
    if (!set)
        return;
    set->markModelChanged();
    // The old choice is restored first, so remove finds the added case not chosen and does not
    // move the choice to a neighbour itself.
    set->setCurrentKey(previousKey);
    set->remove(added.key);
}

EditLoadCaseCommand::EditLoadCaseCommand(LoadCaseSet* set, int key, const QString& name,
                                         double weight)
    : set(set), key(key), newName(name), newWeight(weight) {
    // When the key is no case, oldName stays empty and oldWeight keeps its default of 1.
    const int index = set->indexOf(key);
    if (index >= 0) {
        oldName = set->cases().at(index).name;
        oldWeight = set->cases().at(index).weight;
    }
    // An edit that keeps the name is labelled a weight change; renaming to "Wind" gives "'Renamed
    // load case Wind'".
    setText(name != oldName ? QStringLiteral("'Renamed load case %1'").arg(name)
                            : QStringLiteral("'Weighted load case %1'").arg(name));
}

void EditLoadCaseCommand::apply(const QString& name, double weight) {
    if (!set)
        return;
    set->markModelChanged();
    set->setName(key, name);
    set->setWeight(key, weight);
}

void EditLoadCaseCommand::redo() {
    apply(newName, newWeight);
}

void EditLoadCaseCommand::undo() {
    apply(oldName, oldWeight);
}

// index is read before anything is removed, so undo reinserts at the same place; for an unknown
// key it is -1 and removed becomes a default LoadCase.
DeleteLoadCaseCommand::DeleteLoadCaseCommand(EvolveScene* scene, LoadCaseSet* set, int key)
    : set(set), index(set->indexOf(key)), previousKey(set->currentKey()) {
    removed = set->cases().value(index);
    setText(QStringLiteral("'Deleted load case %1'").arg(removed.name));
    // The drawn loads leave the scene, the mesh's copies leave the mesh and their nodes.
    QList<QGraphicsItem*> drawn;
    QList<QGraphicsItem*> copies;
    EvolveMesh* mesh = scene->meshItem();
    // Loads with no parent are the drawn ones and loads parented to the mesh item are its copies;
    // loads under any other parent are left alone.
    for (QGraphicsItem* load : set->loadsOf(key)) {
        if (!load->parentItem())
            drawn.append(load);
        else if (mesh && load->parentItem() == mesh)
            copies.append(load);
    }
    // The child commands are owned by this command and are run by QUndoCommand::redo and undo.
    if (!drawn.isEmpty())
        new DeleteAllCommand(scene, drawn, this);
    if (!copies.isEmpty())
        new DeleteSelectionCommand(mesh, copies, {}, this);
}

void DeleteLoadCaseCommand::redo() {
    if (set)
        set->markModelChanged();
    // The children run first, while the case is still in the list.
    QUndoCommand::redo();
    if (set)
        set->remove(removed.key);
}

void DeleteLoadCaseCommand::undo() {
    if (set) {
        set->markModelChanged();
        // The case comes back and is chosen again before the children's undo restores its loads.
        set->insert(index, removed);
        set->setCurrentKey(previousKey);
    }
    QUndoCommand::undo();
    // The loads come back after the case: they are drawn as their case is chosen or not.
    if (set)
        set->restyle();
}
