#include "undostack.h"

#include <QUndoStack>

#include "project/designchanges.h"

QUndoStack* applicationUndoStack() {
    // Deliberately never deleted: commands may own items that must outlive every window.
    static QUndoStack* stack = new QUndoStack;
    return stack;
}

void markDesignChanged() {
    applicationUndoStack()->resetClean();
    emit DesignChanges::instance()->changed();
}
