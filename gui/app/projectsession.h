#pragma once

#include <QObject>
#include <QString>

class EvolveScene;
class QMainWindow;
class QMenu;
class RecentProjects;

// The project file behind the design and whether the design has changed since it was saved or
// opened. The design is modified when the application's undo stack has left its clean state
// (zoom steps alone do not count: they change the view, not the design) or when a change that
// is no undo step marked it. The window title shows the file's name and the modified mark.
// Files opened or saved go to the recent projects of the given menu.
class ProjectSession : public QObject {
    Q_OBJECT
public:
    ProjectSession(QMainWindow* window, EvolveScene* scene, QMenu* recentMenu);

    // The project's file (absolute path), empty for a new design.
    QString currentFile() const { return path; }
    // The design is now the one in this file (empty: a new design); it counts as saved.
    void setCurrentFile(const QString& file);
    bool isModified() const;
    // The design was imported from the model file of this name: it has no project file yet (Save
    // asks for one) and the title names the model it came from.
    void setImportedDesign(const QString& modelName);

    // File > Save: asks for the name, starting at the current file; ".xml" is added; another
    // existing file is replaced only when confirmed. Returns false when cancelled or failed.
    bool save();
    // With a modified design: Save, Discard or Cancel. Returns whether to go on.
    bool maybeSave();
    // The name a project is saved under: ".xml" is added unless the name already ends in it.
    static QString projectFileName(const QString& chosen);

    RecentProjects* recentProjects() const { return recent; }

private:
    void updateModifiedMark();

    QMainWindow* window;
    EvolveScene* scene;
    RecentProjects* recent;
    QString path;
};
