#include "app/canvasprinter.h"
#include "app/dialogfit.h"
#include "app/guidewindow.h"
#include "app/mainactions.h"
#include "app/mainwindow.h"
#include "drawing/evolvecanvas.h"
#include "drawing/evolverectangle.h"
#include "drawing/evolvescene.h"
#include "loads/distributedloaditem.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/nodeplateselectionitem.h"
#include "loads/plateitem.h"
#include "loads/rubberband.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/undostack.h"
#include "support/dialoganswers.h"
#include "support/enginefixture.h"

#include <QAction>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUndoStack>
#include <QtTest>

// What a newcomer meets in the window: the first steps on an empty design, menus that carry
// every command with a mnemonic and the tool tip's words, tools that act on the first click
// and stay until Escape, and the guide.
class TestToolsAndMenus : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyToolbarCommandIsInAMenu();
    void everyMenuEntryHasAMnemonic();
    void toolsAndRunsHaveShortcuts();
    void firstClickPlacesOneItem_data();
    void firstClickPlacesOneItem();
    void escapeLeavesTheTool_data();
    void escapeLeavesTheTool();
    void rubberBandTakesExactlyWhatIsInside();
    void shapeUnderTheMeshIsSelectedAndDeleted();
    void firstStepsShowOnAnEmptyDesignOnly();
    void guideOpensInItsOwnWindow();
    void printingDrawsTheDrawingArea();
    void dialogTitlesFit();

private:
    // Draws the design rectangle (100, 100)-(500, 300) and meshes it at 50 units.
    EvolveMesh* meshedDesign();
    QPoint at(QPointF scenePos) const { return window->canvas()->mapFromScene(scenePos); }

    std::unique_ptr<EngineFixture> fixture;
    Strukta* window = nullptr;
};

namespace {

// The entries of a menu and of its submenus.
QList<QAction*> entries(const QMenu* menu) {
    QList<QAction*> all;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        all << action;
        if (action->menu())
            all << entries(action->menu());
    }
    return all;
}

bool hasMnemonic(const QString& text) {
    return !QKeySequence::mnemonic(text).isEmpty();
}

template <typename Item> int sceneLevel(EvolveScene* scene) {
    int count = 0;
    for (QGraphicsItem* item : scene->items())
        count += item->type() == Item::Type && !item->parentItem();
    return count;
}

} // namespace

void TestToolsAndMenus::init() {
    fixture = std::make_unique<EngineFixture>();
    window = new Strukta;
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void TestToolsAndMenus::cleanup() {
    delete window;
    window = nullptr;
    applicationUndoStack()->clear();
    fixture.reset();
}

EvolveMesh* TestToolsAndMenus::meshedDesign() {
    auto* domain = new EvolveRectangle(QRectF(100, 100, 400, 200));
    domain->setEvolveMode(Design);
    window->scene()->addItem(domain);
    window->scene()->setPixelNodeDistance(50);
    return fixture->meshScene(window->scene());
}

void TestToolsAndMenus::everyToolbarCommandIsInAMenu() {
    QSet<QAction*> inMenus;
    for (QAction* title : window->menuBar()->actions())
        for (QAction* action : entries(title->menu()))
            inMenus << action;
    int commands = 0;
    for (const char* name : {"mainToolBar", "drawToolbar", "esoToolbar"}) {
        for (QAction* action : window->findChild<QToolBar*>(name)->actions()) {
            if (action->isSeparator())
                continue;
            ++commands;
            QVERIFY2(inMenus.contains(action), qPrintable(action->objectName() + " is in no menu"));
            // The menu says in words what the button's tool tip says.
            QCOMPARE(action->toolTip(),
                     MainActions::toolTipFor(action->text(), action->shortcut()));
        }
    }
    QVERIFY(commands > 30);
    // The tool tips follow the undo and redo texts as steps are taken.
    QAction* undo = window->action("actionUndo");
    window->action("actionZoom_In")->trigger();
    QVERIFY(undo->text().startsWith("&Undo "));
    QCOMPARE(undo->toolTip(), MainActions::toolTipFor(undo->text(), undo->shortcut()));
}

void TestToolsAndMenus::everyMenuEntryHasAMnemonic() {
    for (QAction* title : window->menuBar()->actions()) {
        QVERIFY2(hasMnemonic(title->text()), qPrintable(title->text()));
        QSet<QKeySequence> keys;
        const QList<QAction*> menuEntries = title->menu()->actions();
        for (QAction* action : menuEntries) {
            if (action->isSeparator())
                continue;
            const QKeySequence key = QKeySequence::mnemonic(action->text());
            QVERIFY2(!key.isEmpty(), qPrintable(title->text() + " > " + action->text()));
            // One key, one entry: Alt and the letter choose it at once.
            QVERIFY2(!keys.contains(key), qPrintable(title->text() + " > " + action->text()));
            keys << key;
        }
    }
}

void TestToolsAndMenus::toolsAndRunsHaveShortcuts() {
    QSet<QKeySequence> taken;
    for (QAction* action : window->findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            QVERIFY2(!taken.contains(key), qPrintable(key.toString() + " is taken twice"));
            taken << key;
        }
    }
    for (QAction* action : window->findChild<QToolBar*>("drawToolbar")->actions()) {
        const bool tool = action->isCheckable();
        const bool run = action->objectName() == "actionFEA" || action->objectName() == "actionESO";
        if (tool || run) {
            QVERIFY2(!action->shortcut().isEmpty(), qPrintable(action->objectName()));
            QVERIFY(action->toolTip().endsWith(
                "(" + action->shortcut().toString(QKeySequence::NativeText) + ")"));
        }
    }
}

void TestToolsAndMenus::firstClickPlacesOneItem_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("drag");
    QTest::newRow("point load") << "actionLoad" << false;
    QTest::newRow("constraint") << "actionFreedom" << false;
    QTest::newRow("multiple constraints") << "actionFreedomRectSelect" << true;
    QTest::newRow("distributed load") << "actionDistributedLoad" << true;
}

void TestToolsAndMenus::firstClickPlacesOneItem() {
    QFETCH(QString, tool);
    QFETCH(bool, drag);
    EvolveMesh* mesh = meshedDesign();
    QVERIFY(mesh);
    EvolveScene* scene = window->scene();
    QWidget* viewport = window->canvas()->viewport();
    QUndoStack* stack = applicationUndoStack();

    // The values are asked when the tool is chosen, before any click on the canvas.
    DialogAnswers answers;
    QString asked;
    QString split;
    answers.others << [&asked, &split](QDialog* dialog) {
        asked = dialog->windowTitle();
        if (auto* note = dialog->findChild<QLabel*>("splitNote"))
            split = note->text();
        const QList<QDoubleSpinBox*> boxes = dialog->findChildren<QDoubleSpinBox*>();
        if (!boxes.isEmpty())
            boxes.last()->setValue(-25);
        const QList<QRadioButton*> radios = dialog->findChildren<QRadioButton*>();
        if (!radios.isEmpty())
            radios.last()->setChecked(true);
        dialog->accept();
    };
    window->action(tool)->trigger();
    QVERIFY2(!asked.isEmpty(), "choosing the tool asked for no values");
    // The distributed load's dialog says its force is the total and how it is shared.
    QCOMPARE(split.startsWith("The total force is split evenly over the nodes"),
             tool == "actionDistributedLoad");
    QVERIFY(window->action(tool)->isChecked());

    // One gesture on the canvas, one undo step: the first click or drag places the item.
    auto gesture = [&](QPointF from, QPointF to) {
        const int steps = stack->count();
        if (drag) {
            QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at(from));
            QTest::mouseMove(viewport, at((from + to) / 2));
            QTest::mouseMove(viewport, at(to));
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at(to));
        } else {
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at(from));
        }
        return stack->count() - steps;
    };
    QCOMPARE(gesture(QPointF(148, 152), QPointF(252, 252)), 1);
    if (tool == "actionLoad") {
        QCOMPARE(sceneLevel<LoadItem>(scene), 1);
        QCOMPARE(mesh->nodeAt(QPointF(150, 150))->loads.size(), 1);
    } else if (tool == "actionFreedom") {
        QCOMPARE(sceneLevel<FreedomItem>(scene), 1);
        QCOMPARE(mesh->nodeAt(QPointF(150, 150))->constraints.size(), 1);
    } else if (tool == "actionFreedomRectSelect") {
        // The nodes inside: x 150, 200 and 250, y 200 and 250.
        int constrained = 0;
        for (MeshNode* node : mesh->nodes())
            constrained += node->constraints.size();
        QCOMPARE(constrained, 6);
    } else {
        QCOMPARE(sceneLevel<DistributedLoadItem>(scene), 1);
    }

    // The tool stays for the next item; choosing it again keeps it too.
    QVERIFY(window->action(tool)->isChecked());
    QCOMPARE(gesture(QPointF(402, 198), QPointF(452, 298)), 1);
    QVERIFY(window->action(tool)->isChecked());
    QVERIFY(!window->action("actionSelect_region")->isChecked());
}

void TestToolsAndMenus::escapeLeavesTheTool_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("mode");
    QTest::newRow("rectangle") << "actionRectangle" << int(EvolveScene::Rectangle);
    QTest::newRow("polygon") << "actionPolygon" << int(EvolveScene::Polygon);
    QTest::newRow("constraint") << "actionFreedom" << int(EvolveScene::Freedom);
    QTest::newRow("add plates") << "actionDraw_plate" << int(EvolveScene::NoShape);
}

void TestToolsAndMenus::escapeLeavesTheTool() {
    QFETCH(QString, tool);
    QFETCH(int, mode);
    DialogAnswers answers;
    // A constraint tool asks what is fixed each time it is chosen.
    answers.others << [](QDialog* dialog) { dialog->accept(); }
                   << [](QDialog* dialog) { dialog->accept(); };
    QAction* action = window->action(tool);
    action->trigger();
    action->trigger(); // choosing it again keeps it
    QVERIFY(action->isChecked());
    QCOMPARE(int(window->scene()->drawShape()), mode);

    // Back in the window once the value dialogs have closed.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    window->canvas()->setFocus();
    QTest::keyClick(window->canvas()->viewport(), Qt::Key_Escape);
    QVERIFY(!action->isChecked());
    QVERIFY(window->action("actionSelect_region")->isChecked());
    QCOMPARE(window->scene()->drawShape(), EvolveScene::Select);
    QCOMPARE(window->canvas()->cursor().shape(), Qt::ArrowCursor);
}

// Bands dragged through the canvas at random over a meshed design with a support on every node:
// each marks the supports at the nodes inside it and the plates wholly inside it, no more, and
// Delete removes exactly those.
void TestToolsAndMenus::rubberBandTakesExactlyWhatIsInside() {
    EvolveMesh* mesh = meshedDesign();
    EvolveScene* scene = window->scene();
    scene->setLastFreedom(3);
    scene->setDrawShape(EvolveScene::FreedomRect);
    QWidget* viewport = window->canvas()->viewport();
    auto drag = [&](QPointF from, QPointF to) {
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at(from));
        QTest::mouseMove(viewport, at((from + to) / 2));
        QTest::mouseMove(viewport, at(to));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at(to));
    };
    drag(QPointF(90, 90), QPointF(510, 310));
    QCOMPARE(mesh->selection().size(), 0);
    int supports = 0;
    for (const MeshNode* node : mesh->nodes())
        supports += node->constraints.size();
    QCOMPARE(supports, 9 * 5);
    scene->setDrawShape(EvolveScene::Select);

    // Corners between the nodes: a press on a support would pick the support up instead.
    QRandomGenerator random(25);
    auto between = [&random](int cells) {
        return 50.0 * (1 + random.bounded(cells)) + 20 + random.bounded(10);
    };
    for (int round = 0; round < 40; ++round) {
        const QPointF from(between(10), between(6));
        const QPointF to(between(10), between(6));
        if (from.x() == to.x() || from.y() == to.y())
            continue;
        drag(from, to);
        const QRectF band = mesh->rubberBand()->rect();
        QCOMPARE(band, QRectF(from, to).normalized());
        QSet<QGraphicsItem*> expected;
        for (const MeshNode* node : mesh->nodes())
            if (band.contains(node->pos()))
                for (FreedomItem* support : node->constraints)
                    expected << support;
        const QList<QGraphicsItem*> selection = mesh->selection();
        QCOMPARE(QSet<QGraphicsItem*>(selection.begin(), selection.end()), expected);
        QList<PlateItem*> plates;
        for (PlateItem* plate : mesh->plates())
            if (plate->isOn() && band.contains(plate->polygon().boundingRect()))
                plates << plate;
        QCOMPARE(mesh->selectionItem()->plates(), plates);
        if (round % 8 != 0 || (expected.isEmpty() && plates.isEmpty()))
            continue;
        // Delete takes exactly what is marked; undo brings it back.
        QList<PlateItem*> onBefore;
        for (PlateItem* plate : mesh->plates())
            if (plate->isOn())
                onBefore << plate;
        QTest::keyClick(viewport, Qt::Key_Delete);
        int left = 0;
        for (const MeshNode* node : mesh->nodes())
            left += node->constraints.size();
        QCOMPARE(left, supports - int(expected.size()));
        for (PlateItem* plate : mesh->plates())
            QCOMPARE(plate->isOn(), onBefore.contains(plate) && !plates.contains(plate));
        applicationUndoStack()->undo();
    }
}

// A shape covered by its mesh is picked with Shift+click and deleted with Delete; a plain click
// picks the plate.
void TestToolsAndMenus::shapeUnderTheMeshIsSelectedAndDeleted() {
    EvolveMesh* mesh = meshedDesign();
    EvolveScene* scene = window->scene();
    QWidget* viewport = window->canvas()->viewport();
    auto shapes = [scene] {
        int count = 0;
        for (QGraphicsItem* item : scene->items())
            count += item->type() == EvolveRectangle::Type;
        return count;
    };
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at(QPointF(320, 220)));
    QVERIFY(scene->selectedShapes().isEmpty());
    QCOMPARE(mesh->selectionItem()->plates().size(), 1);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, at(QPointF(320, 220)));
    QCOMPARE(scene->selectedShapes().size(), 1);
    QCOMPARE(scene->selectedShapes().first()->type(), int(EvolveRectangle::Type));
    QVERIFY(mesh->selectionItem()->plates().isEmpty());
    QTest::keyClick(viewport, Qt::Key_Delete);
    QCOMPARE(shapes(), 0);
    applicationUndoStack()->undo();
    QCOMPARE(shapes(), 1);
}

void TestToolsAndMenus::firstStepsShowOnAnEmptyDesignOnly() {
    auto* steps = window->findChild<QLabel*>("firstSteps");
    QVERIFY(steps);
    QVERIFY(steps->isVisible());
    // It names the tools as the menus do, with their keys.
    for (const char* name : {"actionRectangle", "actionDraw_Mesh", "actionFreedom", "actionLoad"})
        QVERIFY2(steps->text().contains(window->action(name)->toolTip().toHtmlEscaped()), name);

    // The first shape drawn takes it away; undoing the shape brings it back.
    window->action("actionRectangle")->trigger();
    QWidget* viewport = window->canvas()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at(QPointF(120, 110)));
    QTest::mouseMove(viewport, at(QPointF(200, 150)));
    QTest::mouseMove(viewport, at(QPointF(260, 190)));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at(QPointF(260, 190)));
    QTRY_VERIFY(!steps->isVisible());
    applicationUndoStack()->undo();
    QTRY_VERIFY(steps->isVisible());
}

void TestToolsAndMenus::guideOpensInItsOwnWindow() {
    QPointer<GuideWindow> guide = GuideWindow::showGuide(window);
    QVERIFY(guide && guide->isVisible());
    QVERIFY(guide->toPlainText().contains("Getting Started"));
    // A second call raises the same window.
    QCOMPARE(GuideWindow::showGuide(window), guide.data());
    guide->close();
    QTRY_VERIFY(!guide);
}

// File > Print puts the drawing area on the page: a PDF printer gets a page with the shapes.
void TestToolsAndMenus::printingDrawsTheDrawingArea() {
    meshedDesign();
    QTemporaryDir dir;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("drawing.pdf"));
    QVERIFY(CanvasPrinter::printScene(window->scene(), &printer));
    QFile pdf(dir.filePath("drawing.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    QVERIFY(bytes.contains("/Type /Page"));
    // A printer that cannot write its file says so.
    printer.setOutputFileName(dir.filePath("missing/dir/drawing.pdf"));
    QVERIFY(!CanvasPrinter::printScene(window->scene(), &printer));
}

// A dialog is at least as wide as its title needs, whatever its contents; a small form keeps
// its size, so the window manager offers no resize handle under it.
void TestToolsAndMenus::dialogTitlesFit() {
    QInputDialog input(window);
    input.setWindowTitle("Width of display area, a title longer than the dialog's contents");
    input.setLabelText("Width");
    input.show();
    QVERIFY(QTest::qWaitForWindowExposed(&input));
    QVERIFY(input.width() >= DialogFit::widthForTitle(&input));

    QDialog form(window);
    form.setWindowTitle("Multiple constraints, a title longer than the dialog's contents");
    auto* layout = new QFormLayout(&form);
    layout->addRow("Force", new QDoubleSpinBox(&form));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.width() >= DialogFit::widthForTitle(&form));
    QCOMPARE(form.minimumSize(), form.maximumSize());
}

QTEST_MAIN(TestToolsAndMenus)
#include "tst_toolsandmenus.moc"
