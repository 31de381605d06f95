// Displacement and stress display from engine result bytes, and designs applied from frames.
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QPen>
#include <QScopeGuard>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <limits>

#include "engine_link/enginelink.h"
#include "engine_link/iterationreview.h"
#include "engine_link/legendwidget.h"
#include "engine_link/materials.h"
#include "engine_link/modelwriter.h"
#include "engine_link/resultdisplay.h"
#include "engine_link/resultreadout.h"
#include "loads/freedomitem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/deleteplateundocommand.h"
#include "project/undostack.h"
#include "support/enginefixture.h"

#include <QSignalSpy>
#include <QUndoStack>

class TestResultDisplay : public QObject {
    Q_OBJECT
private slots:
    void displacements_data();
    void displacements();
    void unscalableDisplacements_data();
    void unscalableDisplacements();
    void stressBands_data();
    void stressBands();
    void applyDesign();
    void legendFitsItsTexts_data();
    void legendFitsItsTexts();
    void designOverDesign_data();
    void designOverDesign();
    void editsClearResults_data();
    void editsClearResults();
};

namespace {
// A .ndp content: one 48-byte record per (ux, uy), the other four doubles 0.
QByteArray ndp(const QList<QPointF>& displacements) {
    QByteArray bytes;
    for (const QPointF& u : displacements) {
        double record[6] = {u.x(), u.y(), 0, 0, 0, 0};
        for (double value : record) {
            char raw[8];
            qToLittleEndian(value, raw);
            bytes.append(raw, 8);
        }
    }
    return bytes;
}

QByteArray vms(const QList<double>& stresses) {
    QByteArray bytes;
    for (double value : stresses) {
        char raw[8];
        qToLittleEndian(value, raw);
        bytes.append(raw, 8);
    }
    return bytes;
}
} // namespace

void TestResultDisplay::displacements_data() {
    // The mesh: plates 1 and 2 (a 100 x 50 strip) give six written nodes.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QPointF>>("moves"); // expected deformed - position, by node number
    const QList<QPointF> none(6, QPointF());
    // The engine's y points up, the scene's down.
    QTest::newRow("largest component moves 30 pixels")
        << ndp({{0, 0}, {1e-4, -2e-4}, {0, 0}, {0, 0}, {0, 0}, {0, 4e-4}})
        << QList<QPointF>{{0, 0}, {7.5, 15}, {0, 0}, {0, 0}, {0, 0}, {0, -30}};
    QTest::newRow("no displacement leaves the shape undeformed") << ndp(QList<QPointF>(6)) << none;
    QTest::newRow("47 bytes hold no record") << ndp({{1, 1}}).left(47) << none;
    QTest::newRow("records beyond the file leave nodes alone")
        << ndp({{-2, 0}}) << QList<QPointF>{{-30, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
}

void TestResultDisplay::displacements() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QPointF>, moves);
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildMesh(100, 50);
    fixture.switchOn(0, 1, 0, 0);
    ModelWriter(mesh, {}).writeModel("BMesh");

    ResultDisplay::loadDisplacements(mesh, bytes, true);
    for (int number = 1; number <= 6; ++number) {
        const MeshNode* node = mesh->nodes().at(mesh->nodeIdOf().value(number) - 1);
        QCOMPARE(node->id, mesh->nodeIdOf().value(number));
        const QPointF expected = node->pos() + moves[number - 1];
        QVERIFY2(qAbs(node->displacedPos().x() - expected.x()) < 1e-4 &&
                     qAbs(node->displacedPos().y() - expected.y()) < 1e-4,
                 qPrintable(QString("node %1").arg(number)));
    }
    if (!bytes.isEmpty()) {
        QVERIFY(mesh->areDisplacementsShown());
        QVERIFY(fixture.plate(1)->showsDeformed());
        // The polygon joins the deformed corners.
        const MeshNode* corner = fixture.plate(1)->corners().at(1);
        QCOMPARE(fixture.plate(1)->polygon().at(1), corner->displacedPos());
        // The next result moves the deformed outline shown along: downwards.
        ResultDisplay::loadDisplacements(mesh, ndp(QList<QPointF>(6, QPointF(0, -1e-3))), true);
        QCOMPARE(corner->displacedPos(), corner->pos() + QPointF(0, 30));
        QCOMPARE(fixture.plate(1)->polygon().at(1), corner->displacedPos());
        // Hover and clicks find a plate where it is drawn: moved 30 pixels down, and back in
        // place once the deformed shape is switched off. The moves bypass the scene's index
        // while the shape is deformed; the index is back afterwards.
        QGraphicsScene* scene = mesh->scene();
        QCOMPARE(scene->itemIndexMethod(), QGraphicsScene::NoIndex);
        QVERIFY(scene->items(QPointF(25, 70)).contains(fixture.plate(1)));
        QVERIFY(!scene->items(QPointF(25, 10)).contains(fixture.plate(1)));
        ResultDisplay::showDisplacements(mesh, false);
        QCOMPARE(scene->itemIndexMethod(), QGraphicsScene::BspTreeIndex);
        QVERIFY(!scene->items(QPointF(25, 70)).contains(fixture.plate(1)));
        QVERIFY(scene->items(QPointF(25, 10)).contains(fixture.plate(1)));
    }
}

void TestResultDisplay::unscalableDisplacements_data() {
    QTest::addColumn<QList<QPointF>>("displacements"); // by node number 1..6
    QTest::addColumn<QString>("note");                 // empty: drawn deformed
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("NaN") << QList<QPointF>{{1e-3, 0}, {nan, 0}} << "not finite numbers";
    QTest::newRow("infinite") << QList<QPointF>{{0, -inf}} << "not finite numbers";
    QTest::newRow("all zero") << QList<QPointF>(6) << "no displacement at all";
    QTest::newRow("1e-320 cannot be scaled") << QList<QPointF>{{1e-320, 0}} << "too small";
    QTest::newRow("1e-96 is drawn") << QList<QPointF>{{0, 1e-96}} << "";
    QTest::newRow("1e289 is drawn") << QList<QPointF>{{1e289, 0}} << "";
}

// Displacements that cannot be scaled to 30 pixels leave the shape undeformed and say why;
// tiny and huge ones that can are drawn.
void TestResultDisplay::unscalableDisplacements() {
    QFETCH(QList<QPointF>, displacements);
    QFETCH(QString, note);
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildMesh(100, 50);
    fixture.switchOn(0, 1, 0, 0);
    ModelWriter(mesh, {}).writeModel("BMesh");

    const QString said = ResultDisplay::loadDisplacements(mesh, ndp(displacements), true);
    double largestMove = 0;
    for (const MeshNode* node : mesh->nodes()) {
        if (!mesh->nodeNumberOf().contains(node->id))
            continue;
        const QPointF move = node->displacedPos() - node->pos();
        QVERIFY(std::isfinite(move.x()) && std::isfinite(move.y()));
        largestMove = std::max({largestMove, std::abs(move.x()), std::abs(move.y())});
    }
    if (note.isEmpty()) {
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QVERIFY(std::abs(largestMove - ResultDisplay::LargestMove) < 1e-4);
    } else {
        QVERIFY2(said.contains(note), qPrintable(said));
        QCOMPARE(largestMove, 0.0);
    }
}

void TestResultDisplay::stressBands_data() {
    QTest::addColumn<QList<double>>("earlier");  // stresses loaded before, by element 1..3
    QTest::addColumn<QList<double>>("stresses"); // by element number 1..3
    QTest::addColumn<QList<int>>("bands");
    QTest::newRow("highest magenta, lowest blue")
        << QList<double>{} << QList<double>{30, 0, 15} << QList<int>{0, 29, 14};
    QTest::newRow("all equal: band 0")
        << QList<double>{} << QList<double>{7, 7, 7} << QList<int>{0, 0, 0};
    QTest::newRow("over other stresses")
        << QList<double>{0, 30, 15} << QList<double>{30, 0, 14} << QList<int>{0, 29, 15};
    QTest::newRow("same again") << QList<double>{30, 0, 15} << QList<double>{30, 0, 15}
                                << QList<int>{0, 29, 14};
    // No load: no stress anywhere, and nothing may look highly stressed.
    QTest::newRow("all zero: lowest band")
        << QList<double>{} << QList<double>{0, 0, 0} << QList<int>{29, 29, 29};
}

void TestResultDisplay::stressBands() {
    QFETCH(QList<double>, earlier);
    QFETCH(QList<double>, stresses);
    QFETCH(QList<int>, bands);
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildMesh(150, 50);
    fixture.switchOn(0, 2, 0, 0);
    ModelWriter(mesh, {}).writeModel("BMesh");
    mesh->setStressesShown(true);

    ResultDisplay::loadStresses(mesh, vms(earlier));
    ResultDisplay::loadStresses(mesh, vms(stresses));
    const QList<double> levels = LegendWidget::instance()->levels();
    QCOMPARE(levels.size(), 30);
    const double low = *std::min_element(stresses.cbegin(), stresses.cend());
    const double high = *std::max_element(stresses.cbegin(), stresses.cend());
    QCOMPARE(levels.last(), low);
    QCOMPARE(levels.first(), low + 29 * (high - low) / 30);
    QVERIFY(LegendWidget::instance()->isVisible());
    for (int element = 1; element <= 3; ++element) {
        PlateItem* plate = fixture.plate(mesh->plateIdOf().value(element));
        QVERIFY(plate->usesResultColour());
        QCOMPARE(plate->resultColour(), LegendWidget::bandColour(bands[element - 1]));
        QCOMPARE(plate->brush().color(), LegendWidget::bandColour(bands[element - 1]));
    }

    // Switching the colours off keeps them; switching on shows them again.
    ResultDisplay::showStresses(mesh, false);
    QVERIFY(!LegendWidget::instance()->isVisible());
    QCOMPARE(fixture.plate(1)->brush().color(), QColor(Qt::darkGreen));
    ResultDisplay::showStresses(mesh, true);
    QCOMPARE(fixture.plate(1)->brush().color(), LegendWidget::bandColour(bands[0]));
}

// The legend beside the canvas, as in the main window, is wide enough for the largest
// displacement's line and every level value: a large node number is not cut off.
void TestResultDisplay::legendFitsItsTexts_data() {
    QTest::addColumn<int>("node");
    QTest::addColumn<double>("stress"); // the highest level, in pascals
    QTest::newRow("node 7") << 7 << 2e8;
    QTest::newRow("node 10000") << 10000 << 2e8;
    QTest::newRow("node 1234567") << 1234567 << 2e8;
    QTest::newRow("negative level of three exponent digits") << 12 << -4.5e306;
}

void TestResultDisplay::legendFitsItsTexts() {
    QFETCH(int, node);
    QFETCH(double, stress);
    LegendWidget* legend = LegendWidget::instance();
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* canvas = new QWidget;
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(canvas);
    layout->addWidget(legend);
    // The shared legend outlives the window, whatever the outcome.
    const auto release = qScopeGuard([legend] {
        legend->hide();
        legend->setParent(nullptr);
    });
    legend->setMinimumWidth(170);
    window.resize(800, 600);
    window.show();
    legend->show();
    legend->setLevels(ResultDisplay::bandLevels(stress < 0 ? stress : 0, std::abs(stress)));
    legend->setLargestDisplacement(-1.234e-3, node);
    QTest::qWait(50);

    const QFontMetrics metrics = legend->fontMetrics();
    const QString largest = legend->largestDisplacementText();
    QVERIFY(largest.contains(QString::number(node)));
    // Texts start 10 pixels in, values 90 further; 10 pixels stay free on the right.
    QVERIFY2(legend->width() >=
                 20 + metrics.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, largest).width(),
             qPrintable(QString::number(legend->width())));
    for (double level : legend->levels())
        QVERIFY(legend->width() >= 110 + metrics.horizontalAdvance(LegendWidget::levelText(level)));
}

// A snapshot's elements switch their plates on; soft ones are shown as removed, elements
// missing from the snapshot leave their plates off, non-design elements stay non-design.
void TestResultDisplay::applyDesign() {
    EngineFixture fixture;
    Materials::setDesign(Material{});
    EvolveMesh* mesh = fixture.buildMesh(150, 50);
    fixture.switchOn(0, 2, 0, 0);
    fixture.plate(3)->switchOn(1);
    ModelWriter(mesh, {true, false}).writeModel("BMesh");

    IterationReview* review = EngineLink::of(mesh)->review();
    review->applyDesign("*model<BMesh001, 2, 1 >\r\n"
                        "*node< 1, 0, 0.0, 0.0, 0 >\r\n"
                        "*quad4< 1, 2, 2, 1, 2, 6, 5,0 >\r\n"
                        "*quad4< 2, 1, 2, 2, 3, 7, 6,0 >\r\n"
                        "*quad4< 3, 2, 2, 3, 4, 8, 7,1 >\r\n"
                        "*quad4< 9, 7, 2, 3, 4, 8, 7,0 >\r\n"
                        "*property<1, 200.000000, 0.3, 7.800000 >\r\n"
                        "*property<2, 200000000000.000000, 0.3, 7800.000000 >\r\n\r\n");
    QVERIFY(fixture.plate(1)->isOn() && !fixture.plate(1)->isShownRemoved());
    QVERIFY(fixture.plate(2)->isOn() && fixture.plate(2)->isShownRemoved());
    QCOMPARE(fixture.plate(2)->brush().color(), QColor(Qt::white));
    QCOMPARE(fixture.plate(2)->storedMaterial().density, 7.8);
    QVERIFY(fixture.plate(3)->isOn());
    QCOMPARE(fixture.plate(3)->evolveMode(), 1);

    review->applyDesign("*quad4< 1, 2, 2, 1, 2, 6, 5,0 >\n*property<2, 2e11, 0.3, 7800 >\n");
    QVERIFY(fixture.plate(1)->isOn());
    QVERIFY(!fixture.plate(2)->isOn());
    QVERIFY(!fixture.plate(3)->isOn());
}

void TestResultDisplay::designOverDesign_data() {
    // Frames of a strip of four elements, the last on a non-design plate, by element: 0 missing,
    // otherwise the property (1 soft, 2 full, 3 another material) plus 10 when flagged
    // non-design.
    QTest::addColumn<QList<int>>("first");
    QTest::addColumn<QList<int>>("next");
    QTest::addColumn<bool>("coloured"); // stresses shown on the plates before
    const QList<int> full = {2, 2, 2, 12};
    QTest::newRow("same design") << full << full << false;
    QTest::newRow("elements removed and back") << QList<int>{1, 2, 1, 12} << full << false;
    QTest::newRow("elements removed") << full << QList<int>{1, 1, 2, 12} << true;
    QTest::newRow("mode and material change") << full << QList<int>{13, 2, 3, 2} << true;
    QTest::newRow("elements missing and back")
        << QList<int>{0, 2, 0, 0} << QList<int>{2, 0, 0, 11} << true;
}

// A design shown over another one leaves every plate as if it had been shown on its own.
void TestResultDisplay::designOverDesign() {
    QFETCH(QList<int>, first);
    QFETCH(QList<int>, next);
    QFETCH(bool, coloured);
    Materials::setDesign(Material{});
    const QString properties = "*property<1, 200.000000, 0.3, 7.800000 >\n"
                               "*property<2, 200000000000.000000, 0.3, 7800.000000 >\n"
                               "*property<3, 100000000000.000000, 0.25, 7000.000000 >\n";
    // The reference shows its frame on plates switched off, so that every plate is set anew.
    const auto show = [&](EngineFixture& fixture, const QList<QList<int>>& frames, bool fromOff) {
        EvolveMesh* mesh = fixture.buildMesh(200, 50);
        fixture.switchOn(0, 2, 0, 0);
        fixture.switchOn(3, 3, 0, 0, NonDesign);
        // The element records as written, with the frame's property and design flag.
        const QStringList written =
            ModelWriter(mesh, {true, false}).writeModel("BMesh").split('\n').filter("*quad4");
        QCOMPARE(written.size(), 4);
        if (fromOff)
            for (PlateItem* plate : mesh->plates())
                plate->switchOff(false);
        if (coloured) {
            mesh->setStressesShown(true);
            ResultDisplay::loadStresses(mesh, vms({1, 2, 3, 4}));
        }
        for (const QList<int>& frame : frames) {
            QString text;
            for (int e = 0; e < 4; ++e) {
                if (frame[e] == 0)
                    continue;
                QStringList f = written[e].section('<', 1).section('>', 0, 0).split(',');
                f[1] = QString::number(frame[e] % 10);
                f[f.size() - 1] = frame[e] >= 10 ? "1" : "0";
                text += "*quad4<" + f.join(',') + " >\n";
            }
            EngineLink::of(mesh)->review()->applyDesign(text + properties);
        }
    };
    EngineFixture over, alone;
    show(over, {first, next}, false);
    show(alone, {next}, true);
    const MaterialRecord materials[] = {{}, {200, 0.3, 7.8}, {2e11, 0.3, 7800}, {1e11, 0.25, 7000}};
    for (int element = 1; element <= 4; ++element) {
        const PlateItem* a = over.plate(over.mesh->plateIdOf().value(element));
        const PlateItem* b = alone.plate(alone.mesh->plateIdOf().value(element));
        QVERIFY(a && b);
        const int code = next[element - 1];
        QCOMPARE(a->isOn(), code != 0);
        // A design plate flagged non-design (kept under a load) stays a design plate.
        if (code != 0)
            QCOMPARE(a->evolveMode(), code >= 10 && element == 4 ? NonDesign : Design);
        QCOMPARE(a->isShownRemoved(), code % 10 == 1);
        QCOMPARE(a->storedMaterial(), materials[code % 10]);
        QCOMPARE(a->isOn(), b->isOn());
        QCOMPARE(a->evolveMode(), b->evolveMode());
        QCOMPARE(a->isShownRemoved(), b->isShownRemoved());
        QCOMPARE(a->storedMaterial(), b->storedMaterial());
        QCOMPARE(a->brush().color(), b->brush().color());
        QCOMPARE(a->pen().color(), b->pen().color());
        QCOMPARE(a->zValue(), b->zValue());
    }
}

void TestResultDisplay::editsClearResults_data() {
    QTest::addColumn<int>("edit");
    QTest::newRow("plate switched off") << 0;
    QTest::newRow("support deleted") << 1;
    QTest::newRow("undo of an edit") << 2;
}

// Results belong to the model they were computed for: after an edit of the model the stress
// colours, the deformed shape, the legend and the readings are gone until the next run.
void TestResultDisplay::editsClearResults() {
    QFETCH(int, edit);
    applicationUndoStack()->clear();
    EngineFixture fixture;
    EvolveMesh* mesh = fixture.buildMesh(100, 50);
    fixture.switchOn(0, 1, 0, 0);
    FreedomItem* support = fixture.addConstraint(QPointF(0, 0), 3);
    if (edit == 2)
        applicationUndoStack()->push(new DeletePlateUndoCommand(fixture.plate(2), 0));
    ModelWriter(mesh, {}).writeModel("BMesh");
    mesh->setStressesShown(true);
    ResultDisplay::loadDisplacements(mesh, ndp(QList<QPointF>(6, QPointF(1e-3, -1e-3))), true);
    ResultDisplay::loadStresses(mesh, vms({1e6, 2e6}));
    QVERIFY(mesh->areDisplacementsShown());
    QVERIFY(LegendWidget::instance()->isVisible());
    QVERIFY(fixture.plate(1)->usesResultColour());
    QSignalSpy stresses(mesh, &EvolveMesh::stressLoaded);
    QSignalSpy displacements(mesh, &EvolveMesh::displacementLoaded);

    if (edit == 0) {
        applicationUndoStack()->push(new DeletePlateUndoCommand(fixture.plate(2), 0));
    } else if (edit == 1) {
        mesh->addToSelection(support);
        mesh->deleteSelection();
    } else {
        applicationUndoStack()->undo();
    }

    QVERIFY(!mesh->areDisplacementsShown());
    QVERIFY(!mesh->areDisplacementsLoaded());
    QVERIFY(!mesh->areStressesShown());
    QVERIFY(!LegendWidget::instance()->isVisible());
    QVERIFY(!fixture.plate(1)->usesResultColour());
    QVERIFY(!fixture.plate(1)->showsDeformed());
    // Nothing is read off the canvas any more.
    const ResultReadout::Reading reading = ResultReadout::at(mesh, QPointF(25, 25));
    QCOMPARE(reading.element, 0);
    QCOMPARE(reading.node, 0);
    // The window's toggles follow.
    QCOMPARE(stresses.size(), 1);
    QCOMPARE(stresses.first().first().toBool(), false);
    QCOMPARE(displacements.size(), 1);
    applicationUndoStack()->clear();
}

QTEST_MAIN(TestResultDisplay)
#include "tst_result_display.moc"
