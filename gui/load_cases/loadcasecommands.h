#pragma once

#include <QPointer>
#include <QUndoCommand>

#include "load_cases/loadcaseset.h"

class EvolveScene;

// Adding a load case: it joins the list and becomes the chosen case, so the loads drawn next
// go to it. Undo takes it out and chooses the case chosen before.
class AddLoadCaseCommand : public QUndoCommand {
public:
    AddLoadCaseCommand(LoadCaseSet* set, const LoadCase& loadCase);
    void redo() override;
    void undo() override;

private:
    QPointer<LoadCaseSet> set;
    LoadCase added;
    int previousKey;
};

// A new name or weight for a load case.
class EditLoadCaseCommand : public QUndoCommand {
public:
    EditLoadCaseCommand(LoadCaseSet* set, int key, const QString& name, double weight);
    void redo() override;
    void undo() override;

private:
    void apply(const QString& name, double weight);

    QPointer<LoadCaseSet> set;
    int key;
    QString oldName;
    QString newName;
    double oldWeight = 1.0;
    double newWeight = 1.0;
};

// Deleting a load case with its loads, drawn ones and the mesh's copies alike, as one step.
// Undo brings the case back at its place with its loads and chooses it as before.
class DeleteLoadCaseCommand : public QUndoCommand {
public:
    DeleteLoadCaseCommand(EvolveScene* scene, LoadCaseSet* set, int key);
    void redo() override;
    void undo() override;

private:
    QPointer<LoadCaseSet> set;
    LoadCase removed;
    int index;
    int previousKey;
};
