#pragma once

#include "drawing/evolvescene.h"

#include <QMainWindow>

#include <memory>

class CanvasPrinter;
class EvolveCanvas;
class EvolveMesh;
class EvolveStatusBar;
class MainActions;
class ProjectSession;
class QAction;
class QHBoxLayout;

// The main window of the workbench. It owns the canvas, the scene and the status bar, carries
// every action of the program in its menus and toolbars, keeps the drawing tools mutually
// exclusive, and routes the actions to the scene (and through it to the mesh).
//
// The window title names the project file and carries the modified mark: the design is modified
// after any editing step, run or dialog change since it was last saved or opened (the undo
// stack's clean state; zoom steps alone do not count). New, Open, Exit and closing the window
// offer to save modified work first.
//
// Every action is a child of the window with the object name listed in its action table
// (MainActions: actionZoom_In, actionDraw_Mesh, ...); action() finds one by that name.
class Strukta : public QMainWindow {
    Q_OBJECT
public:
    explicit Strukta(QWidget* parent = nullptr);
    ~Strukta() override;

    QAction* action(const QString& objectName) const;
    EvolveScene* scene() const { return evolveScene; }
    EvolveCanvas* canvas() const { return evolveCanvas; }
    EvolveStatusBar* evolveStatusBar() const { return statusBarWidget; }
    double zoomFactor() const;
    double mmInPixel() const { return metresPerPixel; }
    // Opens a project file (File > Open, Open Recent, or named on the command line), after
    // offering to save modified work; one that cannot be read is reported and the design stays.
    // The region-kind tool follows the loaded scene; zoom and drawing tool start afresh.
    void openProject(const QString& path);
    // The open project's file (absolute path), empty for a new design.
    QString currentFile() const;
    bool isDesignModified() const;

signals:
    void drawShape(EvolveScene::DrawShape shape);

private slots:
    void setDrawShape(QAction* shapeAction);
    void testDrawAction();
    void resetToolButton();
    void openRecent(const QString& path);
    void quitProgram();

public slots:
    void setAntiAliased(bool toggle);
    void drawToggled(bool toggle);
    void ZoomIn();
    void ZoomOut();
    void ZoomFactor();
    void clearCanvas();
    void newproject();
    void drawEvolvable(bool toggle);
    void drawNonEvolvable(bool toggle);
    void drawSubtraction(bool toggle);
    void getWidthInMM();
    void drawMesh();
    void clearMesh();
    void setMeshAction(bool on);
    void applyLoad(bool on);
    void applyFreedom(bool on);
    void applyFreedomRectSelect(bool on);
    void cut();
    void copy();
    void paste();
    void applyDistributedLoad(bool on);
    void doFEA();
    void doESO();
    void movieStopped();
    void setProperties();
    void setPlateThickness();
    void showStresses(bool checked);
    void showDisplacements(bool checked);
    void stressLoaded(bool enabled);
    void displacementLoaded(bool enabled);
    void mmInPixelChanged(qreal mm);
    void save();
    void open();
    void exportModel();
    void importModel();
    void exportDesign();
    void about();
    void getstarted();
    void deleteSelection();
    void fitToWindow();
    // File > Print and Print Setup: the drawing area on paper.
    void print();
    void printSetup();
    // Escape: back to Select region from any other tool.
    void leaveTool();

protected:
    // A run in progress is stopped and unsaved work left only when the user agrees; the engine
    // and every box and window of the program end with the window.
    void closeEvent(QCloseEvent* event) override;

private:
    // The scene's mesh when a run may start on it; otherwise null after saying why.
    EvolveMesh* meshReadyToRun(const QString& title);
    void setupUi();
    void makeConnections();
    // Keeps at most one drawing tool checked after `changed` was switched, and brings the scene's
    // mode, mesh edit mode and cursor in line; with nothing checked Select region takes over.
    void applyToolExclusivity(QAction* changed);
    // Back to the resting tool: Select region checked and the scene in Select mode.
    void selectRegionTool();
    // The load and constraint tools, which ask their values when chosen.
    bool asksValues(const QAction* tool) const;
    void pushZoom(double newZoom);
    // Zoom 1 at the top-left corner and the resting tool, as at start.
    void resetView();

    std::unique_ptr<MainActions> actionTable;
    QWidget* central = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;

    EvolveCanvas* evolveCanvas = nullptr;
    EvolveScene* evolveScene = nullptr;
    EvolveStatusBar* statusBarWidget = nullptr;
    double metresPerPixel = 0.01;
    ProjectSession* session = nullptr;
    std::unique_ptr<CanvasPrinter> printer;

    // The actions of the window, looked up once.
    QAction* actionSelect_region = nullptr;
    QAction* actionEllipse = nullptr;
    QAction* actionRectangle = nullptr;
    QAction* actionSquare = nullptr;
    QAction* actionCircle = nullptr;
    QAction* actionPolygon = nullptr;
    QAction* actionDraw_plate = nullptr;
    QAction* actionDelete_plate = nullptr;
    QAction* actionLoad = nullptr;
    QAction* actionFreedom = nullptr;
    QAction* actionFreedomRectSelect = nullptr;
    QAction* actionDistributedLoad = nullptr;
    QAction* actionShow_Stresses = nullptr;
    QAction* actionShow_Displacements = nullptr;
    QAction* actionMovie = nullptr;
    QList<QAction*> toolActions;
};
