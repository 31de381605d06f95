#pragma once

#include <QUndoCommand>

class LoadItem;

/// Giving a load new forces in its dialog ("'Edited Load'"); undo gives it back the forces it
/// had.
class EditLoadCommand : public QUndoCommand {
public:
    /// The forces as typed in the dialog: y positive upwards.
    EditLoadCommand(LoadItem* load, double typedX, double typedY, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;

private:
    // The load's forces changed: a load on the mesh changes the model.
    void changed();

    LoadItem* load;
    double typedX, typedY;
    double oldX, oldY; // as the load holds them
};
