#pragma once

#include <QString>

class QGraphicsScene;

// The canvas saved as a picture: the scene rectangle rendered into a PNG or BMP file.
class CanvasImage {
public:
    // The name the picture is saved under: a suffix other than png or bmp is replaced by
    // ".png"; a name without a dot stays as it is.
    static QString fileName(const QString& chosen);
    // Renders the scene rectangle into fileName(chosen) (PNG unless the name ends in .bmp).
    // Returns whether the file was written.
    static bool save(QGraphicsScene* scene, const QString& chosen);
};
