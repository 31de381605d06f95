/*
 * Drives one main window through its actions, menus, toolbars, dialogs and scene signals. Every
 * test function, and every data row of the data-driven ones, gets its own window: init clears the
 * shared undo stack, resets the design material and builds the window, and cleanup clears the
 * stack again before deleting it. Actions that open a modal dialog block inside trigger(), so each
 * answer is queued first by a polling timer that acts on the active modal widget once it appears.
 * Data-driven tests pair a _data method that adds rows with a body that reads them through QFETCH.
 * actionTable goes further and uses the row name itself as the action's object name.
 */
#include "app/mainwindow.h"
#include "drawing/evolvecanvas.h"
#include "drawing/evolverectangle.h"
#include "drawing/evolvestatusbar.h"
#include "drawing/griditem.h"
#include "engine_link/materials.h"
#include "project/undostack.h"

#include <QActionGroup>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGraphicsSceneMouseEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>
#include <QtTest>

#include <functional>

// The main window driven through its actions: the action table, menus and toolbars, the drawing
// tool rule, zoom with undo, and the confirmations and dialogs the window shows itself.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test function, so the environment and application names are in
    // place before any window is built.
    void initTestCase();
    void init();
    void cleanup();

    void actionTable_data();
    void actionTable();
    void everyIconFileLoads();
    void menusAndToolbars();
    void windowStartsMaximizedWithSceneFittingTheView();
    void regionKindsAreExclusive();
    void toolRule_data();
    void toolRule();
    void drawingToolClearsSelectionAndDisplacements();
    void zoom_data();
    void zoom();
    void displayWidth_data();
    void displayWidth();
    void clearScreenAsksFirst_data();
    void clearScreenAsksFirst();
    void newDesignResetsEverything();
    void sceneSignalsReachWindow();
    void hoverShowsCoordinates();
    void aboutBox();

private:
    // Owned through a raw pointer: created in init and deleted in cleanup. Between test functions
    // it is null.
    Strukta* window = nullptr;
    // Lives for the whole test run. initTestCase points XDG_DATA_HOME at it, so data paths resolve
    // inside it.
    QTemporaryDir dataHome;
};

namespace {

// Runs `act` on the next modal dialog as soon as it is open. Dialogs block in exec(), so the
// answer has to be queued before the action that opens them.
void answerNextDialog(std::function<void(QWidget*)> act) {
    // Has no parent. It deletes itself through deleteLater once it has answered a modal or run out
    // of ticks.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // 500 ticks of 10 ms each, about five seconds of polling before the timer gives up without
    // acting. The count sits in a shared_ptr because the lambda captures by value and is not
    // mutable, yet it must count down across ticks.
    auto remaining = std::make_shared<int>(500);
    QObject::connect(timer, &QTimer::timeout, [timer, act, remaining] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before act runs, so each call answers at most one dialog, even if act itself
            // processes events.
            timer->stop();
            timer->deleteLater();
            act(modal);
        } else if (--*remaining == 0) {
            timer->stop();
            timer->deleteLater();
        }
    });
    // Starting only schedules the ticks. They fire once the caller's action enters a dialog's
    // exec() loop, or during any later event processing.
    timer->start();
}

// Answers the next message box by clicking the given standard button. Before clicking, it records
// the default button and the "title|text" string when those out pointers are given. The pointers
// are captured by value, so what they point at must outlive the dialog.
void clickMessageBox(QMessageBox::StandardButton which, QMessageBox::StandardButton* defaultSeen,
                     QString* textSeen = nullptr) {
    answerNextDialog([=](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return w->close();
        if (defaultSeen)
            *defaultSeen = box->standardButton(box->defaultButton());
        if (textSeen)
            *textSeen = box->windowTitle() + "|" + box->text();
        // The box must offer the requested button, because the button is looked up among the box's
        // own standard buttons.
        box->button(which)->click();
        return true;
    });
}

void answerInputDialog(double value, bool accept) {
    answerNextDialog([=](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        if (!dialog)
            return void(w->close());
        dialog->setDoubleValue(value);
        accept ? dialog->accept() : dialog->reject();
    });
}

// Fills the spin boxes of a load dialog in order and accepts or cancels it; for a constraint
// dialog checks the radio button with the given index.
void answerToolDialog(QList<double> values, int radio, bool accept) {
    answerNextDialog([=](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog)
            return void(w->close());
        const QList<QDoubleSpinBox*> boxes = dialog->findChildren<QDoubleSpinBox*>();
        // Values go to spin boxes by position in findChildren's list. Extra values, or extra
        // boxes, are left as they are.
        for (int i = 0; i < values.size() && i < boxes.size(); ++i)
            boxes[i]->setValue(values[i]);
        const QList<QRadioButton*> radios = dialog->findChildren<QRadioButton*>();
        // An index of -1, or one past the last button, leaves every radio button as the dialog set
        // it.
        if (radio >= 0 && radio < radios.size())
            radios[radio]->setChecked(true);
        accept ? dialog->accept() : dialog->reject();
    });
}

// Object names of a widget's actions, "|" for separators.
QStringList actionNames(const QWidget* widget) {
    // Separators have no object name, so they are written as "|". That lets a comparison also
    // check where each group of actions breaks.
    QStringList names;
    for (QAction* a : widget->actions())
        names << (a->isSeparator() ? QString("|") : a->objectName());
    return names;
}

// The checkable tool actions. toolRule requires that exactly one of these is left checked after
// every row.
const QStringList toolNames{"actionEllipse",
                            "actionCircle",
                            "actionSquare",
                            "actionRectangle",
                            "actionPolygon",
                            "actionSelect_region",
                            "actionDraw_plate",
                            "actionDelete_plate",
                            "actionLoad",
                            "actionFreedom",
                            "actionFreedomRectSelect",
                            "actionDistributedLoad"};

} // namespace

void TestMainWindow::initTestCase() {
    QVERIFY(dataHome.isValid());
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    QApplication::setApplicationName("Strukta");
    QApplication::setOrganizationName("Northfold");
}

void TestMainWindow::init() {
    applicationUndoStack()->clear();
    Materials::resetDesign();
    window = new Strukta;
}

void TestMainWindow::cleanup() {
    // Commands may hold the window's items: they go before the scene does.
    applicationUndoStack()->clear();
    delete window;
    window = nullptr;
}

// Each row's name is an action's object name. actionTable finds the action by it through
// currentDataTag.
void TestMainWindow::actionTable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("iconText");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("icon"); // empty: none
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    // The trailing flags default to a plain, enabled, non-checkable action, so only checkable rows
    // pass them.
    auto row = [](const char* name, QString text, QString tip, QString iconText, QString key,
                  QString icon, bool checkable = false, bool checked = false, bool enabled = true) {
        QTest::newRow(name) << text << tip << iconText << key << icon << checkable << checked
                            << enabled;
    };
    // The tool tip is the text without '&' and the shortcut; Qt derives a missing icon text
    // from the text.
    row("actionNew", "&New", "New (Ctrl+N)", "New", "Ctrl+N", "");
    row("actionOpen", "&Open", "Open (Ctrl+O)", "Open", "Ctrl+O", "");
    row("action_Save", "&Save", "Save (Ctrl+S)", "Save", "Ctrl+S", "");
    row("action_Print", "&Print", "Print (Ctrl+P)", "Print", "Ctrl+P", "");
    row("actionP_rint_Setup", "P&rint Setup", "Print Setup", "Print Setup", "", "");
    row("actionE_xit", "E&xit", "Exit (Ctrl+Q)", "Exit", "Ctrl+Q", "");
    row("actionCut", "Cu&t", "Cut (Ctrl+X)", "Cut", "Ctrl+X", "");
    row("action_Copy", "&Copy", "Copy (Ctrl+C)", "Copy", "Ctrl+C", "");
    row("actionPaste", "&Paste", "Paste (Ctrl+V)", "Paste", "Ctrl+V", "");
    row("actionDelete", "&Delete", "Delete (Del)", "Delete", "Del", "");
    row("actionHelp", "&Getting Started", "Getting Started (F1)", "Getting Started", "F1", "");
    row("actionAbout", "&About", "About", "About", "", "");
    // QKeySequence reads "Ctrl++" as Ctrl with the plus key, and "Ctrl+-" as Ctrl with the minus
    // key.
    row("actionZoom_In", "Zoom &In", "Zoom In (Ctrl++)", "Zoom In", "Ctrl++", "zoomin.png");
    row("actionZoom_Out", "Zoom &Out", "Zoom Out (Ctrl+-)", "Zoom Out", "Ctrl+-", "zoomout.png");
    row("actionZoom_Factor", "&Zoom Factor", "Zoom Factor", "Zoom Factor", "", "zoomfactor.png");
    row("actionFit_to_Window", "&Fit to Window", "Fit to Window (Ctrl+0)", "Fit to Window",
        "Ctrl+0", "zoomfit.png");
    row("actionDraw", "Draw", "Draw", "Draw", "", "Draw.png", true);
    // Among the checkable actions, only three rows start checked: this one, actionSelect_region
    // and actionAnti_Aliasing.
    row("actionDraw_Evolvable", "Draw &designable region", "Draw designable region (D)",
        "Draw Design", "D", "evolvable.png", true, true);
    row("actionDraw_non_evolvable", "Draw &non-designable region", "Draw non-designable region (N)",
        "Draw Non-Design", "N", "Non-evolvable.png", true);
    row("actionEllipse", "&Ellipse", "Ellipse (E)", "Ellipse", "E", "ellipse.png", true);
    row("actionRectangle", "&Rectangle", "Rectangle (R)", "Rectangle", "R", "rectangle.png", true);
    row("actionPolygon", "&Polygon (ctrl-click to complete)",
        "Polygon (ctrl-click to complete) (P)", "Polygon", "P", "polygon.png", true);
    row("actionSelect_region", "&Select region", "Select region (S)", "Select region", "S",
        "selectregion.png", true, true);
    row("actionClear_screen", "C&lear screen", "Clear screen", "Clear screen", "",
        "clearscreen.png");
    row("actionAnti_Aliasing", "Anti-Aliasing", "Anti-Aliasing", "Anti-Aliasing", "", "", true,
        true);
    row("actionWidth_mm", "Specify display &width", "Specify display width",
        "Specify display width", "", "widthmm.png");
    row("actionDraw_Mesh", "&Generate finite element mesh", "Generate finite element mesh (G)",
        "Draw Mesh", "G", "createmesh.png");
    row("actionDelete_plate", "Dele&te elements from mesh", "Delete elements from mesh (T)",
        "Delete plate", "T", "deleteplate.png", true);
    row("actionClear_Mesh", "Delete entire finite element &mesh",
        "Delete entire finite element mesh", "Clear Mesh", "", "clearmesh.png");
    row("actionDraw_plate", "&Add new elements to mesh", "Add new elements to mesh (A)",
        "Draw plate", "A", "createplate.png", true);
    row("actionLoad", "Apply point &load", "Apply point load (L)", "Apply load", "L", "load.png",
        true);
    row("actionFreedom", "Apply constraint to &individual nodes",
        "Apply constraint to individual nodes (I)", "Apply freedom condition", "I", "freedom.png",
        true);
    row("actionDistributedLoad", "Apply distri&buted Load", "Apply distributed Load (B)",
        "Distributed Load", "B", "distributedload.png", true);
    row("actionFEA", "Carry out &FEA", "Carry out FEA (F5)", "FEA", "F5", "fea.png");
    row("actionESO", "Start TOPA&X", "Start TOPAX (F6)", "TOPAX", "F6", "Opt.png");
    row("actionUnEvolve", "Show i&ntermediate design", "Show intermediate design",
        "Show intermediate design", "", "Interm.png");
    row("actionPlot", "&Plot TOPAX histories", "Plot TOPAX histories", "Plot", "", "plot.png");
    row("actionMovie", "&Movie", "Movie", "Movie", "", "movie.png", true);
    row("actionRevert", "Re&vert", "Revert", "Revert", "", "revert.png");
    row("actionSavePicture", "Save display area to an image &file",
        "Save display area to an image file", "Save picture", "", "SaveScreenshot.png");
    row("actionSet_Property", "Set material propert&y", "Set material property (Y)",
        "Set material property", "Y", "setProperties.PNG");
    row("actionShow_Stresses", "Show s&tresses", "Show stresses", "Show Stresses", "",
        "showstresses.PNG", true);
    row("actionShow_Displacements", "Show &displacements", "Show displacements",
        "Show Displacements", "", "showdisplacements.PNG", true);
    row("actionCircle", "Draw &circle", "Draw circle (C)", "Draw Circle", "C", "circle.png", true);
    row("actionGrid_Width", "&Grid Width", "Grid Width", "Grid Width", "", "gridwidthmm.PNG");
    row("actionShow_Grid", "Show g&rid", "Show grid", "Show Grid", "", "gridon.PNG", true);
    row("actionSquare", "Draw S&quare", "Draw Square (Q)", "Draw Square", "Q", "square.png", true);
    row("actionSubtraction", "S&ubtraction", "Subtraction (U)", "Subtraction", "U", "subtract.PNG",
        true);
    row("actionFreedomRectSelect", "Apply constraint to multiple n&odes",
        "Apply constraint to multiple nodes (O)", "Multiple Freedom Node", "O", "multifreedoms.PNG",
        true);
    row("actionExport_Model", "Export &Model", "Export Model", "Export Model", "", "");
    row("actionImport_Model", "&Import Model", "Import Model", "Import Model", "", "");
    row("actionExport_Design", "Export &Design...", "Export Design...", "Export Design", "", "");
}

void TestMainWindow::actionTable() {
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(QString, iconText);
    QFETCH(QString, shortcut);
    QFETCH(QString, icon);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, enabled);
    // currentDataTag is the row name, so a row whose name matches no action fails here.
    QAction* a = window->action(QTest::currentDataTag());
    QVERIFY(a);
    QCOMPARE(a->text(), text);
    QCOMPARE(a->toolTip(), toolTip);
    QCOMPARE(a->iconText(), iconText);
    // Compared as parsed sequences. An empty string gives the empty sequence, which matches an
    // action with no shortcut.
    QCOMPARE(a->shortcut(), QKeySequence(shortcut));
    QCOMPARE(a->isCheckable(), checkable);
    QCOMPARE(a->isChecked(), checked);
    QCOMPARE(a->isEnabled(), enabled);
    // An action has an icon exactly when its row names an icon file.
    QCOMPARE(a->icon().isNull(), icon.isEmpty());
    if (!icon.isEmpty()) {
        // The named file must exist under the resource prefix. The icon must also render at 24 x
        // 24 in the normal, off state.
        QVERIFY2(QFile::exists(":/Strukta/Resources/" + icon), qPrintable(icon));
        QVERIFY(!a->icon().pixmap(24, 24, QIcon::Normal, QIcon::Off).isNull());
    }
}

void TestMainWindow::everyIconFileLoads() {
    // Every file in the resource directory. Requiring at least 40 catches a resource set that is
    // empty or only partly built.
    const QStringList files = QDir(":/Strukta/Resources").entryList(QDir::Files);
    QVERIFY(files.size() >= 40);
    for (const QString& name : files) {
        // Loading a resource path through QImage goes through the image format plugins. A file
        // that cannot be decoded fails here, reported under its own name.
        const QImage image(":/Strukta/Resources/" + name);
        QVERIFY2(!image.isNull(), qPrintable(name));
    }
    // The constraint marker is drawn at its own size into an 18 x 18 icon.
    QCOMPARE(QImage(":/Strukta/Resources/fixed.png").size(), QSize(18, 18));
    QVERIFY(!window->windowIcon().isNull());
    // The getting-started guide travels inside the program.
    QFile guide(":/Strukta/Manual/getting-started.html");
    QVERIFY(guide.open(QIODevice::ReadOnly));
    QVERIFY(guide.readAll().contains("Getting Started"));
    // The two result actions look different when switched on.
    for (const char* name : {"actionShow_Stresses", "actionShow_Displacements"}) {
        const QIcon icon = window->action(name)->icon();
        QVERIFY(icon.pixmap(24, 24, QIcon::Normal, QIcon::On).toImage() !=
                icon.pixmap(24, 24, QIcon::Normal, QIcon::Off).toImage());
    }
}

void TestMainWindow::menusAndToolbars() {
    // "[*]" is the placeholder where QWidget shows the window-modified marker.
    QCOMPARE(window->windowTitle(), QString("Strukta[*]"));
    QStringList menuTitles;
    for (QAction* a : window->menuBar()->actions())
        menuTitles << a->text();
    QCOMPARE(menuTitles, QStringList({"&File", "&Edit", "&View", "&Draw", "&Help"}));

    auto menu = [this](const char* name) { return window->findChild<QMenu*>(name); };
    auto toolbar = [this](const char* name) { return window->findChild<QToolBar*>(name); };
    QCOMPARE(actionNames(menu("menuFile")),
             QStringList({"actionNew", "actionOpen", "actionOpen_Recent", "|", "action_Save", "|",
                          "action_Print", "actionP_rint_Setup", "|", "actionSavePicture",
                          "actionExport_Model", "actionImport_Model", "actionExport_Design", "|",
                          "actionE_xit"}));
    QCOMPARE(actionNames(menu("menuEdit")),
             QStringList({"actionCut", "action_Copy", "actionPaste", "actionDelete", "|",
                          "actionClear_screen", "|", "actionPlate_Thickness", "|", "actionUndo",
                          "actionRedo"}));
    QCOMPARE(
        actionNames(menu("menuView")),
        QStringList({"actionZoom_In", "actionZoom_Out", "actionZoom_Factor", "actionFit_to_Window",
                     "|", "actionWidth_mm", "actionGrid_Width", "actionShow_Grid", "|",
                     "actionShow_Displacements", "actionShow_Stresses", "|", "actionUnEvolve",
                     "actionPlot", "actionMovie", "actionRevert", "|", "actionLoad_cases"}));
    // The Draw menu is checked against the draw toolbar, whose full list follows. The two must
    // hold the same actions in the same order.
    QCOMPARE(actionNames(menu("menuDraw")), actionNames(toolbar("drawToolbar")));
    QCOMPARE(actionNames(menu("menuHelp")), QStringList({"actionHelp", "actionAbout"}));
    QCOMPARE(
        actionNames(toolbar("mainToolBar")),
        QStringList({"actionZoom_In", "actionZoom_Out", "actionZoom_Factor", "actionFit_to_Window",
                     "|", "actionSavePicture", "|", "actionWidth_mm", "actionGrid_Width",
                     "actionShow_Grid", "|", "actionClear_screen", "actionUndo", "actionRedo"}));
    QCOMPARE(actionNames(toolbar("drawToolbar")), QStringList({"actionDraw_Evolvable",
                                                               "actionDraw_non_evolvable",
                                                               "actionSubtraction",
                                                               "|",
                                                               "actionSelect_region",
                                                               "actionRectangle",
                                                               "actionSquare",
                                                               "actionEllipse",
                                                               "actionCircle",
                                                               "actionPolygon",
                                                               "|",
                                                               "actionDraw_Mesh",
                                                               "actionDelete_plate",
                                                               "actionDraw_plate",
                                                               "actionClear_Mesh",
                                                               "|",
                                                               "actionFreedom",
                                                               "actionFreedomRectSelect",
                                                               "actionLoad",
                                                               "actionDistributedLoad",
                                                               "actionSet_Property",
                                                               "|",
                                                               "actionFEA",
                                                               "actionESO"}));
    QCOMPARE(actionNames(toolbar("esoToolbar")),
             QStringList({"actionShow_Displacements", "actionShow_Stresses", "|", "actionUnEvolve",
                          "actionPlot", "actionMovie", "actionRevert"}));
    QCOMPARE(toolbar("mainToolBar")->windowTitle(), QString("Main Toolbar"));
    QCOMPARE(toolbar("drawToolbar")->windowTitle(), QString("Draw/Run Toolbar"));
    QCOMPARE(toolbar("esoToolbar")->windowTitle(), QString("View Toolbar"));

    // All three at the top; the Draw/Run Toolbar starts its own row; the View Toolbar waits
    // for results.
    for (const char* name : {"mainToolBar", "drawToolbar", "esoToolbar"})
        QCOMPARE(window->toolBarArea(toolbar(name)), Qt::TopToolBarArea);
    QVERIFY(!window->toolBarBreak(toolbar("mainToolBar")));
    QVERIFY(window->toolBarBreak(toolbar("drawToolbar")));
    QVERIFY(!window->toolBarBreak(toolbar("esoToolbar")));
    QVERIFY(toolbar("mainToolBar")->isVisible());
    QVERIFY(toolbar("drawToolbar")->isVisible());
    QVERIFY(toolbar("esoToolbar")->isHidden());
    // With a toolbar break before it, the draw toolbar sits on a lower row than the main toolbar.
    QVERIFY(toolbar("drawToolbar")->y() > toolbar("mainToolBar")->y());

    // The two actions that are in no menu or toolbar.
    for (const char* name : {"actionDraw", "actionAnti_Aliasing"})
        QVERIFY(window->action(name)->associatedObjects().size() == 0);

    // Undo and redo use the standard keys; redo Ctrl+Y as well.
    QCOMPARE(window->action("actionUndo")->shortcuts(),
             QKeySequence::keyBindings(QKeySequence::Undo));
    const QList<QKeySequence> redo = window->action("actionRedo")->shortcuts();
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Redo))
        QVERIFY(redo.contains(keys));
    // Ctrl+Y is required on top of whatever the platform's standard redo bindings are.
    QVERIFY(redo.contains(QKeySequence("Ctrl+Y")));
}

void TestMainWindow::windowStartsMaximizedWithSceneFittingTheView() {
    QVERIFY(window->isVisible());
    QVERIFY(window->windowState() & Qt::WindowMaximized);
    const QSize viewport = window->canvas()->maximumViewportSize();
    // The scene rect is the viewport's largest size, 4 pixels smaller in each direction. This
    // holds only once the window has been shown maximized.
    QCOMPARE(window->scene()->sceneRect(),
             QRectF(0, 0, viewport.width() - 4, viewport.height() - 4));
    QVERIFY(!window->scene()->grid()->isShown());
    QVERIFY(!window->action("actionShow_Grid")->isChecked());
    QCOMPARE(window->scene()->drawShape(), EvolveScene::Select);
    QVERIFY(window->canvas()->renderHints() & QPainter::Antialiasing);
    // The scene keeps the physical width: the window and the status bar follow its scale.
    QCOMPARE(window->mmInPixel(), window->scene()->mmInPixel());
    QCOMPARE(window->evolveStatusBar()->metresPerPixelValue(), window->scene()->mmInPixel());
}

void TestMainWindow::regionKindsAreExclusive() {
    QAction* design = window->action("actionDraw_Evolvable");
    QAction* nonDesign = window->action("actionDraw_non_evolvable");
    QAction* subtraction = window->action("actionSubtraction");
    auto checked = [&] {
        return QList<bool>{design->isChecked(), nonDesign->isChecked(), subtraction->isChecked()};
    };
    // The three region actions act as an exclusive group. Triggering one unchecks the other two
    // and sets the scene's evolve mode to match.
    QCOMPARE(checked(), QList<bool>({true, false, false}));
    nonDesign->trigger();
    QCOMPARE(checked(), QList<bool>({false, true, false}));
    // evolveMode returns an int, so it is compared with the unscoped Design, NonDesign and
    // Subtraction values cast to int.
    QCOMPARE(window->scene()->evolveMode(), int(NonDesign));
    subtraction->trigger();
    QCOMPARE(checked(), QList<bool>({false, false, true}));
    QCOMPARE(window->scene()->evolveMode(), int(Subtraction));
    subtraction->trigger(); // clicking the checked one keeps it
    QCOMPARE(checked(), QList<bool>({false, false, true}));
    design->trigger();
    QCOMPARE(checked(), QList<bool>({true, false, false}));
    QCOMPARE(window->scene()->evolveMode(), int(Design));
}

// A dialog answer for the load and constraint tools: none, or values and accept/cancel.
struct DialogAnswer {
    // When false, the action opens no dialog and nothing is queued. The other fields matter only
    // when it is true.
    bool expected = false;
    QList<double> values;
    // -1 checks no radio button. For constraint dialogs, it is the index of the button to check.
    int radio = -1;
    bool accept = true;
};
// Lets QTest::addColumn and QFETCH carry the struct as a column type.
Q_DECLARE_METATYPE(DialogAnswer)

void TestMainWindow::toolRule_data() {
    QTest::addColumn<QStringList>("triggers");
    QTest::addColumn<DialogAnswer>("answer"); // for the last trigger
    QTest::addColumn<QString>("checkedTool"); // the one tool left checked
    QTest::addColumn<int>("mode");
    // A default answer, for rows whose actions open no dialog.
    const DialogAnswer none;
    QTest::newRow("rectangle") << QStringList{"actionRectangle"} << none << "actionRectangle"
                               << int(EvolveScene::Rectangle);
    QTest::newRow("ellipse") << QStringList{"actionEllipse"} << none << "actionEllipse"
                             << int(EvolveScene::Ellipse);
    QTest::newRow("square") << QStringList{"actionSquare"} << none << "actionSquare"
                            << int(EvolveScene::Square);
    QTest::newRow("circle") << QStringList{"actionCircle"} << none << "actionCircle"
                            << int(EvolveScene::Circle);
    QTest::newRow("polygon") << QStringList{"actionPolygon"} << none << "actionPolygon"
                             << int(EvolveScene::Polygon);
    QTest::newRow("rectangle then ellipse") << QStringList{"actionRectangle", "actionEllipse"}
                                            << none << "actionEllipse" << int(EvolveScene::Ellipse);
    QTest::newRow("rectangle chosen again stays")
        << QStringList{"actionRectangle", "actionRectangle"} << none << "actionRectangle"
        << int(EvolveScene::Rectangle);
    QTest::newRow("select clicked while checked stays")
        << QStringList{"actionSelect_region"} << none << "actionSelect_region"
        << int(EvolveScene::Select);
    // The mesh-editing tools keep their action checked while the scene's draw shape is NoShape.
    QTest::newRow("draw plate leaves no drawing mode")
        << QStringList{"actionEllipse", "actionDraw_plate"} << none << "actionDraw_plate"
        << int(EvolveScene::NoShape);
    QTest::newRow("delete plate chosen again stays")
        << QStringList{"actionDelete_plate", "actionDelete_plate"} << none << "actionDelete_plate"
        << int(EvolveScene::NoShape);
    QTest::newRow("point load accepted")
        << QStringList{"actionLoad"} << DialogAnswer{true, {100, -50}, -1, true} << "actionLoad"
        << int(EvolveScene::PointLoad);
    // A point load dialog that is cancelled, or accepted with both forces zero, leaves the load
    // tool unchecked and returns to select.
    QTest::newRow("point load cancelled")
        << QStringList{"actionLoad"} << DialogAnswer{true, {100, -50}, -1, false}
        << "actionSelect_region" << int(EvolveScene::Select);
    QTest::newRow("point load with zero forces")
        << QStringList{"actionLoad"} << DialogAnswer{true, {0, 0}, -1, true}
        << "actionSelect_region" << int(EvolveScene::Select);
    // The rectangle is triggered first. Only the last trigger, the distributed load, gets the
    // queued dialog answer.
    QTest::newRow("distributed load accepted")
        << QStringList{"actionRectangle", "actionDistributedLoad"}
        << DialogAnswer{true, {0, 10}, -1, true} << "actionDistributedLoad"
        << int(EvolveScene::DistributedLoad);
    // Constraint rows fill no spin boxes. Only the radio index is applied before the dialog is
    // accepted.
    QTest::newRow("constraint accepted")
        << QStringList{"actionFreedom"} << DialogAnswer{true, {}, 2, true} << "actionFreedom"
        << int(EvolveScene::Freedom);
    QTest::newRow("multiple constraints accepted")
        << QStringList{"actionFreedomRectSelect"} << DialogAnswer{true, {}, 0, true}
        << "actionFreedomRectSelect" << int(EvolveScene::FreedomRect);
    QTest::newRow("multiple constraints cancelled")
        << QStringList{"actionFreedomRectSelect"} << DialogAnswer{true, {}, 0, false}
        << "actionSelect_region" << int(EvolveScene::Select);
}

void TestMainWindow::toolRule() {
    QFETCH(QStringList, triggers);
    QFETCH(DialogAnswer, answer);
    QFETCH(QString, checkedTool);
    QFETCH(int, mode);
    for (int i = 0; i < triggers.size(); ++i) {
        // Queued just before the last trigger, because that trigger's dialog blocks inside
        // trigger() until it is answered.
        if (i == triggers.size() - 1 && answer.expected)
            answerToolDialog(answer.values, answer.radio, answer.accept);
        window->action(triggers[i])->trigger();
    }
    QStringList checked;
    for (const QString& name : toolNames) {
        if (window->action(name)->isChecked())
            checked << name;
    }
    // Compared as a one-element list, so a second tool left checked fails too.
    QCOMPARE(checked, QStringList{checkedTool});
    QCOMPARE(int(window->scene()->drawShape()), mode);
    // The load and constraint tools may show their own cursor, so only the other tools must leave
    // the arrow.
    const bool loadTool = checkedTool == "actionLoad" || checkedTool == "actionFreedom" ||
                          checkedTool == "actionFreedomRectSelect" ||
                          checkedTool == "actionDistributedLoad";
    if (!loadTool)
        QCOMPARE(window->canvas()->cursor().shape(), Qt::ArrowCursor);
}

void TestMainWindow::drawingToolClearsSelectionAndDisplacements() {
    EvolveScene* scene = window->scene();
    auto* shape = new EvolveRectangle(QRectF(20, 20, 60, 40));
    scene->addItem(shape);
    // A synthetic left-button press inside the rectangle, sent straight to the scene, selects the
    // shape without involving the view.
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    press.setScenePos(QPointF(50, 40));
    QApplication::sendEvent(scene, &press);
    QCOMPARE(scene->selectedShapes().size(), 1);
    // setChecked emits toggled but not triggered. Only the checked state is set up here, for the
    // ellipse tool to clear.
    window->action("actionShow_Displacements")->setChecked(true);

    window->action("actionEllipse")->trigger();
    QVERIFY(scene->selectedShapes().isEmpty());
    QVERIFY(!shape->isHighlighted());
    QVERIFY(!window->action("actionShow_Displacements")->isChecked());
    QCOMPARE(scene->drawShape(), EvolveScene::Ellipse);
}

void TestMainWindow::zoom_data() {
    QTest::addColumn<QStringList>("steps"); // in, out, undo, redo, or a factor to type
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("commands");
    QTest::addColumn<QString>("undoText");
    // Each in or out step moves the zoom by 0.1 and pushes one command named after the new zoom.
    QTest::newRow("in") << QStringList{"in"} << 1.1 << 1 << "'Zoom to 1.1'";
    QTest::newRow("in twice") << QStringList{"in", "in"} << 1.2 << 2 << "'Zoom to 1.2'";
    QTest::newRow("out") << QStringList{"out"} << 0.9 << 1 << "'Zoom to 0.9'";
    // Starting from 1.0, eight outs reach 0.2. The ninth and tenth stay at 0.2 but still push a
    // command each, so there are ten commands in all.
    QTest::newRow("out stops at 0.2, each step one command")
        << QStringList(10, "out") << 0.2 << 10 << "'Zoom to 0.2'";
    // Nine outs end at 0.2, the ninth clamped there. The in then gives 0.3, for ten commands.
    QTest::newRow("in from 0.2") << (QStringList(9, "out") << "in") << 0.3 << 10 << "'Zoom to 0.3'";
    QTest::newRow("factor typed") << QStringList{"2.5"} << 2.5 << 1 << "'Zoom to 2.5'";
    // A step is added to whatever factor is current: 2.5 typed, then out, gives 2.4.
    QTest::newRow("factor then out") << QStringList{"2.5", "out"} << 2.4 << 2 << "'Zoom to 2.4'";
    QTest::newRow("factor cancelled") << QStringList{"cancel"} << 1.0 << 0 << "";
    // Typing 100 and then zooming in gives 100 + 0.1 = 100.1; nothing clamps at the top.
    QTest::newRow("in has no upper limit")
        << QStringList{"100", "in"} << 100.1 << 2 << "'Zoom to 100.1'";
    // After in, in, undo, the zoom is back at 1.1. Both commands stay on the stack, and the next
    // undo is the first one.
    QTest::newRow("undo") << QStringList{"in", "in", "undo"} << 1.1 << 2 << "'Zoom to 1.1'";
    // Redo reapplies the undone step, back to 1.1. In the row after this, a new step after an undo
    // replaces the undone command, so the count stays at two.
    QTest::newRow("undo then redo")
        << QStringList{"in", "undo", "redo"} << 1.1 << 1 << "'Zoom to 1.1'";
    // After an undo the next step starts from the zoom on screen, and undoing it returns there.
    QTest::newRow("zoom after undo starts from the screen")
        << QStringList{"in", "in", "undo", "in"} << 1.2 << 2 << "'Zoom to 1.2'";
}

void TestMainWindow::zoom() {
    QFETCH(QStringList, steps);
    QFETCH(double, zoom);
    QFETCH(int, commands);
    QFETCH(QString, undoText);
    QUndoStack* stack = applicationUndoStack();
    for (const QString& step : steps) {
        if (step == "in")
            window->action("actionZoom_In")->trigger();
        else if (step == "out")
            window->action("actionZoom_Out")->trigger();
        else if (step == "undo")
            window->action("actionUndo")->trigger();
        else if (step == "redo")
            window->action("actionRedo")->trigger();
        else {
            // Any other step is a factor to type. It is queued before Zoom Factor opens its input
            // dialog, and "cancel" rejects that dialog.
            answerInputDialog(step.toDouble(), step != "cancel");
            window->action("actionZoom_Factor")->trigger();
        }
    }
    // The canvas, the window's copy and the view transform's horizontal scale must all agree on
    // the zoom.
    QCOMPARE(window->canvas()->zoom(), zoom);
    QCOMPARE(window->zoomFactor(), zoom);
    QCOMPARE(window->canvas()->transform().m11(), zoom);
    QCOMPARE(stack->count(), commands);
    // QUndoStack::undoText is the text of the command the next undo would revert. It is empty when
    // there is nothing to undo.
    QCOMPARE(stack->undoText(), undoText);
    QCOMPARE(window->action("actionUndo")->text(),
             undoText.isEmpty() ? QString("&Undo") : "&Undo " + undoText);
    // With no commands, the label still reads "Zoom x 1". Otherwise it shows the zoom to six
    // significant digits.
    QCOMPARE(window->evolveStatusBar()->findChild<QLabel*>("zoomLabel")->text(),
             commands ? "Zoom x " + QString::number(zoom, 'g', 6) : QString("Zoom x 1"));

    // Undoing everything returns to the start.
    while (stack->canUndo())
        window->action("actionUndo")->trigger();
    // Each undo restores the zoom from before its step, so unwinding the whole stack must end at
    // 1.0.
    QCOMPARE(window->canvas()->zoom(), 1.0);
}

void TestMainWindow::displayWidth_data() {
    QTest::addColumn<double>("metres");
    QTest::addColumn<bool>("accept");
    QTest::newRow("20 m") << 20.0 << true;
    QTest::newRow("narrowest") << 0.1 << true;
    QTest::newRow("cancelled") << 20.0 << false;
}

void TestMainWindow::displayWidth() {
    QFETCH(double, metres);
    QFETCH(bool, accept);
    EvolveScene* scene = window->scene();
    const double width = scene->sceneRect().width();
    const double before = scene->mmInPixel();
    // The node spacing in metres before the change, kept to check it afterwards.
    const double nodeMetres = scene->pixelNodeDistance() * before;
    double offered = -1;
    // Records the value the dialog offers before replacing it. The lambda captures by reference,
    // which is why offered must be read only after trigger() returns.
    answerNextDialog([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        if (!dialog)
            return void(w->close());
        offered = dialog->doubleValue();
        dialog->setDoubleValue(metres);
        accept ? dialog->accept() : dialog->reject();
    });
    window->action("actionWidth_mm")->trigger();
    // The offered width is mmInPixel times the scene width in pixels, rounded to two decimals. For
    // example, 0.01 x 1000 gives 10.00 m.
    QCOMPARE(offered, std::round(before * width * 100) / 100);
    // Accepting makes the scale the typed metres over the unchanged pixel width: 20 m over 1000
    // pixels is 0.02. Cancelling keeps the old scale.
    const double expected = accept ? metres / width : before;
    QCOMPARE(scene->mmInPixel(), expected);
    QCOMPARE(window->mmInPixel(), expected);
    QCOMPARE(window->evolveStatusBar()->metresPerPixelValue(), expected);
    // The node spacing keeps its length in metres.
    QCOMPARE(scene->pixelNodeDistance() * scene->mmInPixel(), nodeMetres);
}

void TestMainWindow::clearScreenAsksFirst_data() {
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("yes");
    const QString clearText =
        "Clear screen|Are you sure you want to completely clear the entire screen?";
    const QString newText = "New|Are you sure you want to start a new design?";
    QTest::newRow("clear screen, no") << "actionClear_screen" << clearText << false;
    QTest::newRow("clear screen, yes") << "actionClear_screen" << clearText << true;
    QTest::newRow("new design, no") << "actionNew" << newText << false;
}

void TestMainWindow::clearScreenAsksFirst() {
    QFETCH(QString, actionName);
    QFETCH(QString, message);
    QFETCH(bool, yes);
    auto* shape = new EvolveRectangle(QRectF(20, 20, 60, 40));
    window->scene()->addItem(shape);
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString seen;
    // Queued before the trigger, because the confirmation blocks until it is answered.
    clickMessageBox(yes ? QMessageBox::Yes : QMessageBox::No, &defaultButton, &seen);
    window->action(actionName)->trigger();
    QCOMPARE(seen, message);
    // Both confirmations must default to No.
    QCOMPARE(defaultButton, QMessageBox::No);
    // The rectangle stays in the window's scene exactly when the answer is no.
    QCOMPARE(shape->scene() == window->scene(), !yes);
    // A confirmed clear is one undo command, while a refusal pushes none.
    QCOMPARE(applicationUndoStack()->count(), yes ? 1 : 0);
}

void TestMainWindow::newDesignResetsEverything() {
    EvolveScene* scene = window->scene();
    window->action("actionZoom_In")->trigger();
    window->action("actionRectangle")->trigger();
    window->action("actionShow_Grid")->trigger();
    QVERIFY(scene->grid()->isShown());
    Materials::setDesign(Material{1e9, 0.2, 1000});
    scene->addItem(new EvolveRectangle(QRectF(20, 20, 60, 40)));
    // As the half MBB beam example leaves them: another drawing area, scale and spacing.
    scene->setSceneRect(0, 0, 700, 300);
    scene->setMmInPixel(0.005);
    scene->setPixelNodeDistance(10);
    scene->setPlateThickness(0.02);

    // Yes to the confirmation. The default button is not recorded in this test.
    clickMessageBox(QMessageBox::Yes, nullptr);
    window->action("actionNew")->trigger();

    // The program's defaults: a 1000 x 700 drawing area, 10 m wide, nodes 0.5 m apart, plates a
    // metre thick.
    QCOMPARE(scene->sceneRect(), QRectF(0, 0, 1000, 700));
    QCOMPARE(scene->mmInPixel(), 0.01);
    QCOMPARE(scene->pixelNodeDistance(), 50.0);
    QCOMPARE(scene->plateThickness(), 1.0);

    // Starting a new design also empties the undo stack, including the zoom command pushed above.
    QCOMPARE(applicationUndoStack()->count(), 0);
    QCOMPARE(Materials::design(), Material());
    QVERIFY(window->action("actionSelect_region")->isChecked());
    QVERIFY(!window->action("actionRectangle")->isChecked());
    QCOMPARE(scene->drawShape(), EvolveScene::Select);
    QVERIFY(!scene->grid()->isShown());
    QVERIFY(!window->action("actionShow_Grid")->isChecked());
    // The new drawing is 10 m wide, and the status bar reads metres on that scale.
    QCOMPARE(scene->mmInPixel() * scene->sceneRect().width(), 10.0);
    QCOMPARE(window->evolveStatusBar()->metresPerPixelValue(), scene->mmInPixel());
    // Afterwards the grid item is the only item left in the scene.
    for (QGraphicsItem* item : scene->items())
        QCOMPARE(item, static_cast<QGraphicsItem*>(scene->grid()));
}

void TestMainWindow::sceneSignalsReachWindow() {
    EvolveScene* scene = window->scene();
    EvolveStatusBar* bar = window->evolveStatusBar();
    // Setting the scale on the scene alone must update the window's copy.
    scene->setMmInPixel(0.02);
    QCOMPARE(window->mmInPixel(), 0.02);
    // Scene point (150, 80) at 0.02 m per pixel: x = 150 x 0.02 = 3.00 m, because the drawing
    // area's left edge is 0.
    emit scene->mouseMoved(QPointF(150, 80));
    // Measured from the bottom-left corner of the drawing area, y upwards.
    QCOMPARE(
        bar->findChild<QLabel*>("coordinateLabel")->text(),
        QString("(X, Y) = (3.00, %1) m").arg((scene->sceneRect().bottom() - 80) * 0.02, 0, 'f', 2));
    emit scene->updatePlateId(12);
    // The trailing space is part of the label text.
    QCOMPARE(bar->findChild<QLabel*>("elementLabel")->text(), QString("Element ID 12 "));
    emit scene->stressLoaded(true);
    QVERIFY(window->action("actionShow_Stresses")->isChecked());
    emit scene->displacementLoaded(true);
    QVERIFY(window->action("actionShow_Displacements")->isChecked());
    emit scene->showGridToolButtonEnsure(true);
    QVERIFY(window->action("actionShow_Grid")->isChecked());
    window->action("actionMovie")->setChecked(true);
    emit scene->movieStopped();
    QVERIFY(!window->action("actionMovie")->isChecked());
    window->action("actionRectangle")->trigger();
    // shapeDrawn returns the window from a drawing tool to the select tool.
    emit scene->shapeDrawn();
    QVERIFY(window->action("actionSelect_region")->isChecked());
    QVERIFY(!window->action("actionRectangle")->isChecked());
    QCOMPARE(scene->drawShape(), EvolveScene::Select);
    // Anti-aliasing starts on, so a single trigger turns it off.
    window->action("actionAnti_Aliasing")->trigger();
    QVERIFY(!(window->canvas()->renderHints() & QPainter::Antialiasing));
    // showGridToolButtonEnsure checked the grid action above, so this trigger hides the grid.
    window->action("actionShow_Grid")->trigger();
    QVERIFY(!scene->grid()->isShown());
}

// Moving the mouse over the canvas without a button reaches the scene: the status bar follows.
void TestMainWindow::hoverShowsCoordinates() {
    QWidget* viewport = window->canvas()->viewport();
    QLabel* coordinates = window->evolveStatusBar()->findChild<QLabel*>("coordinateLabel");
    // Mouse moves sent before the window is exposed could be lost.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Two moves, so the second is a change of position from the first.
    QTest::mouseMove(viewport, QPoint(40, 40));
    QTest::mouseMove(viewport, QPoint(150, 80));
    // Mapped through the view's current transform, so the expected text holds whatever the zoom or
    // scroll.
    const QPointF scenePos = window->canvas()->mapToScene(QPoint(150, 80));
    const double m = window->scene()->mmInPixel();
    // From the bottom-left corner of the drawing area, y upwards.
    const QRectF area = window->scene()->sceneRect();
    // QTRY_COMPARE keeps the event loop running while it polls, because the hover reaches the
    // scene and the label through events.
    QTRY_COMPARE(coordinates->text(), QString("(X, Y) = (%1, %2) m")
                                          .arg((scenePos.x() - area.left()) * m, 0, 'f', 2)
                                          .arg((area.bottom() - scenePos.y()) * m, 0, 'f', 2));
}

void TestMainWindow::aboutBox() {
    QString seen;
    answerNextDialog([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return void(w->close());
        // Only the first line of the box's text is compared.
        seen = box->windowTitle() + "|" + box->text().section('\n', 0, 0);
        box->accept();
    });
    window->action("actionAbout")->trigger();
    QCOMPARE(seen, QString("About Strukta|Strukta V1.0"));
}

// Builds the application object the widgets need, then runs the private slots as test functions.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
