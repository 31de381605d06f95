#pragma once

#include <QDockWidget>

class EvolveScene;
class LoadCaseSet;
class QMainWindow;
class QPushButton;
class QTableWidget;

// The "Load cases" dock: the scene's cases with their names and weights. A name or weight is
// changed in place, "Add" makes a case, "Delete" removes the chosen one with its loads; each
// is one undo step. The chosen row is the chosen case: new loads join it, its loads are drawn
// in full and its results are shown.
class LoadCasesPanel : public QDockWidget {
    Q_OBJECT
public:
    LoadCasesPanel(EvolveScene* scene, QWidget* parent = nullptr);

    // Docks a panel for the scene at the right of the window, with its switch in the View menu;
    // it is shown when asked for or when the design has several cases.
    static LoadCasesPanel* install(QMainWindow* window, EvolveScene* scene);

    QTableWidget* table() const { return list; }

public slots:
    void addCase();
    void deleteCase();

private:
    void refresh();
    void cellEdited(int row, int column);

    EvolveScene* scene;
    LoadCaseSet* cases;
    QTableWidget* list;
    QPushButton* addButton;
    QPushButton* deleteButton;
    bool refreshing = false;
};
