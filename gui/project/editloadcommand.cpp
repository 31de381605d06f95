/*
 * An undo step for forces typed into a load's dialog: redo applies them through setTypedForces,
 * undo restores the forces read at construction through setForces, and both mark a mesh parent's
 * model as changed.
 */
#include "project/editloadcommand.h"

#include "loads/loaditem.h"
#include "mesh/evolvemesh.h"

EditLoadCommand::EditLoadCommand(LoadItem* load, double typedX, double typedY, QUndoCommand* parent)
    : QUndoCommand(QStringLiteral("'Edited Load'"), parent), load(load), typedX(typedX),
      typedY(typedY), oldX(load->xForce()), oldY(load->yForce()) {}

void EditLoadCommand::redo() {
    load->setTypedForces(typedX, typedY);
    changed();
}

void EditLoadCommand::undo() {
    load->setForces(oldX, oldY);
    changed();
}

void EditLoadCommand::changed() {
    if (auto* mesh = qgraphicsitem_cast<EvolveMesh*>(load->parentItem()))
        mesh->setModelChanged(true);
}
