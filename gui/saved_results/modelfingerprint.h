#pragma once

#include <QByteArray>
#include <QString>

// A short fingerprint of the model a project document describes, to tell whether results still
// belong to the design in the window. It leaves out what the workbench merely remembers for
// its tools (the region kind to draw, the values last given for loads and supports, the
// optimization parameters last accepted), which a user changes without editing the model, and
// the order the plates are stacked in, which showing an iteration changes. It is compared only
// within one session and never stored: project files carry ResultsXml::modelKey.
class ModelFingerprint {
public:
    // The document as the project file's writer writes it: one element on each line.
    static QByteArray of(const QString& document);
};
