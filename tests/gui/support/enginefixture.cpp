/*
 * Sets up a private engine workspace and a meshed scene, built here or taken from a window, for
 * tests that run the real engine. The constructor points XDG_DATA_HOME at a temporary directory
 * and names the application before the workspace path is asked for, then copies the engine there.
 * buildMesh or meshScene has to come before anything that uses mesh. Plates, loads and constraints
 * are then placed at node positions, and analyse and optimize start the engine through the mesh's
 * EngineLink and wait for its runFinished signal.
 */
#include "support/enginefixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#include "drawing/evolvescene.h"
#include "engine_link/enginelink.h"
#include "engine_link/enginerun.h"
#include "loads/distributedloaditem.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"

EngineFixture::EngineFixture() {
    // Set before anything reads the standard paths, so the workspace made below lies inside the
    // temporary directory.
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    QCoreApplication::setApplicationName("Strukta");
    QCoreApplication::setOrganizationName("Northfold");
    QDir().mkpath(workspace());
    const QString engine = EngineRun::engineProgram();
    // QFile::copy leaves an existing file alone and its result is not checked; the owner's execute
    // bit is added either way.
    QFile::copy(TOPAX_EXE, engine);
    QFile::setPermissions(engine, QFile::permissions(engine) | QFile::ExeOwner);
}

EngineFixture::~EngineFixture() {
    if (ownsScene) {
        // The mesh goes first: deleting an item takes it out of its scene, while deleting the
        // scene first would already delete the mesh with it. Only a scene built by buildMesh is
        // owned; meshScene clears ownsScene.
        delete mesh;
        delete scene;
    }
}

QString EngineFixture::workspace() const {
    return EngineRun::workspaceDir();
}

QByteArray EngineFixture::readWorkspaceFile(const QString& name) const {
    QFile file(workspaceFile(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

EvolveMesh* EngineFixture::buildMesh(double width, double height, double nodeSpacing) {
    spacing = nodeSpacing;
    scene = new EvolveScene;
    scene->setSceneRect(0, 0, width, height);
    scene->setMmInPixel(0.01);
    mesh = new EvolveMesh(spacing);
    scene->addItem(mesh);
    mesh->buildGrid(scene);
    return mesh;
}

EvolveMesh* EngineFixture::meshScene(EvolveScene* existing) {
    ownsScene = false;
    scene = existing;
    spacing = scene->pixelNodeDistance();
    scene->createMesh();
    mesh = scene->meshItem();
    return mesh;
}

EvolveMesh* EngineFixture::buildCantilever(int columns, int rows, int freedom) {
    // Plates are always 50 pixels here, whatever the spacing. Example: 10 columns and 6 rows give
    // a 500 x 300 scene, plates in columns 0 to 9 and rows 0 to 5, seven constraints at x 0 from y
    // 0 to 300, and the load at (500, 150); 5 rows put it at y 100 by integer division.
    buildMesh(columns * 50, rows * 50);
    switchOn(0, columns - 1, 0, rows - 1);
    for (int row = 0; row <= rows; ++row)
        addConstraint(QPointF(0, row * 50), freedom);
    addLoad(QPointF(columns * 50, rows / 2 * 50), 0, -1000);
    return mesh;
}

bool EngineFixture::analyse(int timeoutMs) {
    EngineLink* link = EngineLink::of(mesh);
    QSignalSpy finished(link->run(), &EngineRun::runFinished);
    // False from runAnalysis means no run started, so nothing is awaited.
    if (!link->runAnalysis())
        return false;
    return finished.wait(timeoutMs);
}

bool EngineFixture::optimize(const ESOParameters& parameters, int timeoutMs) {
    EngineLink* link = EngineLink::of(mesh);
    QSignalSpy finished(link->run(), &EngineRun::runFinished);
    // Armed before the run so that the box shown at its end gets closed; only the first modal
    // widget to appear is handled.
    onNextModal([](QWidget* box) { box->close(); });
    if (!link->runOptimization(parameters))
        return false;
    return finished.wait(timeoutMs);
}

PlateItem* EngineFixture::plate(int id) const {
    for (PlateItem* plate : mesh->plates()) {
        if (plate->id() == id)
            return plate;
    }
    return nullptr;
}

void EngineFixture::switchOn(int firstColumn, int lastColumn, int firstRow, int lastRow, int kind) {
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            // Example: spacing 50, column 2 and row 1 look up the node at (100, 50).
            MeshNode* node = mesh->nodeAt(QPointF(column * spacing, row * spacing));
            // On a missing node or plate, QVERIFY returns from switchOn and leaves the rest of the
            // range switched off.
            QVERIFY(node && node->anchorPlate);
            node->anchorPlate->switchOn(kind);
        }
    }
}

LoadItem* EngineFixture::addLoad(const QPointF& node, double fx, double fy) {
    auto* load = new LoadItem(LoadItem::nextId(), mesh);
    load->setForces(fx, fy);
    load->setAnchorPoint(node);
    load->attachTo(mesh->nodeAt(node), mesh);
    return load;
}

FreedomItem* EngineFixture::addConstraint(const QPointF& node, int freedom) {
    auto* constraint = new FreedomItem(FreedomItem::nextId(), mesh);
    constraint->setFreedom(freedom);
    constraint->setPos(node);
    constraint->attachTo(mesh->nodeAt(node), mesh);
    return constraint;
}

DistributedLoadItem* EngineFixture::addDistributedLoad(const QList<QPointF>& nodes, double fx,
                                                       double fy) {
    auto* load = new DistributedLoadItem(DistributedLoadItem::nextId(), mesh);
    load->setForces(fx, fy);
    QPolygonF line(nodes);
    // The first node is repeated at the end, so {a, b} becomes the closed line a, b, a.
    line.append(nodes.first());
    load->setLine(line);
    return load;
}

void EngineFixture::onNextModal(const std::function<void(QWidget*)>& fn) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    // A dialog that never comes leaves no timer behind: it gives up after a minute.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, fn, ticks] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            // 3000 ticks of 20 ms make the minute.
            if (++*ticks >= 3000) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        // Stopped before fn runs, since fn may open an event loop in which a running timer would
        // hand it the same dialog again.
        timer->stop();
        timer->deleteLater();
        fn(modal);
    });
    timer->start();
}
