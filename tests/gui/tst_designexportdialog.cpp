// Exporting the design shown in the workbench: the plates that count, islands, and the
// "Export Design" dialog from the main window's File menu.

#include "app/mainwindow.h"
#include "design_export/designexport.h"
#include "design_export/designexportdialog.h"
#include "drawing/evolvescene.h"
#include "engine_link/materials.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "project/projectfile.h"
#include "project/undostack.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

#include <functional>

namespace {

// Runs `handle` on the first dialog of type T that opens while `trigger` runs.
template <typename T> void whenShown(std::function<void(T*)> handle) {
    // The timer has no parent, so it outlives this function and keeps polling every 20 ms; the
    // handler can then run from inside the event loop of a modal `exec()` started by the caller's
    // trigger, which would otherwise block the test until the dialog closed.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, handle] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Only a visible dialog counts, so one that is built but not yet shown is picked up on
            // a later tick.
            if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible()) {
                // The timer is stopped before the handler runs, because the handler may open a
                // nested event loop (a click that shows a message box) in which this timer would
                // fire again on the same dialog; `deleteLater` is used because the timer is still
                // emitting its own signal.
                timer->stop();
                timer->deleteLater();
                handle(dialog);
                return;
            }
        }
    });
    timer->start();
}

// The button is matched on its exact text, so renaming it makes this return null.
QPushButton* exportButton(DesignExportDialog* dialog) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Export"))
            return button;
    }
    return nullptr;
}

} // namespace

class TestDesignExportDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void shownDesignAndIslands();
    void dialogFromTheFileMenu();
    void dialogKeepsAFailedExportOpen();

private:
    // Serves as both the XDG data and config home, so files written by the window during the tests
    // go into a throwaway directory.
    QTemporaryDir dataHome;
    // Created in `init` and deleted in `cleanup` for each test; `scene` is its child and goes with
    // it.
    Strukta* window = nullptr;
    EvolveScene* scene = nullptr;
};

// Runs once before any window exists, so the environment and the names Qt uses to form settings
// and data paths are in place before anything reads them.
void TestDesignExportDialog::initTestCase() {
    QVERIFY(dataHome.isValid());
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dataHome.path().toLocal8Bit());
    QApplication::setApplicationName("Strukta");
    QApplication::setOrganizationName("Northfold");
}

// The undo stack and material design are application-wide, so both are reset before each test to
// stop one test's edits from leaking into the next.
void TestDesignExportDialog::init() {
    applicationUndoStack()->clear();
    Materials::resetDesign();
    window = new Strukta;
    scene = window->findChild<EvolveScene*>();
    QVERIFY(scene);
    QString error;
    QVERIFY2(
        ProjectFile::open(scene, QStringLiteral(STRUKTA_EXAMPLES_DIR "/cantilever.xml"), &error),
        qPrintable(error));
    QVERIFY(scene->meshItem());
}

// The undo stack outlives the window, so it is emptied before the window and its scene are
// deleted.
void TestDesignExportDialog::cleanup() {
    applicationUndoStack()->clear();
    delete window;
    window = nullptr;
}

void TestDesignExportDialog::shownDesignAndIslands() {
    EvolveMesh* mesh = scene->meshItem();
    // One plate's side is the node distance in pixels times `mmInPixel`; squared, it gives the
    // area of one plate.
    const double plateArea = std::pow(mesh->pixelNodeDistance() * scene->mmInPixel(), 2);
    int solid = 0;
    for (const PlateItem* plate : mesh->plates())
        solid += plate->isOn() ? 1 : 0;
    QCOMPARE(solid, 800);
    const DesignExport drawn(mesh, scene->mmInPixel(), scene->sceneRect());
    QVERIFY(drawn.islands().empty());
    const DesignExport::Summary whole = drawn.summary({});
    QVERIFY(std::abs(whole.area - solid * plateArea) <= 1e-9 * whole.area);
    QCOMPARE(whole.loops, 1);

    // The optimizer's removed plates do not count: a column shown removed in the middle cuts
    // the free end (without a constraint) off the fixed left part.
    double middle = 0.0;
    // The sentinels make the first solid plate set all three bounds; the result is the box of the
    // solid block only.
    double left = 1e300, right = -1e300, top = 1e300;
    for (const PlateItem* plate : mesh->plates()) {
        if (plate->isOn()) {
            left = std::min(left, plate->polygon().boundingRect().left());
            right = std::max(right, plate->polygon().boundingRect().right());
            top = std::min(top, plate->polygon().boundingRect().top());
        }
    }
    middle = (left + right) / 2;
    int removed = 0;
    for (PlateItem* plate : mesh->plates()) {
        const QRectF box = plate->polygon().boundingRect();
        // The half-open test picks exactly one column even when `middle` falls on a column
        // boundary. With 800 plates in 40 columns of 20, `middle` is the left edge of column 20,
        // so that column's 20 plates go, leaving 400 fixed plates and 380 free ones.
        if (plate->isOn() && box.left() <= middle && middle < box.right()) {
            plate->setShownRemoved(true);
            ++removed;
        }
    }
    QCOMPARE(removed, 20);
    const DesignExport cut(mesh, scene->mmInPixel(), scene->sceneRect());
    QCOMPARE(int(cut.islands().size()), 1);
    QVERIFY2(cut.islandWarning().startsWith(QStringLiteral("1 island")),
             qPrintable(cut.islandWarning()));
    QVERIFY2(cut.islandWarning().contains(QStringLiteral("380 plates at x ")),
             qPrintable(cut.islandWarning()));
    // With default options the free part still counts, as a second loop and an island of 380
    // plates.
    const DesignExport::Summary both = cut.summary({});
    QCOMPARE(both.loops, 2);
    QCOMPARE(both.islands, 1);
    QVERIFY(std::abs(both.area - (solid - removed) * plateArea) <= 1e-9 * both.area);
    // These options drop the island, so only the 400 plates of the fixed part remain.
    const DesignExport::Summary fixedOnly = cut.summary({false, true});
    QCOMPARE(fixedOnly.loops, 1);
    QCOMPARE(fixedOnly.islands, 0);
    QVERIFY(std::abs(fixedOnly.area - 400 * plateArea) <= 1e-9 * fixedOnly.area);

    // Shattered into 100 lone plates, the free end's islands are counted, the warning lists ten.
    const double d = mesh->pixelNodeDistance();
    // Indices are counted from the block's top-left plate. In the free end (columns 21 to 39) only
    // plates with both index odd survive, and none of them share even a corner: 10 odd columns
    // times 10 odd rows gives 100 islands.
    for (PlateItem* plate : mesh->plates()) {
        const QRectF box = plate->polygon().boundingRect();
        const int column = int(std::lround((box.left() - left) / d));
        const int row = int(std::lround((box.top() - top) / d));
        if (plate->isOn() && box.left() > middle && (column % 2 == 0 || row % 2 == 0))
            plate->setShownRemoved(true);
    }
    const DesignExport shattered(mesh, scene->mmInPixel(), scene->sceneRect());
    QCOMPARE(int(shattered.islands().size()), 100);
    // One header line, ten listed islands and the "and 90 more" line make 12.
    const QStringList lines = shattered.islandWarning().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines.first(), QStringLiteral("100 islands (solid parts joined to no constraint):"));
    QCOMPARE(lines.last(), QStringLiteral("and 90 more"));
}

// The handler must be registered before the trigger, because the trigger blocks in the dialog's
// modal loop and the handler runs from inside it.
void TestDesignExportDialog::dialogFromTheFileMenu() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cantilever.dxf"));
    QString figures;
    bool exportEnabledForText = true;
    whenShown<DesignExportDialog>([&](DesignExportDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Export Design"));
        dialog->setFileName(dir.filePath(QStringLiteral("cantilever.txt")));
        // A `.txt` name must disable Export; the state is kept in a variable and checked after the
        // dialog has closed.
        exportEnabledForText = exportButton(dialog)->isEnabled();
        dialog->setFileName(file);
        // Smoothed, the block loses half a plate at each corner (nodes at a quarter).
        dialog->setSmooth(true);
        figures = dialog->findChild<QLabel*>(QStringLiteral("figures"))->text();
        exportButton(dialog)->click();
    });
    // Returns only once the dialog has closed, after the handler's click.
    window->action("actionExport_Design")->trigger();
    QVERIFY(!exportEnabledForText);
    QVERIFY2(figures.startsWith(QStringLiteral("Area: 1.995 m²\nLoops: 1\nIslands: 0")),
             qPrintable(figures));
    QVERIFY(QFileInfo(file).size() > 0);
    QVERIFY2(
        window->statusBar()->currentMessage().startsWith(
            QStringLiteral("Design exported to %1: area 1.995 m^2, 1 loop, 0 islands").arg(file)),
        qPrintable(window->statusBar()->currentMessage()));
}

// The `missing` subdirectory does not exist, so writing the file fails and the dialog shows a
// warning box.
void TestDesignExportDialog::dialogKeepsAFailedExportOpen() {
    const DesignExport design(scene->meshItem(), scene->mmInPixel(), scene->sceneRect());
    DesignExportDialog dialog(design, window);
    QTemporaryDir dir;
    dialog.setFileName(dir.filePath(QStringLiteral("missing/cantilever.stl")));
    QString warning;
    whenShown<QMessageBox>([&warning](QMessageBox* box) {
        warning = box->text();
        box->accept();
    });
    // Both timers fire inside `exec()`. The click comes as soon as the loop starts; the warning
    // box it raises is accepted by the handler above.
    QTimer::singleShot(0, &dialog, [&dialog] { exportButton(&dialog)->click(); });
    QTimer::singleShot(500, &dialog, [&dialog] {
        if (dialog.isVisible())
            dialog.done(-1);
    });
    // `done(-1)` is reached only if the dialog is still visible at 500 ms, so getting -1 shows the
    // failed export neither accepted (1) nor rejected (0) the dialog.
    QCOMPARE(dialog.exec(), -1);
    QVERIFY2(warning.startsWith(QStringLiteral("cannot write ")), qPrintable(warning));
}

QTEST_MAIN(TestDesignExportDialog)
#include "tst_designexportdialog.moc"
