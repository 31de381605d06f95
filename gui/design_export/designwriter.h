#pragma once

#include <QByteArray>
#include <QString>

class DesignOutline;

// Writes an outline as a drawing (SVG), a CAD file (DXF) or a printable solid (STL), the format
// chosen by the file name's suffix.
class DesignWriter {
public:
    enum Format { Unknown, Svg, Dxf, Stl };

    // The drawing the outline lies in: its width and height in metres (the outline's coordinates
    // run from 0 to these) and the plate thickness in metres that the solid is extruded by.
    struct Frame {
        double width = 0.0;
        double height = 0.0;
        double thickness = 1.0;
    };

    static Format formatOf(const QString& fileName);
    // Writes the file whole or not at all; false with the reason in `error`.
    static bool write(const DesignOutline& outline, const Frame& frame, const QString& fileName,
                      QString* error);

    // An SVG drawing of the frame's size in millimetres: one path of every loop, filled even-odd.
    static QByteArray svg(const DesignOutline& outline, const Frame& frame);
    // A DXF (AutoCAD 2000) drawing in metres: one closed LWPOLYLINE per loop on layer "DESIGN".
    static QByteArray dxf(const DesignOutline& outline);
    // A binary STL in millimetres: the region between z = 0 and z = thickness, a closed surface
    // of caps (the outline's triangles) and walls (along every boundary step), normals outwards.
    static QByteArray stl(const DesignOutline& outline, const Frame& frame);
};
