/*
 * An undo step that puts one or more graphics items into a scene. Redo hangs each item back on the
 * parent it had when the command was built and adds it to the scene. Undo detaches and removes it,
 * and the destructor deletes the items the command still owns. Each Entry remembers the item, that
 * parent, whether each of them is a QObject held in a pointer that reads null once the object is
 * destroyed, and whether the item currently hangs on its parent. A mergeable command's entries can
 * be appended to another command's, so one step covers several creations.
 */
#include "createundocommand.h"

#include "drawing/evolvescene.h"
#include "drawing/itemtypes.h"
#include "mesh/evolvemesh.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QSet>

CreateUndoCommand::CreateUndoCommand(QGraphicsScene* scene, QGraphicsItem* item, bool mergeable,
                                     QUndoCommand* parent)
    : QUndoCommand(parent), scene(scene), mergeable(mergeable) {
    if (item) {
        Entry entry;
        entry.item = item;
        entry.parent = item->parentItem();
        // Only items that are QObjects can be watched for destruction elsewhere; a plain item is
        // judged alive through its parent.
        if (auto* object = dynamic_cast<QObject*>(item)) {
            entry.itemObject = object;
            entry.itemIsObject = true;
        }
        if (auto* object = dynamic_cast<QObject*>(entry.parent)) {
            entry.parentObject = object;
            entry.parentIsObject = true;
        }
        // The item starts as its parent's child, so it counts as attached exactly when it has a
        // parent.
        entry.attached = entry.parent != nullptr;
        entries.append(entry);
    }
    // With a null item there are no entries: the command has no text and redo and undo do nothing.
    if (entries.isEmpty())
        return;
    // The text follows the first item only, so entries merged in later never change it; other
    // types leave the text empty.
    switch (entries.first().item->type()) {
    case ItemType::Ellipse:
        setText(QStringLiteral("'Added an ellipse'"));
        break;
    case ItemType::Rectangle:
        setText(QStringLiteral("'Added a rectangle'"));
        break;
    case ItemType::Polygon:
        setText(QStringLiteral("'Added a Polygon'"));
        break;
    case ItemType::Load:
        setText(QStringLiteral("'Added a Force'"));
        break;
    case ItemType::Freedom:
        setText(QStringLiteral("'Added a Constraint'"));
        break;
    case ItemType::Mesh:
        setText(QStringLiteral("'Created Mesh'"));
        break;
    case ItemType::DistributedLoad:
        setText(QStringLiteral("'Created Distributed Force'"));
        break;
    default:
        break;
    }
}

CreateUndoCommand::~CreateUndoCommand() {
    QSet<QGraphicsItem*> deleted;
    for (const Entry& entry : std::as_const(entries)) {
        // The set guards against deleting an item twice when merging appended the same item in
        // more than one entry.
        if (deleted.contains(entry.item) || !alive(entry))
            continue;
        // While undone the items belong to this command. So does an item whose parent died
        // while it was detached: redo could not put it back anywhere.
        const bool orphan = entry.parent && !entry.attached && !entry.item->scene();
        if (!undone && !orphan)
            continue;
        deleted.insert(entry.item);
        // A QObject item leaves the scene at once and is deleted later by the event loop; a plain
        // item is deleted directly.
        if (entry.itemIsObject) {
            if (entry.item->scene())
                entry.item->scene()->removeItem(entry.item);
            entry.itemObject->deleteLater();
        } else {
            delete entry.item;
        }
    }
}

bool CreateUndoCommand::parentAlive(const Entry& entry) {
    // A parent that is no QObject, or no parent at all, cannot be watched and is taken as alive.
    return !entry.parentIsObject || entry.parentObject;
}

bool CreateUndoCommand::alive(const Entry& entry) {
    if (entry.itemIsObject)
        return !entry.itemObject.isNull();
    // A child dies with its parent while attached to it.
    return !entry.attached || parentAlive(entry);
}

QList<QGraphicsItem*> CreateUndoCommand::items() const {
    QList<QGraphicsItem*> list;
    for (const Entry& entry : entries)
        list.append(entry.item);
    return list;
}

// The parent is restored before the scene check, so an item that rejoins a parent already in a
// scene is not added a second time.
void CreateUndoCommand::redo() {
    for (Entry& entry : entries) {
        if (!alive(entry))
            continue;
        if (entry.parent) {
            // A node-attached copy whose mesh is gone has nothing to go back to.
            if (!parentAlive(entry))
                continue;
            entry.item->setParentItem(entry.parent);
            entry.attached = true;
        }
        // The scene pointer reads null once the scene is destroyed; then the item stays out of any
        // scene.
        if (!entry.item->scene() && scene)
            scene->addItem(entry.item);
        if (entry.itemIsObject && entry.item->type() == ItemType::Mesh) {
            // Undo blocked the mesh's signals; they are unblocked before it becomes the scene's
            // mesh again.
            entry.itemObject->blockSignals(false);
            // A redone mesh is the scene's mesh again (a redone re-mesh has taken the old one
            // away first).
            auto* evolveScene = qobject_cast<EvolveScene*>(scene.data());
            // Only a real mesh: another item may report the mesh's type number.
            auto* mesh = qobject_cast<EvolveMesh*>(entry.itemObject.data());
            if (evolveScene && mesh && mesh->scene() == evolveScene)
                evolveScene->setMesh(mesh);
        }
    }
    undone = false;
}

void CreateUndoCommand::undo() {
    for (Entry& entry : entries) {
        if (!alive(entry))
            continue;
        // Detaching first leaves the item a top-level item, which removeItem then takes out of its
        // scene on its own.
        entry.item->setParentItem(nullptr);
        entry.attached = false;
        if (entry.item->scene())
            entry.item->scene()->removeItem(entry.item);
        if (entry.itemIsObject && entry.item->type() == ItemType::Mesh)
            entry.itemObject->blockSignals(true);
    }
    undone = true;
}

bool CreateUndoCommand::mergeWith(const QUndoCommand* other) {
    if (other->id() != id())
        return false;
    // Equal ids are taken to mean the other command is a CreateUndoCommand.
    const auto* command = static_cast<const CreateUndoCommand*>(other);
    if (!command->mergeable)
        return false;
    // The other's entries go after ours, so redo and undo walk all items in the order they were
    // created.
    entries.append(command->entries);
    return true;
}
