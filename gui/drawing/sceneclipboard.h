#pragma once

class EvolveScene;

// Edit > Cut, Copy, Paste and Delete on the drawing surface. Selected shapes are cut and copied
// as a drawing program does (rules in ShapeClipboard); without them the mesh's selection is
// (rules in MeshClipboard). The clipboard holds what was copied last: a copy of shapes empties
// the mesh clipboard and the other way round. Pasted shapes are one undo step with what the
// mesh makes of them; without a mesh they become the selection.
class SceneClipboard {
public:
    static void cut(EvolveScene& scene);
    static void copy(EvolveScene& scene);
    static void paste(EvolveScene& scene);
    // Removes the selected shapes, and the mesh's selected loads, constraints and plates, as one
    // undo step. Returns whether anything was removed.
    static bool deleteSelection(EvolveScene& scene);
};
