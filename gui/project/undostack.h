#pragma once

class QUndoStack;

// The single undo stack of the whole application: every editing step is pushed here. It is
// created without a parent on first use and lives until the process ends.
QUndoStack* applicationUndoStack();

// Marks the design as changed by a step that is not on the stack (a finished engine run, an
// edit made in a dialog or by dragging): no undo or redo leads back to the saved state, so the
// design counts as modified until it is saved again.
void markDesignChanged();
