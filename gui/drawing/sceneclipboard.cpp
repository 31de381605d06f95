/*
 * Sends each Edit action to the selected shapes or, when none are selected, to the mesh, and keeps
 * the two clipboards exclusive by clearing the other one whenever one takes content. Shape
 * removals go on the application undo stack as DeleteAllCommand steps. Delete and paste wrap the
 * shape steps and the mesh's changes in one macro, so a single undo reverts both.
 */
#include "sceneclipboard.h"

#include "baseitem.h"
#include "evolvescene.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshclipboard.h"
#include "project/createundocommand.h"
#include "project/deleteallcommand.h"
#include "project/undostack.h"
#include "shapeclipboard.h"

#include <QUndoStack>

void SceneClipboard::cut(EvolveScene& scene) {
    if (scene.shapeSelection.isEmpty()) {
        if (scene.hasMesh() && scene.mesh->cutSelection())
            ShapeClipboard::instance().clear();
        return;
    }
    // The command gets its own copy of the list, so it keeps the cut shapes whatever later happens
    // to shapeSelection.
    const QList<QGraphicsItem*> shapes = scene.shapeSelection;
    ShapeClipboard::instance().copy(shapes, true);
    MeshClipboard::instance().clear();
    scene.unhighlightAll();
    auto* step = new DeleteAllCommand(&scene, shapes);
    step->setText(QStringLiteral("'Cut Shapes'"));
    applicationUndoStack()->push(step);
}

bool SceneClipboard::deleteSelection(EvolveScene& scene) {
    const QList<QGraphicsItem*> shapes = scene.shapeSelection;
    if (shapes.isEmpty()) {
        if (!scene.hasMesh())
            return false;
        // The mesh reports nothing back here, so whether anything was removed is read from a
        // change in the undo stack's step count.
        QUndoStack* stack = applicationUndoStack();
        const int steps = stack->count();
        scene.mesh->deleteSelection();
        return stack->count() != steps;
    }
    scene.unhighlightAll();
    QUndoStack* stack = applicationUndoStack();
    stack->beginMacro(QStringLiteral("'Deleted Shapes'"));
    stack->push(new DeleteAllCommand(&scene, shapes));
    if (scene.hasMesh())
        scene.mesh->deleteSelection();
    stack->endMacro();
    return true;
}

void SceneClipboard::copy(EvolveScene& scene) {
    if (ShapeClipboard::instance().copy(scene.shapeSelection))
        MeshClipboard::instance().clear();
    else if (scene.hasMesh() && scene.mesh->copySelection())
        ShapeClipboard::instance().clear();
}

void SceneClipboard::paste(EvolveScene& scene) {
    ShapeClipboard& clipboard = ShapeClipboard::instance();
    if (clipboard.isEmpty()) {
        if (scene.hasMesh())
            scene.mesh->paste();
        return;
    }
    // With a mesh, the clipboard offsets the pasted group in whole node distances; with none, 0
    // lets it move by the group's plain width or height.
    const QList<QGraphicsItem*> shapes =
        clipboard.paste(scene.sceneRect(), scene.hasMesh() ? scene.mesh->pixelNodeDistance() : 0.0);
    QUndoStack* stack = applicationUndoStack();
    stack->beginMacro(QStringLiteral("'Pasted'"));
    scene.unhighlightAll();
    for (QGraphicsItem* item : shapes) {
        scene.addItem(item);
        // Each item is added, given its create step and absorbed into the mesh inside the one
        // macro, so a single undo takes back the shapes and what the mesh made of them.
        stack->push(new CreateUndoCommand(&scene, item, false));
        scene.absorbIntoMesh(item);
        // Every pasted shape takes its own value from nextZValue.
        item->setZValue(EvolveScene::nextZValue());
        // Under a mesh the pasted shapes are hidden; what shows is the plates they switched.
        if (!scene.hasMesh()) {
            BaseItem* shape = shapeBase(item);
            shape->setSelectionList(&scene.shapeSelection);
            shape->highlight(true);
        }
    }
    stack->endMacro();
}
