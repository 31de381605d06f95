/*
 * Checks that every spin box shown to the user carries its unit. For each data row it builds a
 * fresh main window with one drawn rectangle and opens one dialog, either through a main-window
 * action or by double-clicking the rectangle. A catch-all dialog answer records each visible spin
 * box as "prefix#suffix", in child order, and then rejects the dialog. The recorded list and the
 * dialog title are compared with the row.
 */
#include "app/mainwindow.h"
#include "engine_link/materials.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/undostack.h"
#include "support/dialoganswers.h"
#include "support/sceneevents.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

// Every number a user types shows its unit in its spin box: the dialogs opened by the main
// window's actions, their visible spin boxes in order, as "prefix#suffix".
class TestDialogUnits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void unitsInSpinBoxes_data();
    void unitsInSpinBoxes();

private:
    // Kept separate from `dataHome` so data and settings land in different throwaway directories.
    QTemporaryDir dataHome;
    QTemporaryDir configHome;
};

void TestDialogUnits::initTestCase() {
    QVERIFY(dataHome.isValid() && configHome.isValid());
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication::setApplicationName("Strukta");
    QApplication::setOrganizationName("Northfold");
}

void TestDialogUnits::unitsInSpinBoxes_data() {
    // The `action` column holds an action's object name, or the marker "double-click".
    QTest::addColumn<QString>("action"); // "double-click": on a drawn rectangle
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("units");
    // Built with `fromUtf8` because the unit contains a non-ASCII superscript.
    const QString kgm3 = QString::fromUtf8("# kg/m³");
    QTest::newRow("point load") << "actionLoad"
                                << "Point load" << QStringList{"# N", "# N"};
    QTest::newRow("distributed load") << "actionDistributedLoad"
                                      << "Distributed load" << QStringList{"# N", "# N"};
    QTest::newRow("node distance") << "actionDraw_Mesh"
                                   << "Generate mesh" << QStringList{"# m"};
    QTest::newRow("grid width") << "actionGrid_Width"
                                << "Width of Grid" << QStringList{"# m"};
    QTest::newRow("display width") << "actionWidth_mm"
                                   << "Width of display area" << QStringList{"# m"};
    // The modulus is entered as two boxes, a mantissa and an exponent, so the list has four
    // entries for three values.
    QTest::newRow("material: modulus mantissa and exponent, ratio, density")
        << "actionSet_Property"
        << "Property" << QStringList{"#", "E+# Pa", "#", kgm3};
    QTest::newRow("optimization parameters")
        << "actionESO"
        << "Start TOPAX" << QStringList{"#%", "# m", "#%", "#", "#%", "# m", "# m"};
    QTest::newRow("rectangle dimensions")
        << "double-click"
        << "Enter dimensions" << QStringList{"# m", "# m", "# m", "# m"};
}

// Each row gets its own window after clearing the shared undo stack and material design, so rows
// stay independent.
void TestDialogUnits::unitsInSpinBoxes() {
    QFETCH(QString, action);
    QFETCH(QString, title);
    QFETCH(QStringList, units);
    applicationUndoStack()->clear();
    Materials::resetDesign();
    Strukta window;
    window.action("actionRectangle")->trigger();
    // Draws the rectangle that every dialog needs; (100,100) lies inside the dragged span and is
    // used for the double-click below.
    SceneEvents::drag(window.scene(), QPointF(40, 40), QPointF(200, 140));
    // The optimization dialog needs a mesh; the rectangle's own dialog needs it uncovered.
    if (action == "actionESO") {
        // The mesh is created only for this action, so the double-click on the rectangle still
        // hits the rectangle and not the mesh.
        window.scene()->createMesh();
        // A model that can be solved: two pins and a load on nodes of the structure.
        EvolveMesh* mesh = window.scene()->meshItem();
        QList<MeshNode*> structure;
        // Only nodes on the structure take supports and loads; at least two are needed for the two
        // pins.
        for (MeshNode* node : mesh->nodes()) {
            if (EvolveMesh::isOnStructure(node))
                structure.append(node);
        }
        QVERIFY(structure.size() > 1);
        for (MeshNode* pinned : {structure.first(), structure.at(1)}) {
            auto* support = new FreedomItem(FreedomItem::nextId());
            support->setFreedom(3);
            mesh->addNodeItem(support, pinned);
        }
        auto* load = new LoadItem(LoadItem::nextId());
        load->setForces(0, 100);
        mesh->addNodeItem(load, structure.last());
    }

    DialogAnswers answers;
    QStringList seen;
    // `QSpinBox` and `QDoubleSpinBox` each declare their own `prefix` and `suffix`, so each is
    // cast separately. `isVisibleTo(dialog)` skips boxes hidden inside the dialog, and `reject`
    // closes it without applying anything.
    answers.others = {[&seen](QDialog* dialog) {
        for (QAbstractSpinBox* box : dialog->findChildren<QAbstractSpinBox*>()) {
            if (!box->isVisibleTo(dialog))
                continue;
            if (auto* spin = qobject_cast<QDoubleSpinBox*>(box))
                seen << spin->prefix() + "#" + spin->suffix();
            else if (auto* spin = qobject_cast<QSpinBox*>(box))
                seen << spin->prefix() + "#" + spin->suffix();
        }
        dialog->reject();
    }};
    if (action == "double-click")
        SceneEvents::doubleClick(window.scene(), QPointF(100, 100));
    else
        window.action(action)->trigger();
    // Exactly one dialog must open, and it must be the one with the expected title.
    QCOMPARE(answers.seen, QStringList{"dialog:" + title});
    QCOMPARE(seen, units);
    // Runs while the window still exists; the window is destroyed when the function returns.
    applicationUndoStack()->clear();
}

QTEST_MAIN(TestDialogUnits)
#include "tst_dialogunits.moc"
