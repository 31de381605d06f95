/*
 * Builds the workbench's actions from a constant table, then places them by object name into menus
 * and toolbars described as name lists. Each action is created as a direct child of the window,
 * and everything after createActions finds actions with named(), so the constructor's order
 * matters: actions first, then the region-kind group, menus, toolbars and finally Undo and Redo,
 * which need menuEdit and mainToolBar. Table texts are only marked for translation at compile
 * time; trUi translates them in the same context when each action is created.
 */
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

// One row of the action table. Texts are translated in the context "StruktaClass". A menu
// shows an action by its text and a toolbar by its tool tip, so the tool tip is always the text
// without its mnemonic, followed by the shortcut; a longer explanation goes into the status tip.
struct ActionRow {
    // The object name that the lists below and named() use to find the action; a listed name with
    // no row makes named() return null.
    const char* name;
    const char* text;
    const char* statusTip; // null: none
    const char* iconText;  // null: the text
    // Read by QKeySequence after going through trUi; null means no shortcut.
    const char* shortcut;
    const char* icon;   // file under ":/Strukta/Resources/", null: none
    // Only read when icon is set.
    const char* onIcon; // second file for the checked state
    // Applied in the order checkable, checked, enabled; every row in the table is enabled, and
    // only the designable-region and anti-aliasing rows start checked.
    bool checkable;
    bool checked;
    bool enabled;
};

// QT_TRANSLATE_NOOP leaves the literal unchanged, so the table stores source texts, and the
// context here must match the one trUi uses or no translation is found.
#define TR(s) QT_TRANSLATE_NOOP("StruktaClass", s)

// clang-format off
const ActionRow actionTable[] = {
    {"actionNew", TR("&New"), nullptr, nullptr, "Ctrl+N", nullptr, nullptr, false, false, true},
    {"actionOpen", TR("&Open"), nullptr, nullptr, "Ctrl+O", nullptr, nullptr, false, false, true},
    {"action_Save", TR("&Save"), nullptr, nullptr, "Ctrl+S", nullptr, nullptr, false, false, true},
    {"action_Print", TR("&Print"), TR("Print the drawing area"), nullptr, "Ctrl+P", nullptr, nullptr, false, false, true},
    {"actionP_rint_Setup", TR("P&rint Setup"), TR("Choose the printer, paper and orientation"), nullptr, nullptr, nullptr, nullptr, false, false, true},
    {"actionE_xit", TR("E&xit"), nullptr, nullptr, "Ctrl+Q", nullptr, nullptr, false, false, true},
    {"actionCut", TR("Cu&t"), nullptr, nullptr, "Ctrl+X", nullptr, nullptr, false, false, true},
    {"action_Copy", TR("&Copy"), nullptr, nullptr, "Ctrl+C", nullptr, nullptr, false, false, true},
    {"actionPaste", TR("&Paste"), nullptr, nullptr, "Ctrl+V", nullptr, nullptr, false, false, true},
    {"actionDelete", TR("&Delete"), TR("Delete the selected shapes, loads, constraints and plates"), nullptr, "Del", nullptr, nullptr, false, false, true},
    {"actionHelp", TR("&Getting Started"), TR("Open the guide to a first design"), nullptr, "F1", nullptr, nullptr, false, false, true},
    {"actionAbout", TR("&About"), nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
    {"actionZoom_In", TR("Zoom &In"), nullptr, nullptr, "Ctrl++", "zoomin.png", nullptr, false, false, true},
    {"actionZoom_Out", TR("Zoom &Out"), nullptr, nullptr, "Ctrl+-", "zoomout.png", nullptr, false, false, true},
    {"actionZoom_Factor", TR("&Zoom Factor"), nullptr, nullptr, nullptr, "zoomfactor.png", nullptr, false, false, true},
    {"actionFit_to_Window", TR("&Fit to Window"), TR("Fit the mesh, or the drawing, to the window"), nullptr, "Ctrl+0", "zoomfit.png", nullptr, false, false, true},
    {"actionDraw", TR("Draw"), nullptr, nullptr, nullptr, "Draw.png", nullptr, true, false, true},
    {"actionDraw_Evolvable", TR("Draw &designable region"), TR("New shapes are material the optimization may remove"), TR("Draw Design"), "D", "evolvable.png", nullptr, true, true, true},
    {"actionDraw_non_evolvable", TR("Draw &non-designable region"), TR("New shapes are material that always stays"), TR("Draw Non-Design"), "N", "Non-evolvable.png", nullptr, true, false, true},
    {"actionEllipse", TR("&Ellipse"), TR("Drag out an ellipse"), nullptr, "E", "ellipse.png", nullptr, true, false, true},
    {"actionRectangle", TR("&Rectangle"), TR("Drag out a rectangle"), nullptr, "R", "rectangle.png", nullptr, true, false, true},
    {"actionPolygon", TR("&Polygon (ctrl-click to complete)"), TR("Click the corners; Ctrl+click places the last one and closes the polygon"), TR("Polygon"), "P", "polygon.png", nullptr, true, false, true},
    {"actionSelect_region", TR("&Select region"), TR("Select shapes (Shift+click one under the mesh), drag over the mesh to select nodes and plates"), nullptr, "S", "selectregion.png", nullptr, true, false, true},
    {"actionClear_screen", TR("C&lear screen"), TR("Remove every shape, the mesh, the loads and the constraints"), nullptr, nullptr, "clearscreen.png", nullptr, false, false, true},
    {"actionAnti_Aliasing", TR("Anti-Aliasing"), nullptr, nullptr, nullptr, nullptr, nullptr, true, true, true},
    {"actionWidth_mm", TR("Specify display &width"), TR("How many metres the drawing area is wide"), nullptr, nullptr, "widthmm.png", nullptr, false, false, true},
    {"actionDraw_Mesh", TR("&Generate finite element mesh"), TR("Cover the design regions with square plates"), TR("Draw Mesh"), "G", "createmesh.png", nullptr, false, false, true},
    {"actionDelete_plate", TR("Dele&te elements from mesh"), TR("Click plates to take them out of the mesh"), TR("Delete plate"), "T", "deleteplate.png", nullptr, true, false, true},
    {"actionClear_Mesh", TR("Delete entire finite element &mesh"), nullptr, TR("Clear Mesh"), nullptr, "clearmesh.png", nullptr, false, false, true},
    {"actionDraw_plate", TR("&Add new elements to mesh"), TR("Click or drag over the mesh to add plates"), TR("Draw plate"), "A", "createplate.png", nullptr, true, false, true},
    {"actionLoad", TR("Apply point &load"), TR("Asks the force, then each click places a load on the nearest node"), TR("Apply load"), "L", "load.png", nullptr, true, false, true},
    {"actionFreedom", TR("Apply constraint to &individual nodes"), TR("Asks what is fixed, then each click fixes the nearest node"), TR("Apply freedom condition"), "I", "freedom.png", nullptr, true, false, true},
    {"actionDistributedLoad", TR("Apply distri&buted Load"), TR("Asks the total force, then each drag spreads it over the nodes along the line"), TR("Distributed Load"), "B", "distributedload.png", nullptr, true, false, true},
    {"actionFEA", TR("Carry out &FEA"), TR("Analyse the meshed design once"), TR("FEA"), "F5", "fea.png", nullptr, false, false, true},
    {"actionESO", TR("Start TOPA&X"), TR("Optimize the meshed design"), TR("TOPAX"), "F6", "Opt.png", nullptr, false, false, true},
    {"actionUnEvolve", TR("Show i&ntermediate design"), nullptr, nullptr, nullptr, "Interm.png", nullptr, false, false, true},
    {"actionPlot", TR("&Plot TOPAX histories"), nullptr, TR("Plot"), nullptr, "plot.png", nullptr, false, false, true},
    {"actionMovie", TR("&Movie"), TR("Replay the iterations of the optimization"), nullptr, nullptr, "movie.png", nullptr, true, false, true},
    {"actionRevert", TR("Re&vert"), TR("Back to the design domain as meshed"), nullptr, nullptr, "revert.png", nullptr, false, false, true},
    {"actionSavePicture", TR("Save display area to an image &file"), nullptr, TR("Save picture"), nullptr, "SaveScreenshot.png", nullptr, false, false, true},
    {"actionSet_Property", TR("Set material propert&y"), nullptr, nullptr, "Y", "setProperties.PNG", nullptr, false, false, true},
    {"actionShow_Stresses", TR("Show s&tresses"), nullptr, TR("Show Stresses"), nullptr, "showstresses.PNG", "showstresseson.png", true, false, true},
    {"actionShow_Displacements", TR("Show &displacements"), nullptr, TR("Show Displacements"), nullptr, "showdisplacements.PNG", "showdisplacementson.png", true, false, true},
    {"actionCircle", TR("Draw &circle"), TR("Drag from the centre"), TR("Draw Circle"), "C", "circle.png", nullptr, true, false, true},
    {"actionGrid_Width", TR("&Grid Width"), TR("The spacing of the grid points in metres"), nullptr, nullptr, "gridwidthmm.PNG", nullptr, false, false, true},
    {"actionShow_Grid", TR("Show g&rid"), TR("The pointer jumps from grid point to grid point"), TR("Show Grid"), nullptr, "gridon.PNG", nullptr, true, false, true},
    {"actionSquare", TR("Draw S&quare"), TR("Drag out a square"), nullptr, "Q", "square.png", nullptr, true, false, true},
    {"actionSubtraction", TR("S&ubtraction"), TR("New shapes cut holes"), nullptr, "U", "subtract.PNG", nullptr, true, false, true},
    {"actionFreedomRectSelect", TR("Apply constraint to multiple n&odes"), TR("Asks what is fixed, then a drag fixes every node inside it"), TR("Multiple Freedom Node"), "O", "multifreedoms.PNG", nullptr, true, false, true},
    {"actionPlate_Thickness", TR("Plate t&hickness..."), TR("Set the thickness of the plates"), nullptr, nullptr, nullptr, nullptr, false, false, true},
    {"actionExport_Model", TR("Export &Model"), nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
    {"actionImport_Model", TR("&Import Model"), nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
    {"actionExport_Design", TR("Export &Design..."), TR("Export the design shown as SVG, DXF or STL"), nullptr, nullptr, nullptr, nullptr, false, false, true},
};
// clang-format on

#undef TR

// Looks the text up in the table's context; a text with no translation comes back as given.
QString trUi(const char* text) {
    return QCoreApplication::translate("StruktaClass", text);
}

// Menus and toolbars as object names; "|" is a separator.
// clang-format off
const char* const fileMenu[] = {
    "actionNew", "actionOpen", "|",
    "action_Save", "|",
    "action_Print", "actionP_rint_Setup", "|",
    "actionSavePicture", "actionExport_Model", "actionImport_Model", "actionExport_Design", "|",
    "actionE_xit"};
// The Edit menu ends with a separator, so the Undo and Redo entries appended later by addUndoRedo
// stand apart from the others.
const char* const editMenu[] = {
    "actionCut", "action_Copy", "actionPaste", "actionDelete", "|",
    "actionClear_screen", "|", "actionPlate_Thickness", "|"};
// The zoom and grid actions appear here and in mainTools; one QAction can sit in several menus and
// toolbars and keeps its state in all of them.
const char* const viewMenu[] = {
    "actionZoom_In", "actionZoom_Out", "actionZoom_Factor", "actionFit_to_Window", "|",
    "actionWidth_mm", "actionGrid_Width", "actionShow_Grid", "|",
    "actionShow_Displacements", "actionShow_Stresses", "|",
    "actionUnEvolve", "actionPlot", "actionMovie", "actionRevert"};
// Both entries have no icon, so the Help menu shows text only.
const char* const helpMenu[] = {"actionHelp", "actionAbout"};
// Undo and Redo are appended to the end of this toolbar later, after Clear screen.
const char* const mainTools[] = {
    "actionZoom_In", "actionZoom_Out", "actionZoom_Factor", "actionFit_to_Window", "|",
    "actionSavePicture", "|",
    "actionWidth_mm", "actionGrid_Width", "actionShow_Grid", "|",
    "actionClear_screen"};
// Used twice: once for the Draw menu and once for the draw toolbar, so both show the same actions
// in the same order.
const char* const drawTools[] = {
    "actionDraw_Evolvable", "actionDraw_non_evolvable", "actionSubtraction", "|",
    "actionSelect_region", "actionRectangle", "actionSquare", "actionEllipse", "actionCircle",
    "actionPolygon", "|",
    "actionDraw_Mesh", "actionDelete_plate", "actionDraw_plate", "actionClear_Mesh", "|",
    "actionFreedom", "actionFreedomRectSelect", "actionLoad", "actionDistributedLoad",
    "actionSet_Property", "|",
    "actionFEA", "actionESO"};
// The result views, shown in a toolbar that stays hidden until something shows it.
const char* const viewTools[] = {
    "actionShow_Displacements", "actionShow_Stresses", "|",
    "actionUnEvolve", "actionPlot", "actionMovie", "actionRevert"};
// clang-format on

QAction* named(const QMainWindow* window, const char* name) {
    // Only direct children are searched, which holds because createActions gives every action the
    // window as parent; returns null when no action has that name.
    return window->findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// Adds the named actions to a menu or toolbar; "|" adds a separator.
template <typename Widget, typename Names>
void fill(const QMainWindow* window, Widget* widget, const Names& names) {
    for (const char* name : names) {
        // Compares the text, not the pointer, since equal literals in different arrays need not
        // share one address.
        if (QByteArray(name) == "|")
            widget->addSeparator();
        else
            widget->addAction(named(window, name));
    }
}

} // namespace

// Takes the text by value, so the caller's string is left alone.
QString MainActions::toolTipFor(QString text, const QKeySequence& shortcut) {
    // "&&" is a literal ampersand; a single one marks the mnemonic.
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    // Worked case: "R&&D &Tools" becomes "R\x01D &Tools", then "R\x01D Tools", then "R&D Tools";
    // without the placeholder the literal ampersand would be lost too.
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    // An empty shortcut adds nothing, e.g. "&About" gives "About"; "Carry out &FEA" with F5 gives
    // "Carry out FEA (F5)".
    if (!shortcut.isEmpty())
        text += QStringLiteral(" (%1)").arg(shortcut.toString(QKeySequence::NativeText));
    return text;
}

// Steps run in this order because each later one looks up what the earlier ones made.
MainActions::MainActions(QMainWindow* window) : window(window) {
    createActions();
    auto* regionKindGroup = new QActionGroup(window);
    // At most one of the three tools is checked at a time; checking one unchecks the others, and
    // the group starts with the designable-region tool, the only one of the three marked checked
    // in the table.
    regionKindGroup->setExclusive(true);
    regionKindGroup->addAction(named(window, "actionDraw_Evolvable"));
    regionKindGroup->addAction(named(window, "actionDraw_non_evolvable"));
    regionKindGroup->addAction(named(window, "actionSubtraction"));
    createMenus();
    createToolbars();
    addUndoRedo();
}

void MainActions::createActions() {
    // Table order is the order the actions become children of the window, which owns and deletes
    // them.
    for (const ActionRow& row : actionTable) {
        auto* a = new QAction(window);
        a->setObjectName(row.name);
        a->setText(trUi(row.text));
        if (row.statusTip)
            a->setStatusTip(trUi(row.statusTip));
        if (row.iconText)
            a->setIconText(trUi(row.iconText));
        if (row.shortcut)
            a->setShortcut(QKeySequence(trUi(row.shortcut)));
        if (row.icon) {
            QIcon icon;
            // An empty QSize registers the file for every size; this is the image for the
            // unchecked state.
            icon.addFile(QString(":/Strukta/Resources/") + row.icon, QSize(), QIcon::Normal,
                         QIcon::Off);
            // A second image for the checked state, e.g. Show stresses switches to
            // showstresseson.png while on.
            if (row.onIcon)
                icon.addFile(QString(":/Strukta/Resources/") + row.onIcon, QSize(), QIcon::Normal,
                             QIcon::On);
            a->setIcon(icon);
        }
        a->setCheckable(row.checkable);
        // setChecked comes after setCheckable, since a non-checkable action ignores a check.
        a->setChecked(row.checked);
        a->setEnabled(row.enabled);
        // Built last, from the translated text and the parsed shortcut, so both must already be
        // set.
        a->setToolTip(toolTipFor(a->text(), a->shortcut()));
    }
}

void MainActions::createMenus() {
    // The window takes the menu bar as its own.
    auto* bar = new QMenuBar(window);
    bar->setObjectName("menuBar");
    window->setMenuBar(bar);
    QMenu* menuFile = bar->addMenu(trUi("&File"));
    menuFile->setObjectName("menuFile");
    // Kept in a member because addUndoRedo appends Undo and Redo to this menu.
    menuEdit = bar->addMenu(trUi("&Edit"));
    menuEdit->setObjectName("menuEdit");
    QMenu* menuView = bar->addMenu(trUi("&View"));
    menuView->setObjectName("menuView");
    QMenu* menuDraw = bar->addMenu(trUi("&Draw"));
    menuDraw->setObjectName("menuDraw");
    QMenu* menuHelp = bar->addMenu(trUi("&Help"));
    menuHelp->setObjectName("menuHelp");
    fill(window, menuFile, fileMenu);
    fill(window, menuEdit, editMenu);
    fill(window, menuView, viewMenu);
    // The Draw menu is filled from the draw toolbar's list, so the two stay item for item alike.
    fill(window, menuDraw, drawTools);
    fill(window, menuHelp, helpMenu);
    // "Open Recent" follows "Open".
    menuRecent = new QMenu(trUi("Open Recen&t"), menuFile);
    menuRecent->setObjectName("menuOpen_Recent");
    // Names the submenu's entry in the same scheme as the table's actions.
    menuRecent->menuAction()->setObjectName("actionOpen_Recent");
    const QList<QAction*> fileActions = menuFile->actions();
    // Inserts before the item after Open; Open is followed by a separator in fileMenu, so at()
    // always finds one, e.g. New at 0, Open at 1, separator at 2 puts Open Recent at 2.
    menuFile->insertMenu(fileActions.at(fileActions.indexOf(named(window, "actionOpen")) + 1),
                         menuRecent);
}

void MainActions::createToolbars() {
    // Kept as members: addUndoRedo appends to mainToolBar, and drawingToolbar() hands out
    // drawToolbar.
    mainToolBar = new QToolBar(trUi("Main Toolbar"), window);
    mainToolBar->setObjectName("mainToolBar");
    drawToolbar = new QToolBar(trUi("Draw/Run Toolbar"), window);
    drawToolbar->setObjectName("drawToolbar");
    auto* esoToolbar = new QToolBar(trUi("View Toolbar"), window);
    esoToolbar->setObjectName("esoToolbar");
    window->addToolBar(Qt::TopToolBarArea, mainToolBar);
    // The break puts the draw and view toolbars on a second row below the main one.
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
    // The stack's action enables itself only when there is a step to undo, and its text is the
    // given prefix followed by that step's name.
    QAction* undoAction = applicationUndoStack()->createUndoAction(window, trUi("&Undo"));
    undoAction->setObjectName("actionUndo");
    undoAction->setShortcuts(QKeySequence::Undo);
    undoAction->setIcon(QIcon(":/Strukta/Resources/undo.png"));
    QAction* redoAction = applicationUndoStack()->createRedoAction(window, trUi("&Redo"));
    redoAction->setObjectName("actionRedo");
    // Ctrl+= reaches zoom in on keyboards where + is the shifted = key; Ctrl++ stays first, so the
    // tool tip made in createActions still names it.
    named(window, "actionZoom_In")->setShortcuts({QKeySequence("Ctrl++"), QKeySequence("Ctrl+=")});
    // Ctrl+Y as well: the redo key of many programs, whatever the platform's own is.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    // The check keeps Ctrl+Y from being listed twice where the platform's redo keys already
    // include it.
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Y));
    redoAction->setShortcuts(redoKeys);
    redoAction->setIcon(QIcon(":/Strukta/Resources/redo.png"));
    // Their texts name the step they take back or redo; the tool tips follow.
    const auto followText = [](QAction* action) {
        action->setToolTip(toolTipFor(action->text(), action->shortcut()));
    };
    followText(undoAction);
    followText(redoAction);
    // The action is the connection's context, so the connection ends with it; the stack connects
    // its own text update inside createUndoAction, before this one, and slots run in connection
    // order, so the tool tip reads the new text.
    QObject::connect(applicationUndoStack(), &QUndoStack::undoTextChanged, undoAction,
                     [undoAction, followText] { followText(undoAction); });
    QObject::connect(applicationUndoStack(), &QUndoStack::redoTextChanged, redoAction,
                     [redoAction, followText] { followText(redoAction); });
    // The same two actions go to the toolbar and the Edit menu, so both show one enabled state and
    // text.
    mainToolBar->addAction(undoAction);
    mainToolBar->addAction(redoAction);
    menuEdit->addAction(undoAction);
    menuEdit->addAction(redoAction);
}
