/*
 * Builds the workbench's main window and routes its actions. The constructor creates the action
 * table (setupUi), then the status bar, canvas, legend and scene, and wires every action to a slot
 * or straight to the scene (makeConnections). Only then does it hand the scene to the load-case
 * panel, the first-steps helper and the project session. The drawing tools act as one radio group
 * kept by applyToolExclusivity, with Select region as the resting tool that takes over whenever
 * nothing else stays checked; testDrawAction, setMeshAction and the apply slots all end there.
 * Zoom changes go through the application undo stack, while scale, material and thickness changes
 * only mark the design modified, and file commands defer to the ProjectSession for the current
 * file and save prompts.
 */
#include "mainwindow.h"

#include "app/canvasprinter.h"
#include "app/dialogfit.h"
#include "app/firststeps.h"
#include "app/guidewindow.h"
#include "app/mainactions.h"
#include "app/projectsession.h"
#include "app/recentprojects.h"
#include "design_export/designexport.h"
#include "design_export/designexportdialog.h"
#include "drawing/evolvecanvas.h"
#include "drawing/evolvestatusbar.h"
#include "engine_link/enginelink.h"
#include "engine_link/enginerun.h"
#include "engine_link/legendwidget.h"
#include "load_cases/loadcaseset.h"
#include "load_cases/loadcasespanel.h"
#include "engine_link/materials.h"
#include "engine_link/modelwriter.h"
#include "engine_link/property.h"
#include "mesh/evolvemesh.h"
#include "project/modelimport.h"
#include "project/projectfile.h"
#include "project/undostack.h"
#include "project/zoomcommand.h"
#include "resources/struktaresources.h"
#include "saved_results/savedresults.h"
#include "widgets/numberspinbox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolBar>
#include <QUndoStack>
#include <QUrl>

#include <cmath>

namespace {

// The confirmations of the window all default to No.
bool confirm(QWidget* parent, const QString& title, const QString& text) {
    // Only an explicit Yes counts as agreement. Dismissing the box or answering No both return
    // false, so callers treat anything else as a refusal.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// Zoom steps of 0.1 accumulate binary fractions; keeping six decimals makes 1.1 + 0.1 exactly
// the 1.2 a user expects in the status bar and the undo text.
double tidyZoom(double z) {
    // Worked example: 1.1 + 0.1 evaluates to 1.2000000000000002. Times 1e6 that rounds to 1200000,
    // and dividing back gives exactly 1.2.
    return std::round(z * 1e6) / 1e6;
}

} // namespace

// Order matters here. setupUi must run first, because it creates the actions that later lookups
// find by name. The scene and status bar must exist before makeConnections, which connects to
// both. The session comes last, so it sees the finished scene and the recent menu.
Strukta::Strukta(QWidget* parent) : QMainWindow(parent) {
    // Called ahead of setupUi, which loads the window icon from a ':/' resource path.
    initStruktaResources();
    // Every mesh keeps its runs' results for the project file.
    SavedResults::install();
    DialogFit::install();
    setupUi();

    // Created before makeConnections, which connects scene signals and the initial drawing area to
    // it.
    statusBarWidget = new EvolveStatusBar(this);
    setStatusBar(statusBarWidget);

    evolveCanvas = new EvolveCanvas(central);
    evolveCanvas->setObjectName("canvas");
    evolveCanvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Moves without a button pressed must reach the scene too: they drive the coordinate
    // read-out and the grid's pointer snapping. A view tracks the mouse only on demand otherwise.
    evolveCanvas->viewport()->setMouseTracking(true);
    // The central layout holds the canvas on the left and the shared legend to its right.
    horizontalLayout->addWidget(evolveCanvas);
    // The legend is one program-wide instance reparented into this layout. The destructor takes it
    // back out, so it is not deleted with the window.
    LegendWidget* legend = LegendWidget::instance();
    legend->setMinimumWidth(170);
    horizontalLayout->addWidget(legend);
    // Added to the layout but hidden at start.
    legend->hide();

    evolveScene = new EvolveScene(this);
    evolveCanvas->setScene(evolveScene);
    evolveCanvas->centerOn(0, 0);

    // Needs evolveScene and statusBarWidget to be non-null, since it dereferences both.
    makeConnections();
    LoadCasesPanel::install(this, evolveScene);
    // Parented to the window, so Qt deletes it with the window; no pointer to it is kept.
    new FirstSteps(evolveCanvas, evolveScene, this);

    // The title names the project file and carries the modified mark from here on.
    session = new ProjectSession(this, evolveScene, actionTable->recentMenu());
    // A chosen recent entry goes through openRecent, which first checks that the file still
    // exists.
    connect(session->recentProjects(), &RecentProjects::chosen, this, &Strukta::openRecent);

    evolveCanvas->setRenderHint(QPainter::Antialiasing, true);
    // The window starts on the resting tool, with both the action checked and the scene in Select
    // mode.
    actionSelect_region->setChecked(true);
    evolveScene->setDrawShape(EvolveScene::Select);
    // Matches the initial metresPerPixel of 0.01, so the window's copy and the scene's value agree
    // from the start.
    evolveScene->setMmInPixel(0.01);

    // Without a window manager nothing would maximize the window, so it starts at the size of
    // the screen's available area either way.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    // Called after setGeometry, so the window already fills the available area even where
    // maximizing has no effect.
    showMaximized();
    // The viewport as it is without scroll bars: the scene is made to fit, so none will show.
    const QSize viewport = evolveCanvas->maximumViewportSize();
    // Worked example: a 1200 by 800 viewport gives a scene of 0 to 1196 by 0 to 796.
    evolveScene->setSceneSize(QRectF(0, 0, viewport.width() - 4, viewport.height() - 4));
    // The grid starts switched off.
    evolveScene->showGrid(false);
}

Strukta::~Strukta() {
    // Before the widgets go: the printer may refer to dialogs parented to the window.
    printer.reset();
    // The legend is shared by the whole program; it must outlive this window's layout.
    LegendWidget* legend = LegendWidget::instance();
    // Detaching only happens while the legend still sits inside this window. Clearing its parent
    // keeps Qt from deleting the shared instance along with the window's children.
    if (legend->parentWidget() && isAncestorOf(legend)) {
        legend->hide();
        legend->setParent(nullptr);
    }
}

// Searches only direct children, so it finds the actions that MainActions creates on the window
// and returns null for any other name. makeConnections dereferences the result, so every name it
// passes must exist in the action table.
QAction* Strukta::action(const QString& objectName) const {
    return findChild<QAction*>(objectName, Qt::FindDirectChildrenOnly);
}

void Strukta::setupUi() {
    setObjectName("StruktaClass");
    setWindowTitle(QCoreApplication::translate("StruktaClass", "Strukta"));
    // This initial size matters only until the constructor sets the geometry to the screen and
    // maximizes.
    resize(893, 712);
    setWindowIcon(QIcon(":/Strukta/Resources/Strukta.ico"));

    // Creating the table populates the window's child actions. It must precede the name lookups
    // below.
    actionTable = std::make_unique<MainActions>(this);

    central = new QWidget(this);
    central->setObjectName("centralWidget");
    horizontalLayout = new QHBoxLayout(central);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(central);

    // The tool and view actions are looked up once and cached in fields, because the tool logic
    // tests them constantly.
    actionSelect_region = action("actionSelect_region");
    actionEllipse = action("actionEllipse");
    actionRectangle = action("actionRectangle");
    actionSquare = action("actionSquare");
    actionCircle = action("actionCircle");
    actionPolygon = action("actionPolygon");
    actionDraw_plate = action("actionDraw_plate");
    actionDelete_plate = action("actionDelete_plate");
    actionLoad = action("actionLoad");
    actionFreedom = action("actionFreedom");
    actionFreedomRectSelect = action("actionFreedomRectSelect");
    actionDistributedLoad = action("actionDistributedLoad");
    actionShow_Stresses = action("actionShow_Stresses");
    actionShow_Displacements = action("actionShow_Displacements");
    actionMovie = action("actionMovie");
    // This list is what applyToolExclusivity unchecks. The show and movie toggles are left out, so
    // switching tools never clears them.
    toolActions = {actionEllipse,
                   actionCircle,
                   actionSquare,
                   actionRectangle,
                   actionPolygon,
                   actionSelect_region,
                   actionDraw_plate,
                   actionDelete_plate,
                   actionLoad,
                   actionFreedom,
                   actionFreedomRectSelect,
                   actionDistributedLoad};
}

void Strukta::makeConnections() {
    // Wraps a triggered connection by object name. The slot may take the checked state or nothing
    // at all.
    auto on = [this](const char* name, auto slot) {
        connect(action(name), &QAction::triggered, this, slot);
    };
    on("actionClear_screen", &Strukta::clearCanvas);
    on("actionZoom_In", &Strukta::ZoomIn);
    on("actionZoom_Out", &Strukta::ZoomOut);
    on("actionZoom_Factor", &Strukta::ZoomFactor);
    // Uses toggled instead of triggered, so the scene's evolve mode also follows when newproject
    // or openProject check one of these actions from code. The slots ignore the unchecking half.
    connect(action("actionDraw_Evolvable"), &QAction::toggled, this, &Strukta::drawEvolvable);
    connect(action("actionSubtraction"), &QAction::toggled, this, &Strukta::drawSubtraction);
    connect(action("actionDraw_non_evolvable"), &QAction::toggled, this,
            &Strukta::drawNonEvolvable);
    on("actionWidth_mm", &Strukta::getWidthInMM);
    connect(action("actionAnti_Aliasing"), &QAction::toggled, this, &Strukta::setAntiAliased);
    on("actionE_xit", &Strukta::quitProgram);
    on("actionDelete", &Strukta::deleteSelection);
    on("actionFit_to_Window", &Strukta::fitToWindow);
    connect(evolveScene, &EvolveScene::mouseMoved, statusBarWidget,
            &EvolveStatusBar::setMouseCoOrdinates);
    // Pushed once here, because sceneRectChanged only reports later changes.
    statusBarWidget->setDrawingArea(evolveScene->sceneRect());
    connect(evolveScene, &QGraphicsScene::sceneRectChanged, statusBarWidget,
            &EvolveStatusBar::setDrawingArea);
    on("actionDraw_Mesh", &Strukta::drawMesh);
    on("actionCut", &Strukta::cut);
    on("action_Copy", &Strukta::copy);
    on("actionPaste", &Strukta::paste);
    on("actionFEA", &Strukta::doFEA);
    on("actionESO", &Strukta::doESO);
    // These scene commands connect straight to the scene and do not pass through any window slot.
    connect(action("actionUnEvolve"), &QAction::triggered, evolveScene, &EvolveScene::unEvolve);
    connect(action("actionPlot"), &QAction::triggered, evolveScene, &EvolveScene::plotESO);
    connect(action("actionRevert"), &QAction::triggered, evolveScene, &EvolveScene::revertESO);
    connect(actionMovie, &QAction::triggered, evolveScene, &EvolveScene::runMovie);
    // When the scene ends the movie, the Movie toggle is unchecked again.
    connect(evolveScene, &EvolveScene::movieStopped, this, &Strukta::movieStopped);
    connect(action("actionSavePicture"), &QAction::triggered, evolveScene,
            &EvolveScene::saveCanvasToImageFile);
    on("actionSet_Property", &Strukta::setProperties);
    on("actionPlate_Thickness", &Strukta::setPlateThickness);
    connect(evolveScene, &EvolveScene::updatePlateId, statusBarWidget,
            &EvolveStatusBar::setPlateId);
    connect(evolveCanvas, &EvolveCanvas::pointerLeft, statusBarWidget,
            &EvolveStatusBar::clearPointerReadouts);
    connect(evolveScene, &EvolveScene::resultUnderPointer, statusBarWidget,
            &EvolveStatusBar::setResultReadout);
    connect(evolveScene, &EvolveScene::iterationShown, statusBarWidget,
            &EvolveStatusBar::setIterationText);
    connect(evolveScene, &EvolveScene::resultsOutOfDate, statusBarWidget,
            &EvolveStatusBar::setResultsOutOfDate);
    connect(evolveScene, &EvolveScene::resultsOutOfDate, LegendWidget::instance(),
            &LegendWidget::setOutOfDate);
    on("actionShow_Stresses", &Strukta::showStresses);
    on("actionShow_Displacements", &Strukta::showDisplacements);
    connect(evolveScene, &EvolveScene::stressLoaded, this, &Strukta::stressLoaded);
    connect(evolveScene, &EvolveScene::displacementLoaded, this, &Strukta::displacementLoaded);
    // Each finished shape lets resetToolButton decide whether the tool stays in hand.
    connect(evolveScene, &EvolveScene::shapeDrawn, this, &Strukta::resetToolButton);
    // Keeps metresPerPixel and the status bar in step with whatever scale the scene takes on.
    connect(evolveScene, &EvolveScene::mmInPixelChanged, this, &Strukta::mmInPixelChanged);
    connect(action("actionGrid_Width"), &QAction::triggered, evolveScene,
            &EvolveScene::setGridWidth);
    connect(action("actionShow_Grid"), &QAction::triggered, evolveScene, &EvolveScene::showGrid);
    on("actionNew", &Strukta::newproject);
    on("action_Save", &Strukta::save);
    on("actionOpen", &Strukta::open);
    // Lets the scene keep the Show Grid toggle in line with the grid's actual visibility.
    connect(evolveScene, &EvolveScene::showGridToolButtonEnsure, action("actionShow_Grid"),
            &QAction::setChecked);
    on("actionExport_Model", &Strukta::exportModel);
    on("actionImport_Model", &Strukta::importModel);
    on("actionExport_Design", &Strukta::exportDesign);
    on("actionAbout", &Strukta::about);
    on("actionHelp", &Strukta::getstarted);
    on("action_Print", &Strukta::print);
    on("actionP_rint_Setup", &Strukta::printSetup);
    // Escape leaves the tool in hand for the resting one.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName("leaveToolShortcut");
    connect(escape, &QShortcut::activated, this, &Strukta::leaveTool);
    // The shape, select, load and constraint tools all share one handler, which tells them apart
    // by sender(). The two plate tools go through setMeshAction instead.
    for (QAction* a : {actionEllipse, actionCircle, actionSquare, actionRectangle, actionPolygon,
                       actionSelect_region, actionLoad, actionFreedom, actionFreedomRectSelect,
                       actionDistributedLoad})
        connect(a, &QAction::triggered, this, &Strukta::testDrawAction);
    on("actionDraw", &Strukta::drawToggled);
    on("actionDraw_plate", &Strukta::setMeshAction);
    on("actionDelete_plate", &Strukta::setMeshAction);
    on("actionClear_Mesh", &Strukta::clearMesh);
    // Shape tools reach the scene through this signal rather than a direct call.
    connect(this, &Strukta::drawShape, evolveScene, &EvolveScene::setDrawShape);
}

// ---------------------------------------------------------------------------------------------
// Drawing tools

void Strukta::applyToolExclusivity(QAction* changed) {
    // First unchecks every tool except the one just switched.
    for (QAction* a : toolActions) {
        if (a != changed && a->isChecked())
            a->setChecked(false);
    }
    auto anyChecked = [](std::initializer_list<QAction*> actions) {
        return std::any_of(actions.begin(), actions.end(),
                           [](QAction* a) { return a->isChecked(); });
    };
    // With no shape, select, load or constraint tool checked, the scene stops drawing anything.
    if (!anyChecked({actionEllipse, actionRectangle, actionCircle, actionSquare, actionPolygon,
                     actionSelect_region, actionLoad, actionFreedom, actionFreedomRectSelect,
                     actionDistributedLoad}))
        evolveScene->setDrawShape(EvolveScene::NoShape);
    // Mesh edit mode 0 is the one setMeshAction uses for neither plate tool.
    if (!anyChecked({actionDraw_plate, actionDelete_plate}))
        evolveScene->setMeshEditMode(0);
    // The cursor is reset only once no load or constraint tool remains in hand.
    if (!anyChecked({actionLoad, actionFreedom, actionFreedomRectSelect, actionDistributedLoad}))
        evolveCanvas->setCursor(Qt::ArrowCursor);
    // If the switched tool ended up unchecked, Select region takes over. For example, when a load
    // dialog is cancelled, applyLoad unchecks actionLoad, the loop above clears the rest, and the
    // scene returns to Select.
    if (!changed->isChecked()) {
        actionSelect_region->setChecked(true);
        evolveScene->setDrawShape(EvolveScene::Select);
    }
}

// Checks Select region first, then sets the scene mode, then lets the exclusivity pass uncheck
// everything else.
void Strukta::selectRegionTool() {
    actionSelect_region->setChecked(true);
    setDrawShape(actionSelect_region);
    applyToolExclusivity(actionSelect_region);
}

// Shape tools go through the drawShape signal and Select region calls the scene directly. The load
// and constraint tools open their value dialogs through the apply slots. The plate tools have no
// branch here, because setMeshAction sets their mode.
void Strukta::setDrawShape(QAction* shapeAction) {
    if (shapeAction == actionEllipse)
        emit drawShape(EvolveScene::Ellipse);
    else if (shapeAction == actionRectangle)
        emit drawShape(EvolveScene::Rectangle);
    else if (shapeAction == actionSquare)
        emit drawShape(EvolveScene::Square);
    else if (shapeAction == actionCircle)
        emit drawShape(EvolveScene::Circle);
    else if (shapeAction == actionPolygon)
        emit drawShape(EvolveScene::Polygon);
    else if (shapeAction == actionSelect_region)
        evolveScene->setDrawShape(EvolveScene::Select);
    else if (shapeAction == actionLoad)
        applyLoad(true);
    else if (shapeAction == actionFreedom)
        applyFreedom(true);
    else if (shapeAction == actionFreedomRectSelect)
        applyFreedomRectSelect(true);
    else if (shapeAction == actionDistributedLoad)
        applyDistributedLoad(true);
}

void Strukta::testDrawAction() {
    // Returns without action when called directly rather than through a signal, since there is
    // then no sender.
    auto* a = qobject_cast<QAction*>(sender());
    if (!a)
        return;
    // A tool stays in hand until another one is chosen or Escape is pressed: choosing it again
    // keeps it. A load or constraint tool asks its values again.
    if (!a->isChecked()) {
        a->setChecked(true);
        if (!asksValues(a))
            return;
    }
    // Taking any tool other than Select region hides the displacement view and clears the shape
    // selection.
    if (a->isChecked() && a != actionSelect_region) {
        actionShow_Displacements->setChecked(false);
        showDisplacements(false);
        evolveScene->clearShapeSelection();
    }
    // setDrawShape may open a value dialog. If that dialog is cancelled, the apply slot has
    // already unchecked the tool and fallen back to Select region before the pass below.
    if (a->isChecked())
        setDrawShape(a);
    applyToolExclusivity(a);
}

void Strukta::resetToolButton() {
    // A finished shape hands back to Select region; a distributed load tool stays for the next.
    if (!actionDistributedLoad->isChecked())
        selectRegionTool();
}

// These four are exactly the tools whose setDrawShape branch opens a dialog through an apply slot.
bool Strukta::asksValues(const QAction* tool) const {
    return tool == actionLoad || tool == actionFreedom || tool == actionFreedomRectSelect ||
           tool == actionDistributedLoad;
}

// Does nothing when Select region is checked and the scene is already in Select mode. If the
// action is checked but the scene is not in Select mode, for example after drawToggled set
// NoShape, Escape restores it.
void Strukta::leaveTool() {
    if (!actionSelect_region->isChecked() || evolveScene->drawShape() != EvolveScene::Select)
        selectRegionTool();
}

void Strukta::applyLoad(bool) {
    // When the scene's chooser returns false, the tool is unchecked and exclusivity falls back to
    // Select region. The three slots below follow the same pattern with their own choosers.
    if (!evolveScene->choosePointLoad()) {
        actionLoad->setChecked(false);
        applyToolExclusivity(actionLoad);
    }
}

void Strukta::applyFreedom(bool) {
    if (!evolveScene->chooseConstraint()) {
        actionFreedom->setChecked(false);
        applyToolExclusivity(actionFreedom);
    }
}

void Strukta::applyFreedomRectSelect(bool) {
    if (!evolveScene->chooseMultipleConstraints()) {
        actionFreedomRectSelect->setChecked(false);
        applyToolExclusivity(actionFreedomRectSelect);
    }
}

void Strukta::applyDistributedLoad(bool) {
    if (!evolveScene->chooseDistributedLoad()) {
        actionDistributedLoad->setChecked(false);
        applyToolExclusivity(actionDistributedLoad);
    }
}

// on is the action's new checked state, and sender() tells the two plate tools apart.
void Strukta::setMeshAction(bool on) {
    auto* a = qobject_cast<QAction*>(sender());
    // Like the drawing tools, a plate tool stays until another tool or Escape.
    if (!on && a && (a == actionDraw_plate || a == actionDelete_plate)) {
        a->setChecked(true);
        return;
    }
    // Mesh edit mode 1 draws plates, 2 deletes them and 0 is neither. Any other sender returns
    // before the exclusivity pass.
    if (a == actionDraw_plate)
        evolveScene->setMeshEditMode(on ? 1 : 0);
    else if (a == actionDelete_plate)
        evolveScene->setMeshEditMode(on ? 2 : 0);
    else
        return;
    applyToolExclusivity(a);
}

void Strukta::drawEvolvable(bool toggle) {
    // Only the toggle to checked acts. The unchecking half of a switch between region kinds
    // changes nothing.
    if (toggle)
        evolveScene->setEvolveMode(Design);
}

void Strukta::drawNonEvolvable(bool toggle) {
    if (toggle)
        evolveScene->setEvolveMode(NonDesign);
}

void Strukta::drawSubtraction(bool toggle) {
    if (toggle)
        evolveScene->setEvolveMode(Subtraction);
}

void Strukta::drawToggled(bool toggle) {
    // Hiding the toolbar puts the scene in NoShape but leaves the tool actions checked. Showing it
    // again restores the first checked tool found in the list below, or Select region when none
    // is.
    actionTable->drawingToolbar()->setVisible(toggle);
    if (!toggle) {
        evolveScene->setDrawShape(EvolveScene::NoShape);
        return;
    }
    for (QAction* a : {actionEllipse, actionRectangle, actionPolygon, actionSelect_region,
                       actionDraw_plate, actionDelete_plate, actionLoad, actionFreedom}) {
        if (a->isChecked()) {
            setDrawShape(a);
            applyToolExclusivity(a);
            return;
        }
    }
    applyToolExclusivity(actionSelect_region);
}

void Strukta::setAntiAliased(bool toggle) {
    evolveCanvas->setRenderHint(QPainter::Antialiasing, toggle);
}

// ---------------------------------------------------------------------------------------------
// Zoom and scale

void Strukta::pushZoom(double newZoom) {
    // Undo and redo change the canvas zoom behind the window's back; the canvas holds the truth.
    const double old = evolveCanvas->zoom();
    // QUndoStack::push runs the command's redo at once, so the ZoomCommand itself applies the new
    // zoom to the canvas.
    applicationUndoStack()->push(new ZoomCommand(evolveCanvas, old, newZoom));
}

double Strukta::zoomFactor() const {
    // Read from the canvas, because undo and redo change the zoom there without telling the
    // window.
    return evolveCanvas->zoom();
}

void Strukta::ZoomIn() {
    // Worked example: 1.0 becomes 1.1, and 1.1 becomes 1.2 after tidying.
    pushZoom(tidyZoom(evolveCanvas->zoom() + 0.1));
}

void Strukta::ZoomOut() {
    // Never goes below 0.2. For example, at 0.25 the raw 0.15 is raised to 0.2.
    pushZoom(tidyZoom(std::max(evolveCanvas->zoom() - 0.1, 0.2)));
}

void Strukta::ZoomFactor() {
    QInputDialog dialog(this);
    dialog.setWindowTitle(tr("Input Zoom factor"));
    // The range is said rather than silently enforced.
    dialog.setLabelText(
        tr("Please enter zoom factor") + QLatin1Char('\n') +
        tr("(from %1 to %2)").arg(EvolveCanvas::minimumZoom).arg(EvolveCanvas::maximumZoom));
    dialog.setInputMode(QInputDialog::DoubleInput);
    // The dialog itself holds the value within the canvas's zoom limits and to one decimal.
    dialog.setDoubleRange(EvolveCanvas::minimumZoom, EvolveCanvas::maximumZoom);
    dialog.setDoubleDecimals(1);
    dialog.setDoubleValue(evolveCanvas->zoom());
    // Cancelling leaves both the zoom and the undo stack untouched.
    if (dialog.exec() == QDialog::Accepted)
        pushZoom(dialog.doubleValue());
}

void Strukta::fitToWindow() {
    evolveCanvas->fitToWindow();
}

void Strukta::getWidthInMM() {
    // The dialog works in metres, shown as metresPerPixel times the scene width in pixels.
    const double width = evolveScene->sceneRect().width();
    QInputDialog dialog(this);
    dialog.setWindowTitle(tr("Width of display area"));
    dialog.setLabelText(tr("Please enter display area width"));
    dialog.setInputMode(QInputDialog::DoubleInput);
    dialog.setDoubleRange(0.1, 2147483647);
    dialog.setDoubleDecimals(2);
    // Worked example: a scene 1196 pixels wide at 0.01 metres per pixel shows 11.96 m. Entering
    // 23.92 sets 0.02 metres per pixel.
    dialog.setDoubleValue(metresPerPixel * width);
    if (auto* box = dialog.findChild<QDoubleSpinBox*>())
        box->setSuffix(QStringLiteral(" m"));
    // The width check keeps the division below from dividing by zero.
    if (dialog.exec() != QDialog::Accepted || width <= 0)
        return;
    const double answer = dialog.doubleValue();
    // Only a changed width marks the design modified.
    if (answer != metresPerPixel * width)
        markDesignChanged(); // the scale is part of the project, and not an undo step
    metresPerPixel = answer / width;
    // The scene then reports the change through mmInPixelChanged, which updates the status bar.
    evolveScene->setMmInPixel(metresPerPixel);
}

void Strukta::mmInPixelChanged(qreal) {
    // Reads back the scene's own stored value, so the window's copy and the status bar match it
    // exactly.
    metresPerPixel = evolveScene->mmInPixel();
    statusBarWidget->setMetresPerPixel(metresPerPixel);
}

// ---------------------------------------------------------------------------------------------
// Confirmations and commands routed to the scene

void Strukta::clearCanvas() {
    // The scene is cleared only on an explicit Yes.
    if (confirm(this, tr("Clear screen"),
                tr("Are you sure you want to completely clear the entire screen?")))
        evolveScene->clearScene();
}

void Strukta::clearMesh() {
    // Without a mesh there is nothing to clear, so no confirmation is shown.
    if (!evolveScene->hasMesh())
        return;
    if (confirm(this, tr("Clear mesh"), tr("Are you sure you want to clear the mesh?")))
        evolveScene->deleteMesh();
}

void Strukta::newproject() {
    // Unsaved work is offered for saving instead of the plain confirmation.
    if (session->isModified()) {
        // A false answer from the session stops the new design and leaves everything as it was.
        if (!session->maybeSave())
            return;
    } else if (!confirm(this, tr("New"), tr("Are you sure you want to start a new design?"))) {
        return;
    }
    // Resets in order: the scene's items and parameters, the load cases, the undo history, then
    // the design materials.
    evolveScene->clearScene();
    evolveScene->resetParameters();
    LoadCaseSet::of(evolveScene)->setCases({}, 1);
    // Clearing the stack keeps undo steps of the old design from being applied to the new one.
    applicationUndoStack()->clear();
    Materials::resetDesign();
    // Checking the Design kind goes through the toggled connection. The explicit call after it
    // sets the mode even if the action was already checked.
    action("actionDraw_Evolvable")->setChecked(true);
    evolveScene->setEvolveMode(Design);
    resetView();
    // An empty name marks a new design with no file.
    session->setCurrentFile(QString());
}

void Strukta::resetView() {
    // Set directly on the canvas rather than through pushZoom, so resetting the view is not an
    // undo step.
    evolveCanvas->setZoom(1.0);
    evolveCanvas->centerOn(0, 0);
    selectRegionTool();
}

void Strukta::deleteSelection() {
    evolveScene->deleteSelection();
}

void Strukta::drawMesh() {
    evolveScene->generateMesh();
}

void Strukta::cut() {
    evolveScene->cut();
}

void Strukta::copy() {
    evolveScene->copy();
}

void Strukta::paste() {
    evolveScene->paste();
}

// The runs belong to the mesh (its engine link). There is one workspace, so one run at a time.
EvolveMesh* Strukta::meshReadyToRun(const QString& title) {
    // The tool returns to Select region even when the run is refused.
    selectRegionTool();
    // Only one run may proceed at a time, across all meshes.
    if (EngineRun::anyRunning()) {
        QMessageBox::information(this, title,
                                 tr("A TOPAX run is in progress. Wait until it ends or stop it "
                                    "before starting another one."));
        return nullptr;
    }
    EvolveMesh* mesh = evolveScene->meshItem();
    // A missing mesh is reported here, and the caller receives null and does nothing.
    if (!mesh)
        QMessageBox::warning(this, title,
                             tr("There is no mesh to run. Draw a design region and generate a "
                                "mesh first (Draw Mesh)."));
    return mesh;
}

void Strukta::doFEA() {
    if (EvolveMesh* mesh = meshReadyToRun(tr("Carry out FEA")))
        EngineLink::of(mesh)->runAnalysis();
}

void Strukta::doESO() {
    // Unlike the analysis, the optimization receives the window as a parent for whatever it shows.
    if (EvolveMesh* mesh = meshReadyToRun(tr("Start TOPAX")))
        EngineLink::of(mesh)->startOptimization(this);
}

void Strukta::movieStopped() {
    actionMovie->setChecked(false);
}

void Strukta::setProperties() {
    // The materials are saved with the project but are no undo step; results computed with the
    // old ones are out of date.
    if (Property::editDesignMaterial(this)) {
        // The mesh is flagged as changed, so results computed with the old material count as out
        // of date.
        markDesignChanged();
        if (EvolveMesh* mesh = evolveScene->meshItem())
            mesh->setModelChanged(true);
    }
}

void Strukta::setPlateThickness() {
    // The dialog lives on the stack; the layout, spin box and buttons are parented to it and go
    // with it.
    QDialog dialog(this);
    dialog.setWindowTitle(tr("Plate thickness"));
    auto* layout = new QFormLayout(&dialog);
    auto* thickness = new NumberSpinBox(&dialog);
    thickness->setObjectName(QStringLiteral("thicknessBox"));
    // The engine needs a positive thickness; a metre-thick plate is its default.
    thickness->setRange(1e-9, 1e6);
    thickness->setSuffix(QStringLiteral(" m"));
    thickness->setValue(evolveScene->plateThickness());
    layout->addRow(tr("Thickness of the plates"), thickness);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    NumberSpinBox::guard(buttons);
    // Cancelling, or accepting the same value, changes nothing and does not mark the design
    // modified.
    if (dialog.exec() != QDialog::Accepted || thickness->value() == evolveScene->plateThickness())
        return;
    // Saved with the project, and no undo step, as the materials.
    evolveScene->setPlateThickness(thickness->value());
    markDesignChanged();
}

void Strukta::showStresses(bool checked) {
    evolveScene->showStresses(checked);
}

void Strukta::showDisplacements(bool checked) {
    evolveScene->showDisplacements(checked);
}

void Strukta::stressLoaded(bool enabled) {
    // Keeps the Show Stresses toggle matching the scene's report of whether stresses are loaded.
    actionShow_Stresses->setChecked(enabled);
}

void Strukta::displacementLoaded(bool enabled) {
    actionShow_Displacements->setChecked(enabled);
}

void Strukta::save() {
    session->save();
}

void Strukta::open() {
    const QString name = QFileDialog::getOpenFileName(this, tr("Choose file to import"), QString(),
                                                      tr("XML file (*.xml)"));
    // The dialog returns an empty name on cancel.
    if (!name.isEmpty())
        openProject(name);
}

void Strukta::openRecent(const QString& path) {
    // A vanished file is dropped from the recent list before the warning, so it does not come
    // back.
    if (!QFileInfo::exists(path)) {
        session->recentProjects()->remove(path);
        QMessageBox::warning(this, tr("Open Recent"),
                             tr("The project %1 no longer exists.\nIt is removed from the recent "
                                "projects.")
                                 .arg(QDir::toNativeSeparators(path)));
        return;
    }
    openProject(path);
}

void Strukta::openProject(const QString& path) {
    // The user is offered a chance to save before the new file is read. A refusal, or a file that
    // cannot be read, leaves the current design in place.
    if (!session->maybeSave())
        return;
    if (!ProjectFile::openWithMessages(this, evolveScene, path))
        return;
    // The entries follow the order Design, NonDesign, Subtraction and are indexed by the scene's
    // mode. A mode outside that range leaves the kind actions as they are.
    static const char* const kindActions[] = {"actionDraw_Evolvable", "actionDraw_non_evolvable",
                                              "actionSubtraction"};
    const int kind = evolveScene->evolveMode();
    if (kind >= Design && kind <= Subtraction)
        action(kindActions[kind])->setChecked(true);
    resetView();
    // The absolute path is stored, so the title and recent list do not depend on how the file was
    // named.
    session->setCurrentFile(QFileInfo(path).absoluteFilePath());
}

// ---------------------------------------------------------------------------------------------
// Unsaved work

QString Strukta::currentFile() const {
    return session->currentFile();
}

bool Strukta::isDesignModified() const {
    return session->isModified();
}

void Strukta::closeEvent(QCloseEvent* event) {
    // A run in progress is stopped and unsaved work is left only when the user agrees to both.
    if (EngineRun::anyRunning() &&
        !confirm(this, tr("Quit"), tr("A TOPAX run is in progress. Stop it and quit?"))) {
        // Ignoring the event keeps the window open and the run going.
        event->ignore();
        return;
    }
    if (!session->maybeSave()) {
        event->ignore();
        return;
    }
    // Runs are stopped only after both questions were answered in favour of closing.
    EngineRun::stopAll();
    // No box or window of the program outlives the main window.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Every other visible top-level window, such as a plot or dialog, is closed with the main
        // window.
        if (widget != this && widget->isVisible())
            widget->close();
    }
    event->accept();
}

void Strukta::quitProgram() {
    // Through close(), so that unsaved work is asked about; other windows (plots) go too.
    if (close())
        QCoreApplication::quit();
}

// Saving the model text is the model writer's (engine link); until it is wired this command does
// nothing rather than ask for a file in vain.
void Strukta::exportModel() {
    // Without a mesh the command returns silently.
    if (EvolveMesh* mesh = evolveScene->meshItem())
        ModelWriter::exportModel(mesh, this);
}

void Strukta::exportDesign() {
    EvolveMesh* mesh = evolveScene->meshItem();
    if (!mesh) {
        QMessageBox::information(this, tr("Export Design"),
                                 tr("There is no mesh to export. Generate a mesh first."));
        return;
    }
    // The export is built from the mesh, the scene's scale and its rectangle. The dialog then
    // writes it to the chosen file.
    const DesignExport design(mesh, evolveScene->mmInPixel(), evolveScene->sceneRect());
    DesignExportDialog dialog(design, this);
    if (dialog.exec() == QDialog::Accepted)
        statusBar()->showMessage(
            tr("Design exported to %1: %2")
                .arg(dialog.fileName(), DesignExport::describe(dialog.written())),
            10000);
}

void Strukta::importModel() {
    const QString path = QFileDialog::getOpenFileName(this, tr("Select model file"), QString(),
                                                      tr("Text files (*.txt)"));
    // The file is chosen before the save offer, so cancelling the file dialog asks nothing.
    if (path.isEmpty() || !session->maybeSave())
        return;
    QString error;
    // On failure the importer fills in the error text, which is shown as is.
    if (!ModelImport::importFile(evolveScene, path, &error)) {
        QMessageBox::warning(this, tr("Import Model"), error);
        return;
    }
    resetView();
    // Only the file name, not the full path, is handed to the session.
    session->setImportedDesign(QFileInfo(path).fileName());
}

void Strukta::about() {
    QMessageBox::about(
        QApplication::activeWindow() ? QApplication::activeWindow() : this, tr("About Strukta"),
        tr("Strukta V1.0\n\n"
           "A workbench for two-dimensional topology optimization by bi-directional "
           "evolutionary structural optimization.\n\n"
           "Draw a design domain, mesh it, apply loads and constraints, then run one finite "
           "element analysis or a whole optimization with the TOPAX engine."));
}

void Strukta::getstarted() {
    // The guide is compiled into the program and written out next to the workspace, so it
    // opens the same way from a build tree and from an installed program.
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Manual";
    const QString path = dir + "/Strukta_Getting_Started.html";
    QDir().mkpath(dir);
    // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
    QFile::remove(path);
    bool ok = QFile::copy(":/Strukta/Manual/getting-started.html", path);
    if (ok)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther);
    // Without a browser to hand it to, the guide opens in a window of its own.
    if (!ok || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        GuideWindow::showGuide(this);
}

void Strukta::print() {
    // Print and Print Setup share one printer object, created on first use. The destructor
    // releases it before the widgets go.
    if (!printer)
        printer = std::make_unique<CanvasPrinter>();
    if (printer->print(evolveScene, this))
        statusBar()->showMessage(tr("The drawing area was sent to the printer."), 5000);
}

void Strukta::printSetup() {
    if (!printer)
        printer = std::make_unique<CanvasPrinter>();
    printer->pageSetup(this);
}
