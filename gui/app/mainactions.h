#pragma once

#include <QString>

class QKeySequence;
class QMainWindow;
class QMenu;
class QToolBar;

// The workbench window's action table. It creates every action of the window as a direct child
// with its object name (actionZoom_In, actionDraw_Mesh, ...), text, tool tip, icon, shortcut and
// check state, the exclusive group of the region-kind tools, Undo and Redo of the application's
// undo stack, and the menu bar and toolbars that carry them. The window connects the actions.
class MainActions {
public:
    explicit MainActions(QMainWindow* window);

    // "Open Recent" under "File", filled by the project session.
    QMenu* recentMenu() const { return menuRecent; }
    // The tool tip of an action: its text without the mnemonic, and its shortcut in brackets.
    static QString toolTipFor(QString text, const QKeySequence& shortcut);
    // The drawing tools, shown or hidden by "Draw".
    QToolBar* drawingToolbar() const { return drawToolbar; }

private:
    void createActions();
    void createMenus();
    void createToolbars();
    void addUndoRedo();

    QMainWindow* window;
    QMenu* menuEdit = nullptr;
    QMenu* menuRecent = nullptr;
    QToolBar* mainToolBar = nullptr;
    QToolBar* drawToolbar = nullptr;
};
