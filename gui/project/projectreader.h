#pragma once

#include <QString>
#include <QStringList>

class EvolveScene;

// Replaces the scene's contents by the document's (the caller checked it with
// ProjectFile::check). Returns what could not be used, one "line N: reason" per entry.
QStringList readProject(EvolveScene* scene, const QString& text);
