#pragma once

#include <QString>
#include <QStringList>

class QGraphicsScene;
class QXmlStreamWriter;

// The load cases in the project file: an optional element of the scene,
//   <loadcases><loadcase id="KEY" name="..." weight="..."/>...</loadcases>
// and a "case" attribute on every force and distributed force of a case other than key 1.
// A design with the default case alone writes neither, so its file is what it always was; a
// file without them is the default case alone. The first case is chosen after reading: which
// case is chosen is no part of the design (saved results would count it as a change).
class LoadCasesXml {
public:
    // Writes the element when the scene's cases are not the default case alone.
    static void write(QXmlStreamWriter& xml, const QGraphicsScene* scene);
    // Sets the scene's cases from the document's element (the default case without one).
    // What cannot be used is appended to problems as "line N: reason".
    static void read(QGraphicsScene* scene, const QString& text, QStringList& problems);
};
