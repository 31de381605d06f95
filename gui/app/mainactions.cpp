#include "app/mainactions.h"

#include "project/undostack.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QUndoStack>

namespace {

// One row of the action table. Texts are translated in the context "StruktaClass".
struct ActionRow {
    const char* name;
    const char* text;
    const char* toolTip;  // null: Qt derives it from the text
    const char* iconText; // null: the text
    const char* shortcut;
    const char* icon;   // file under ":/Strukta/Resources/", null: none
    const char* onIcon; // second file for the checked state
    bool checkable;
    bool checked;
    bool enabled;
};

#define TR(s) QT_TRANSLATE_NOOP("StruktaClass", s)

// clang-format off
const ActionRow actionTable[] = {
    {"actionNew", TR("&New"), nullptr, nullptr, "Ctrl+N", nullptr, nullptr, false, false, true},
    {"actionOpen", TR("&Open"), nullptr, nullptr, "Ctrl+O", nullptr, nullptr, false, false, true},
    {"action_Save", TR("&Save"), nullptr, nullptr, "Ctrl+S", nullptr, nullptr, false, false, true},
    {"action_Print", TR("&Print"), nullptr, nullptr, nullptr, nullptr, nullptr, false, false, false},
    {"actionP_rint_Setup", TR("P&rint Setup"), nullptr, nullptr, nullptr, nullptr, nullptr, false, false, false},
    {"actionE_xit", TR("E&xit"), nullptr, nullptr, "Ctrl+Q", nullptr, nullptr, false, false, true},
    {"actionCut", TR("Cut"), nullptr, nullptr, "Ctrl+X", nullptr, nullptr, false, false, true},
    {"action_Copy", TR("&Copy"), nullptr, nullptr, "Ctrl+C", nullptr, nullptr, false, false, true},
    {"actionPaste", TR("Paste"), nullptr, nullptr, "Ctrl+V", nullptr, nullptr, false, false, true},
    {"actionDelete", TR("&Delete"), TR("Delete the selected shapes, loads, constraints and plates"), nullptr, "Del", nullptr, nullptr, false, false, true},
    {"actionHelp", TR("&Getting Started"), nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
    {"actionAbout", TR("&About"), nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
    {"actionZoom_In", TR("Zoom In"), nullptr, nullptr, "Ctrl++", "zoomin.png", nullptr, false, false, true},
    {"actionZoom_Out", TR("Zoom Out"), nullptr, nullptr, "Ctrl+-", "zoomout.png", nullptr, false, false, true},
    {"actionZoom_Factor", TR("Zoom Factor"), nullptr, nullptr, nullptr, "zoomfactor.png", nullptr, false, false, true},
    {"actionFit_to_Window", TR("Fit to Window"), TR("Fit the mesh, or the drawing, to the window"), nullptr, "Ctrl+0", "zoomfit.png", nullptr, false, false, true},
    {"actionDraw", TR("Draw"), nullptr, nullptr, nullptr, "Draw.png", nullptr, true, false, true},
    {"actionDraw_Evolvable", TR("Draw Design"), TR("Draw designable region"), nullptr, nullptr, "evolvable.png", nullptr, true, true, true},
    {"actionDraw_non_evolvable", TR("Draw Non-Design"), TR("Draw non-designable region"), nullptr, nullptr, "Non-evolvable.png", nullptr, true, false, true},
    {"actionEllipse", TR("Ellipse"), nullptr, nullptr, nullptr, "ellipse.png", nullptr, true, false, true},
    {"actionRectangle", TR("Rectangle"), nullptr, nullptr, nullptr, "rectangle.png", nullptr, true, false, true},
    {"actionPolygon", TR("Polygon"), TR("Polygon (ctrl-click to complete)"), nullptr, nullptr, "polygon.png", nullptr, true, false, true},
    {"actionSelect_region", TR("Select region"), nullptr, nullptr, nullptr, "selectregion.png", nullptr, true, false, true},
    {"actionClear_screen", TR("Clear screen"), nullptr, nullptr, nullptr, "clearscreen.png", nullptr, false, false, true},
    {"actionAnti_Aliasing", TR("Anti-Aliasing"), nullptr, nullptr, nullptr, nullptr, nullptr, true, true, true},
    {"actionWidth_mm", TR("Specify display width"), nullptr, nullptr, nullptr, "widthmm.png", nullptr, false, false, true},
    {"actionDraw_Mesh", TR("Draw Mesh"), TR("Generate finite element mesh"), nullptr, nullptr, "createmesh.png", nullptr, false, false, true},
    {"actionDelete_plate", TR("Delete plate"), TR("Delete elements from mesh"), nullptr, nullptr, "deleteplate.png", nullptr, true, false, true},
    {"actionClear_Mesh", TR("Clear Mesh"), TR("Delete entire finite element mesh"), nullptr, nullptr, "clearmesh.png", nullptr, false, false, true},
    {"actionDraw_plate", TR("Draw plate"), TR("Add new elements to mesh"), nullptr, nullptr, "createplate.png", nullptr, true, false, true},
    {"actionLoad", TR("Load"), TR("Apply point load"), TR("Apply load"), nullptr, "load.png", nullptr, true, false, true},
    {"actionFreedom", TR("Freedom"), TR("Apply constraint to individual nodes"), TR("Apply freedom condition"), nullptr, "freedom.png", nullptr, true, false, true},
    {"actionDistributedLoad", TR("Distributed Load"), TR("Apply distributed Load"), TR("Distributed Load"), nullptr, "distributedload.png", nullptr, true, false, true},
    {"actionFEA", TR("FEA"), TR("Carry out FEA"), nullptr, nullptr, "fea.png", nullptr, false, false, true},
    {"actionESO", TR("TOPAX"), TR("Start TOPAX"), nullptr, nullptr, "Opt.png", nullptr, false, false, true},
    {"actionUnEvolve", TR("Show intermediate design"), TR("Show intermediate design"), nullptr, nullptr, "Interm.png", nullptr, false, false, true},
    {"actionPlot", TR("Plot"), TR("Plot TOPAX histories"), nullptr, nullptr, "plot.png", nullptr, false, false, true},
    {"actionMovie", TR("Movie"), nullptr, nullptr, nullptr, "movie.png", nullptr, true, false, true},
    {"actionRevert", TR("Revert"), nullptr, nullptr, nullptr, "revert.png", nullptr, false, false, true},
    {"actionSavePicture", TR("Save picture"), TR("Save display area to an image file"), TR("Save picture"), nullptr, "SaveScreenshot.png", nullptr, false, false, true},
    {"actionSet_Property", TR("Set material property"), TR("Set material property"), nullptr, nullptr, "setProperties.PNG", nullptr, false, false, true},
    {"actionShow_Stresses", TR("Show Stresses"), TR("Show stresses"), nullptr, nullptr, "showstresses.PNG", "showstresseson.png", true, false, true},
    {"actionShow_Displacements", TR("Show Displacements"), TR("Show displacements"), nullptr, nullptr, "showdisplacements.PNG", "showdisplacementson.png", true, false, true},
    {"actionCircle", TR("Draw Circle"), TR("Draw circle"), TR("Draw Circle"), nullptr, "circle.png", nullptr, true, false, true},
    {"actionGrid_Width", TR("Grid Width"), nullptr, nullptr, nullptr, "gridwidthmm.PNG", nullptr, false, false, true},
    {"actionShow_Grid", TR("Show Grid"), TR("Show grid"), nullptr, nullptr, "gridon.PNG", nullptr, true, false, true},
    {"actionSquare", TR("Draw Square"), nullptr, nullptr, nullptr, "square.png", nullptr, true, false, true},
    {"actionSubtraction", TR("Subtraction"), nullptr, nullptr, nullptr, "subtract.PNG", nullptr, true, false, true},
    {"actionFreedomRectSelect", TR("Multiple Freedom Node"), TR("Apply constraint to multiple nodes"), nullptr, nullptr, "multifreedoms.PNG", nullptr, true, false, true},
    {"actionExport_Model", TR("Export Model"), nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
    {"actionImport_Model", TR("Import Model"), nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
    {"actionExport_Design", TR("Export Design..."), TR("Export the design shown as SVG, DXF or STL"), nullptr, nullptr, nullptr, nullptr, false, false, true},
};
// clang-format on

#undef TR

QString trUi(const char* text) {
    return QCoreApplication::translate("StruktaClass", text);
}

// Menus and toolbars as object names; "|" is a separator.
// clang-format off
const char* const fileMenu[] = {
    "actionNew", "actionOpen", "|",
    "action_Save", "|",
    "action_Print", "actionP_rint_Setup", "|",
    "actionExport_Model", "actionImport_Model", "actionExport_Design", "|",
    "actionE_xit"};
const char* const editMenu[] = {"actionCut", "action_Copy", "actionPaste", "actionDelete", "|"};
const char* const viewMenu[] = {
    "actionZoom_In", "actionZoom_Out", "actionZoom_Factor", "actionFit_to_Window"};
const char* const helpMenu[] = {"actionHelp", "actionAbout"};
const char* const mainTools[] = {
    "actionZoom_In", "actionZoom_Out", "actionZoom_Factor", "actionFit_to_Window", "|",
    "actionSavePicture", "|",
    "actionWidth_mm", "actionGrid_Width", "actionShow_Grid", "|",
    "actionClear_screen"};
const char* const drawTools[] = {
    "actionDraw_Evolvable", "actionDraw_non_evolvable", "actionSubtraction", "|",
    "actionSelect_region", "actionRectangle", "actionSquare", "actionEllipse", "actionCircle",
    "actionPolygon", "|",
    "actionDraw_Mesh", "actionDelete_plate", "actionDraw_plate", "actionClear_Mesh", "|",
    "actionFreedom", "actionFreedomRectSelect", "actionLoad", "actionDistributedLoad",
    "actionSet_Property", "|",
    "actionFEA", "actionESO"};
const char* const viewTools[] = {
    "actionShow_Displacements", "actionShow_Stresses", "|",
    "actionUnEvolve", "actionPlot", "actionMovie", "actionRevert"};
// clang-format on

QAction* named(const QMainWindow* window, const char* name) {
    return window->findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// Adds the named actions to a menu or toolbar; "|" adds a separator.
template <typename Widget, typename Names>
void fill(const QMainWindow* window, Widget* widget, const Names& names) {
    for (const char* name : names) {
        if (QByteArray(name) == "|")
            widget->addSeparator();
        else
            widget->addAction(named(window, name));
    }
}

} // namespace

MainActions::MainActions(QMainWindow* window) : window(window) {
    createActions();
    auto* regionKindGroup = new QActionGroup(window);
    regionKindGroup->setExclusive(true);
    regionKindGroup->addAction(named(window, "actionDraw_Evolvable"));
    regionKindGroup->addAction(named(window, "actionDraw_non_evolvable"));
    regionKindGroup->addAction(named(window, "actionSubtraction"));
    createMenus();
    createToolbars();
    addUndoRedo();
}

void MainActions::createActions() {
    for (const ActionRow& row : actionTable) {
        auto* a = new QAction(window);
        a->setObjectName(row.name);
        a->setText(trUi(row.text));
        if (row.toolTip)
            a->setToolTip(trUi(row.toolTip));
        if (row.iconText)
            a->setIconText(trUi(row.iconText));
        if (row.shortcut)
            a->setShortcut(QKeySequence(trUi(row.shortcut)));
        if (row.icon) {
            QIcon icon;
            icon.addFile(QString(":/Strukta/Resources/") + row.icon, QSize(), QIcon::Normal,
                         QIcon::Off);
            if (row.onIcon)
                icon.addFile(QString(":/Strukta/Resources/") + row.onIcon, QSize(), QIcon::Normal,
                             QIcon::On);
            a->setIcon(icon);
        }
        a->setCheckable(row.checkable);
        a->setChecked(row.checked);
        a->setEnabled(row.enabled);
    }
}

void MainActions::createMenus() {
    auto* bar = new QMenuBar(window);
    bar->setObjectName("menuBar");
    window->setMenuBar(bar);
    QMenu* menuFile = bar->addMenu(trUi("File"));
    menuFile->setObjectName("menuFile");
    menuEdit = bar->addMenu(trUi("Edit"));
    menuEdit->setObjectName("menuEdit");
    QMenu* menuView = bar->addMenu(trUi("View"));
    menuView->setObjectName("menuView");
    QMenu* menuDraw = bar->addMenu(trUi("Draw"));
    menuDraw->setObjectName("menuDraw");
    QMenu* menuHelp = bar->addMenu(trUi("Help"));
    menuHelp->setObjectName("menuHelp");
    fill(window, menuFile, fileMenu);
    fill(window, menuEdit, editMenu);
    fill(window, menuView, viewMenu);
    fill(window, menuDraw, drawTools);
    fill(window, menuHelp, helpMenu);
    // "Open Recent" follows "Open".
    menuRecent = new QMenu(trUi("Open &Recent"), menuFile);
    menuRecent->setObjectName("menuOpen_Recent");
    menuRecent->menuAction()->setObjectName("actionOpen_Recent");
    const QList<QAction*> fileActions = menuFile->actions();
    menuFile->insertMenu(fileActions.at(fileActions.indexOf(named(window, "actionOpen")) + 1),
                         menuRecent);
}

void MainActions::createToolbars() {
    mainToolBar = new QToolBar(trUi("Main Toolbar"), window);
    mainToolBar->setObjectName("mainToolBar");
    drawToolbar = new QToolBar(trUi("Draw/Run Toolbar"), window);
    drawToolbar->setObjectName("drawToolbar");
    auto* esoToolbar = new QToolBar(trUi("View Toolbar"), window);
    esoToolbar->setObjectName("esoToolbar");
    window->addToolBar(Qt::TopToolBarArea, mainToolBar);
    window->addToolBarBreak(Qt::TopToolBarArea);
    window->addToolBar(Qt::TopToolBarArea, drawToolbar);
    window->addToolBar(Qt::TopToolBarArea, esoToolbar);
    fill(window, mainToolBar, mainTools);
    fill(window, drawToolbar, drawTools);
    fill(window, esoToolbar, viewTools);
    // The result views appear with the first results.
    esoToolbar->hide();
}

void MainActions::addUndoRedo() {
    QAction* undoAction = applicationUndoStack()->createUndoAction(window, QString());
    undoAction->setObjectName("actionUndo");
    undoAction->setShortcuts(QKeySequence::Undo);
    undoAction->setIcon(QIcon(":/Strukta/Resources/undo.png"));
    QAction* redoAction = applicationUndoStack()->createRedoAction(window, QString());
    redoAction->setObjectName("actionRedo");
    named(window, "actionZoom_In")->setShortcuts({QKeySequence("Ctrl++"), QKeySequence("Ctrl+=")});
    // Ctrl+Y as well: the redo key of many programs, whatever the platform's own is.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Y));
    redoAction->setShortcuts(redoKeys);
    redoAction->setIcon(QIcon(":/Strukta/Resources/redo.png"));
    mainToolBar->addAction(undoAction);
    mainToolBar->addAction(redoAction);
    menuEdit->addAction(undoAction);
    menuEdit->addAction(redoAction);
}
