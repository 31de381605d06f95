/*
 * Drives the main window through its actions, key presses and mouse and wheel events, then checks
 * the canvas zoom, the scroll bars, the scene's contents and the application-wide undo stack.
 * initTestCase points the XDG data and config folders at temporary directories before any window
 * exists. init builds a fresh window for every test function and clears the shared undo stack, and
 * cleanup clears it again before deleting that window, so step counts in each test start from
 * zero. The private helpers draw a rectangle with the rectangle tool, send one wheel event to the
 * viewport, map a viewport pixel back to scene coordinates and make the window active before keys
 * are sent.
 */
#include "app/mainwindow.h"
#include "drawing/evolvecanvas.h"
#include "drawing/evolverectangle.h"
#include "drawing/itemtypes.h"
#include "engine_link/materials.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "project/undostack.h"
#include "support/dialoganswers.h"
#include "support/sceneevents.h"

#include <QApplication>
#include <QInputDialog>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QWheelEvent>
#include <QtTest>

// Moving about the drawing and deleting shapes through the main window: Delete as one undo
// step, Ctrl+wheel zoom about the pointer, fit to window, middle-button panning, the zoom keys
// and the zoom dialog's stated range.
class TestCanvasNavigation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deleteRemovesSelectedShapesAsOneStep_data();
    void deleteRemovesSelectedShapesAsOneStep();
    void squareToolSitsNextToRectangle();
    void wheelZoomKeepsScenePointUnderPointer_data();
    void wheelZoomKeepsScenePointUnderPointer();
    void wheelWithoutCtrlDoesNotZoom();
    void fitShowsWholeArea_data();
    void fitShowsWholeArea();
    void middleDragPans();
    void zoomKeys_data();
    void zoomKeys();
    void zoomDialogStatesItsRange();

private:
    // Returns the topmost rectangle under the centre of the dragged box, or nullptr if the drag
    // produced none; the box is normalized so the drag may go in any direction.
    EvolveRectangle* drawRectangle(QPointF from, QPointF to);
    // One wheel event over the viewport, angle in eighths of a degree.
    void wheel(QPoint at, int angle, Qt::KeyboardModifiers modifiers = Qt::ControlModifier);
    QPointF sceneUnder(QPointF viewPoint) const;
    void activate();

    // Owned here: created in init and deleted in cleanup, so no state carries over from one test
    // function to the next.
    Strukta* window = nullptr;
    EvolveCanvas* canvas = nullptr;
    // Both directories live as long as the test object, so the paths set in the environment stay
    // valid for the whole run.
    QTemporaryDir dataHome;
    QTemporaryDir configHome;
};

void TestCanvasNavigation::initTestCase() {
    // The paths are checked first, since an invalid directory would give an empty path to the
    // environment.
    QVERIFY(dataHome.isValid() && configHome.isValid());
    // Set before the first window is built, so anything saved through the XDG locations goes to
    // the temporary folders and not the user's own.
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication::setApplicationName("Strukta");
    QApplication::setOrganizationName("Northfold");
}

void TestCanvasNavigation::init() {
    // The stack is shared by the whole application, so steps left by an earlier test would upset
    // the exact counts checked later, such as 0 in wheelWithoutCtrlDoesNotZoom and 1 in zoomKeys.
    applicationUndoStack()->clear();
    Materials::resetDesign();
    window = new Strukta;
    canvas = window->canvas();
    // Waiting for exposure gives the viewport its real size, which the wheel positions and the fit
    // checks depend on.
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestCanvasNavigation::cleanup() {
    // Clearing before the delete drops any undo commands that may still point at this window's
    // scene items.
    applicationUndoStack()->clear();
    delete window;
    window = nullptr;
}

EvolveRectangle* TestCanvasNavigation::drawRectangle(QPointF from, QPointF to) {
    window->action("actionRectangle")->trigger();
    SceneEvents::drag(window->scene(), from, to);
    for (QGraphicsItem* item : window->scene()->items(QRectF(from, to).normalized().center())) {
        if (auto* rectangle = qgraphicsitem_cast<EvolveRectangle*>(item))
            return rectangle;
    }
    return nullptr;
}

void TestCanvasNavigation::wheel(QPoint at, int angle, Qt::KeyboardModifiers modifiers) {
    // The position is in viewport coordinates and the pixel delta is zero, so only the angle delta
    // counts; 120 is one wheel notch.
    QWheelEvent event(at, canvas->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas->viewport(), &event);
}

QPointF TestCanvasNavigation::sceneUnder(QPointF viewPoint) const {
    // The inverted viewport transform takes both the zoom and the current scroll offset into
    // account.
    return canvas->viewportTransform().inverted().map(viewPoint);
}

void TestCanvasNavigation::activate() {
    window->activateWindow();
    // Key events reach the shortcuts only once the window is active; a failure here returns only
    // from this helper but still marks the test failed.
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void TestCanvasNavigation::deleteRemovesSelectedShapesAsOneStep_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Delete key") << true;
    QTest::newRow("Edit > Delete") << false;
}

void TestCanvasNavigation::deleteRemovesSelectedShapesAsOneStep() {
    QFETCH(bool, byKey);
    EvolveScene* scene = window->scene();
    // The first two rectangles are deleted, the third must stay.
    EvolveRectangle* first = drawRectangle(QPointF(40, 40), QPointF(140, 120));
    EvolveRectangle* second = drawRectangle(QPointF(200, 40), QPointF(300, 120));
    EvolveRectangle* kept = drawRectangle(QPointF(40, 200), QPointF(140, 280));
    QVERIFY(first && second && kept);
    QUndoStack* stack = applicationUndoStack();

    // Nothing selected: nothing happens, and no empty undo step.
    const int steps = stack->count();
    // With nothing selected, Delete must not push an empty step onto the stack.
    window->action("actionDelete")->trigger();
    QCOMPARE(stack->count(), steps);

    // Clicks land at the centres of the first two rectangles; Ctrl adds the second to the
    // selection instead of replacing it.
    SceneEvents::click(scene, QPointF(90, 80));
    SceneEvents::click(scene, QPointF(250, 80), Qt::ControlModifier);
    QCOMPARE(scene->selectedShapes().size(), 2);
    if (byKey) {
        activate();
        QTest::keyClick(window, Qt::Key_Delete);
    } else {
        window->action("actionDelete")->trigger();
    }
    // Deleted shapes are taken off the scene but not destroyed, so undo can put back the same
    // objects.
    QVERIFY(!first->scene() && !second->scene());
    QCOMPARE(kept->scene(), scene);
    QVERIFY(scene->selectedShapes().isEmpty());
    QCOMPARE(stack->count(), steps + 1);
    QCOMPARE(stack->undoText(), QString("'Deleted Shapes'"));

    // One undo restores both shapes and one redo removes both, proving they share a single step.
    stack->undo();
    QCOMPARE(first->scene(), scene);
    QCOMPARE(second->scene(), scene);
    stack->redo();
    QVERIFY(!first->scene() && !second->scene());
}

void TestCanvasNavigation::squareToolSitsNextToRectangle() {
    // The check runs for both the toolbar and the Draw menu, found by object name.
    for (const char* name : {"drawToolbar", "menuDraw"}) {
        QList<QAction*> actions = window->findChild<QWidget*>(name)->actions();
        const qsizetype rectangle = actions.indexOf(window->action("actionRectangle"));
        QVERIFY2(rectangle >= 0, name);
        // value() gives null past the end, so a rectangle action placed last fails the compare
        // rather than crashing.
        QCOMPARE(actions.value(rectangle + 1), window->action("actionSquare"));
    }
    window->action("actionSquare")->trigger();
    QCOMPARE(window->scene()->drawShape(), EvolveScene::Square);
}

void TestCanvasNavigation::wheelZoomKeepsScenePointUnderPointer_data() {
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QList<int>>("angles");
    QTest::addColumn<double>("zoom");
    // Each notch multiplies the zoom by 1.25, in general 1.25^(angle/120): two notches give
    // 1.5625, the third row 1.25^3 × 1.25 ÷ 1.25 = 1.953125, and half a notch √1.25 ≈ 1.118034.
    QTest::newRow("one notch in") << QList<QPoint>{{200, 150}} << QList<int>{120} << 1.25;
    QTest::newRow("two notches near the bottom right")
        << QList<QPoint>{{600, 400}, {600, 400}} << QList<int>{120, 120} << 1.5625;
    QTest::newRow("in at one point, out at another")
        << QList<QPoint>{{300, 200}, {300, 200}, {120, 90}} << QList<int>{360, 120, -120}
        << 1.953125;
    QTest::newRow("half a notch from a touchpad")
        << QList<QPoint>{{250, 250}} << QList<int>{60} << 1.118034;
}

void TestCanvasNavigation::wheelZoomKeepsScenePointUnderPointer() {
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<int>, angles);
    QFETCH(double, zoom);
    QUndoStack* stack = applicationUndoStack();
    for (int i = 0; i < points.size(); ++i) {
        const QPointF before = sceneUnder(points[i]);
        wheel(points[i], angles[i]);
        // Scrolling moves by whole pixels: the point stays within one pixel.
        const QPointF after = sceneUnder(points[i]);
        // One viewport pixel is 1/zoom scene units, for example 0.8 at zoom 1.25.
        QVERIFY2(std::abs(after.x() - before.x()) <= 1.0 / canvas->zoom() &&
                     std::abs(after.y() - before.y()) <= 1.0 / canvas->zoom(),
                 qPrintable(QString("row event %1: (%2, %3) moved to (%4, %5)")
                                .arg(i)
                                .arg(before.x())
                                .arg(before.y())
                                .arg(after.x())
                                .arg(after.y())));
    }
    // A tolerance is used because half-notch zoom factors such as √1.25 are not exact in floating
    // point.
    QVERIFY(std::abs(canvas->zoom() - zoom) < 1e-5);
    QCOMPARE(window->zoomFactor(), canvas->zoom());
    // Each wheel step is one undo step.
    QCOMPARE(stack->count(), points.size());
    // Undoing every wheel step must return the view exactly to zoom 1.0.
    while (stack->canUndo())
        stack->undo();
    QCOMPARE(canvas->zoom(), 1.0);
}

void TestCanvasNavigation::wheelWithoutCtrlDoesNotZoom() {
    // Without Ctrl the wheel neither zooms nor adds an undo step.
    wheel(QPoint(200, 200), 120, Qt::NoModifier);
    QCOMPARE(canvas->zoom(), 1.0);
    QCOMPARE(applicationUndoStack()->count(), 0);
    // Zooming stays within its limits.
    for (int i = 0; i < 40; ++i)
        wheel(QPoint(200, 200), 120);
    QCOMPARE(canvas->zoom(), EvolveCanvas::maximumZoom);
    for (int i = 0; i < 80; ++i)
        wheel(QPoint(200, 200), -120);
    QCOMPARE(canvas->zoom(), EvolveCanvas::minimumZoom);
}

void TestCanvasNavigation::fitShowsWholeArea_data() {
    // An empty rectangle means the row draws nothing.
    QTest::addColumn<QRectF>("drawn"); // empty: nothing drawn
    QTest::addColumn<bool>("meshed");
    QTest::addColumn<bool>("supported"); // a support at the structure's top-left corner
    QTest::newRow("mesh") << QRectF(300, 200, 100, 50) << true << false;
    QTest::newRow("mesh with its support") << QRectF(300, 200, 100, 50) << true << true;
    QTest::newRow("drawing without a mesh") << QRectF(20, 30, 60, 40) << false << false;
    QTest::newRow("empty scene") << QRectF() << false << false;
}

void TestCanvasNavigation::fitShowsWholeArea() {
    QFETCH(QRectF, drawn);
    QFETCH(bool, meshed);
    QFETCH(bool, supported);
    EvolveScene* scene = window->scene();
    if (!drawn.isEmpty())
        drawRectangle(drawn.topLeft(), drawn.bottomRight());
    if (meshed)
        scene->createMesh();
    QRectF support;
    if (supported) {
        // The support tool is chosen and a click at the drawing's top-left corner places one
        // support on the mesh.
        scene->setLastFreedom(3);
        scene->setDrawShape(EvolveScene::Freedom);
        SceneEvents::click(scene, drawn.topLeft());
        // The support's extent is the union of every Freedom child of the mesh; an empty start
        // rectangle takes the first child's bounds as a whole.
        for (QGraphicsItem* child : scene->meshItem()->childItems()) {
            if (child->type() == ItemType::Freedom)
                support |= child->sceneBoundingRect();
        }
        QVERIFY(!support.isEmpty());
    }
    // Start from somewhere else.
    wheel(QPoint(500, 300), 480);
    const int steps = applicationUndoStack()->count();

    window->action("actionFit_to_Window")->trigger();
    // Fitting is itself one undo step.
    QCOMPARE(applicationUndoStack()->count(), steps + 1);

    // The mesh's structure, else the drawing, else the whole scene; never more than needed.
    QRectF expected = drawn.isEmpty() ? scene->sceneRect() : drawn;
    // With a mesh the expected area is the union of plates that are on, plus any support, and must
    // overlap the drawn rectangle.
    if (meshed) {
        expected = QRectF();
        for (const PlateItem* plate : scene->meshItem()->plates()) {
            if (plate->isOn())
                expected |= plate->sceneBoundingRect();
        }
        QVERIFY(expected.intersects(drawn));
        expected |= support;
    }
    // The expected area is clipped to the scene rectangle, since the view cannot show beyond it.
    expected &= scene->sceneRect();
    const QRectF area = canvas->fitArea();
    QVERIFY(area.contains(expected));
    // The fit area may exceed the expected one by at most 2 scene units in each direction.
    QVERIFY(area.width() <= expected.width() + 2 && area.height() <= expected.height() + 2);
    const QRectF shown = canvas->viewportTransform().mapRect(area);
    // The viewport is widened by half a pixel on each side to allow for rounding in the mapped
    // rectangle.
    const QRectF viewport = QRectF(canvas->viewport()->rect()).adjusted(-0.5, -0.5, 0.5, 0.5);
    QVERIFY2(viewport.contains(shown), qPrintable(QString("shown %1,%2 %3x%4")
                                                      .arg(shown.x())
                                                      .arg(shown.y())
                                                      .arg(shown.width())
                                                      .arg(shown.height())));
    // It fills the window in one direction.
    QVERIFY(shown.width() >= 0.9 * viewport.width() || shown.height() >= 0.9 * viewport.height());
}

void TestCanvasNavigation::middleDragPans() {
    // Five notches, about 3.05 times, give the scroll bars room to move.
    wheel(QPoint(300, 200), 600); // zoomed in, so there is room to move
    QScrollBar* h = canvas->horizontalScrollBar();
    QScrollBar* v = canvas->verticalScrollBar();
    const QPoint start(h->value(), v->value());
    const int items = window->scene()->items().size();
    // The rectangle tool stays active so the test can show that a middle drag pans instead of
    // drawing.
    window->action("actionRectangle")->trigger();

    QWidget* viewport = canvas->viewport();
    // The pointer moves from (300, 200) to (250, 120), that is by (-50, -80), so the scroll values
    // must rise by (50, 80) as the content follows the pointer.
    QTest::mousePress(viewport, Qt::MiddleButton, Qt::NoModifier, QPoint(300, 200));
    QTest::mouseMove(viewport, QPoint(260, 170));
    QTest::mouseMove(viewport, QPoint(250, 120));
    QTest::mouseRelease(viewport, Qt::MiddleButton, Qt::NoModifier, QPoint(250, 120));
    QCOMPARE(QPoint(h->value(), v->value()), start + QPoint(50, 80));
    // Panning draws nothing.
    QCOMPARE(window->scene()->items().size(), items);
    QCOMPARE(window->scene()->drawShape(), EvolveScene::Rectangle);
}

void TestCanvasNavigation::zoomKeys_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("action");
    // Ctrl++ and Ctrl+= are both checked as zoom-in shortcuts.
    QTest::newRow("Ctrl++") << QKeySequence("Ctrl++") << "actionZoom_In";
    QTest::newRow("Ctrl+=") << QKeySequence("Ctrl+=") << "actionZoom_In";
    QTest::newRow("Ctrl+-") << QKeySequence("Ctrl+-") << "actionZoom_Out";
    QTest::newRow("Ctrl+0") << QKeySequence("Ctrl+0") << "actionFit_to_Window";
}

void TestCanvasNavigation::zoomKeys() {
    QFETCH(QKeySequence, keys);
    QFETCH(QString, action);
    activate();
    QSignalSpy triggered(window->action(action), &QAction::triggered);
    QTest::keySequence(window, keys);
    QCOMPARE(triggered.count(), 1);
    // Exactly one undo step, since init left the stack empty.
    QCOMPARE(applicationUndoStack()->count(), 1);
}

void TestCanvasNavigation::zoomDialogStatesItsRange() {
    DialogAnswers answers;
    QString label;
    double minimum = 0, maximum = 0;
    // The handler reads the dialog's label and range, enters 2.5 and accepts, so no real dialog
    // waits for input.
    answers.others = {[&](QDialog* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        label = input->labelText();
        minimum = input->doubleMinimum();
        maximum = input->doubleMaximum();
        input->setDoubleValue(2.5);
        input->accept();
    }};
    window->action("actionZoom_Factor")->trigger();
    QCOMPARE(answers.seen, QStringList{"dialog:Input Zoom factor"});
    // The label must state the same limits that the dialog enforces.
    QCOMPARE(label, QString("Please enter zoom factor\n(from 0.2 to 100)"));
    QCOMPARE(minimum, 0.2);
    QCOMPARE(maximum, 100.0);
    // The accepted value becomes the canvas zoom.
    QCOMPARE(canvas->zoom(), 2.5);
}

QTEST_MAIN(TestCanvasNavigation)
#include "tst_canvasnavigation.moc"
