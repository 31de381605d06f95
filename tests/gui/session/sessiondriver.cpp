/*
 * Drives the desktop application through long scripted sessions. The constructor points the XDG
 * data and config homes into home, installs the engine copy where EngineRun expects its program,
 * and opens the main window. runCycle opens an example and re-meshes it. It then runs a fixed list
 * of steps: edits with undo and redo, three analyses, an optimization, the movie, the history plot
 * and closing. An application-wide event filter answers each modal window as it appears and keeps
 * warnings in complaints, which runCycle clears before each step and checks after it; the first
 * problem ends the cycle with a message.
 */
#include "session/sessiondriver.h"

#include "app/mainwindow.h"
#include "drawing/evolvescene.h"
#include "engine_link/enginelink.h"
#include "engine_link/enginerun.h"
#include "engine_link/esoparameters.h"
#include "engine_link/historyplot.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/undostack.h"
#include "support/sceneevents.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QUndoStack>

#include <cmath>

namespace {

// Runs the event loop until done() holds or the time runs out; returns done().
template <typename Done> bool waitUntil(Done done, int milliseconds) {
    // Polls done() every 20 ms while a single-shot timer quits the loop at the limit. done() is
    // checked before exec, so a condition already met costs no wait, and again at the end, so the
    // answer reflects the state when the loop stopped.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    limit.start(milliseconds);
    if (!done())
        loop.exec();
    return done();
}

// Lets deleteLater() and queued work of the last step happen.
void settle() {
    // Several rounds are needed because handling one posted event or deleting one object can post
    // more.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The bounding rectangle of the plates in the structure.
QRectF structureRect(const EvolveMesh* mesh) {
    QRectF rect;
    // Plates that are off are left out; with none on, the result is an empty rectangle.
    for (const PlateItem* plate : mesh->plates())
        if (plate->isOn())
            rect = rect.united(plate->sceneBoundingRect());
    return rect;
}

} // namespace

SessionDriver::SessionDriver(const QString& topax, const QString& examples)
    : examplesDir(examples) {
    // The XDG variables are set before the application identity and before any workspace path is
    // asked for, so settings and data land under home.
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    QCoreApplication::setApplicationName("Strukta");
    QCoreApplication::setOrganizationName("Northfold");
    QDir().mkpath(EngineRun::workspaceDir());
    const QString installed = EngineRun::engineProgram();
    // QFile::copy does not overwrite an existing file. The copy is made executable by its owner so
    // the application can run it.
    QFile::copy(topax, installed);
    QFile::setPermissions(installed, QFile::permissions(installed) | QFile::ExeOwner);
    // The filter is installed before the window exists, so dialogs shown during start-up are
    // answered too.
    qApp->installEventFilter(this);
    window = new Strukta;
    window->show();
}

SessionDriver::~SessionDriver() {
    // The filter is removed first so nothing shown during teardown is answered. settle then runs
    // the deferred deletes the teardown posts.
    qApp->removeEventFilter(this);
    applicationUndoStack()->clear();
    delete window;
    settle();
}

bool SessionDriver::eventFilter(QObject* watched, QEvent* event) {
    // Only modal windows are answered. The answer comes from a zero-time timer, after the dialog's
    // own event loop has started, and the widget as context drops the timer if the widget is
    // deleted first.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Only what waits for an answer: progress boxes stay up while the engine runs.
        if (widget->isWindow() && widget->isModal())
            QTimer::singleShot(0, widget, [this, widget] { answer(widget); });
    }
    return QObject::eventFilter(watched, event);
}

void SessionDriver::answer(QWidget* dialog) {
    // The dialog may have closed itself before the timer fired.
    if (!dialog->isVisible())
        return;
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        // A warning that asks nothing says something went wrong; a question (save the
        // changes?) is only answered.
        const bool question = box->button(QMessageBox::Discard) || box->button(QMessageBox::Yes);
        if (!question &&
            (box->icon() == QMessageBox::Warning || box->icon() == QMessageBox::Critical))
            complaints.append(box->windowTitle() + ": " + box->text());
        // Discard is tried first, so a question about unsaved changes throws them away and the
        // session never stops to save; Yes and then Ok follow.
        for (const QMessageBox::StandardButton choice :
             {QMessageBox::Discard, QMessageBox::Yes, QMessageBox::Ok}) {
            if (QAbstractButton* button = box->button(choice)) {
                button->click();
                return;
            }
        }
        // A box with none of those buttons is closed by its escape button, or ended with Ok when
        // it has none.
        if (QAbstractButton* button = box->escapeButton())
            button->click();
        else
            box->done(QMessageBox::Ok);
        return;
    }
    // Re-meshing at the project's own spacing keeps its loads and supports on nodes.
    if (dialog->windowTitle() == "Generate mesh")
        if (auto* spin = dialog->findChild<QDoubleSpinBox*>())
            spin->setValue(window->scene()->pixelNodeDistance() * window->scene()->mmInPixel());
    // Optimization dialogs are limited to Iterations, the count plotHistory later checks.
    if (auto* spin = dialog->findChild<QSpinBox*>("maxIterationSpin"))
        spin->setValue(Iterations);
    // The movie at its fastest.
    if (auto* slider = dialog->findChild<QSlider*>())
        slider->setValue(slider->maximum());
    // The first accept-role button confirms the dialog. Without one, a QDialog is accepted and any
    // other window closed.
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                button->click();
                return;
            }
        }
    }
    if (auto* modal = qobject_cast<QDialog*>(dialog))
        modal->accept();
    else
        dialog->close();
}

bool SessionDriver::trigger(const char* name) {
    // Actions are found by object name. false tells callers the window has no such action.
    auto* action = window->findChild<QAction*>(QLatin1String(name));
    if (!action)
        return false;
    action->trigger();
    return true;
}

EngineRun* SessionDriver::engine() const {
    EvolveMesh* mesh = window->scene()->meshItem();
    // Without a mesh there is no run, and callers then report that nothing started.
    return mesh ? EngineLink::of(mesh)->run() : nullptr;
}

bool SessionDriver::waitForRun(EngineRun* run, int seconds) {
    // The guard ends the wait also when the run is deleted before it reports. The connection is
    // removed before return because its lambda refers to this function's local.
    QPointer<EngineRun> guard(run);
    bool ended = false;
    const QMetaObject::Connection connection =
        QObject::connect(run, &EngineRun::runFinished, run, [&ended] { ended = true; });
    const bool done = waitUntil([&] { return ended || !guard; }, seconds * 1000);
    QObject::disconnect(connection);
    return done;
}

QString SessionDriver::runCycle(int cycle) {
    using Step = QString (SessionDriver::*)();
    if (QString problem = openExample(cycle); !problem.isEmpty())
        return problem;
    // The analysis runs three times in a row on the same mesh.
    const Step steps[] = {&SessionDriver::editAndStep, &SessionDriver::analyse,
                          &SessionDriver::analyse,     &SessionDriver::analyse,
                          &SessionDriver::optimize,    &SessionDriver::playMovie,
                          &SessionDriver::plotHistory, &SessionDriver::closeProject};
    for (const Step step : steps) {
        // Complaints are kept per step, so a warning is blamed on the step in which it appeared.
        // settle lets late dialogs be answered before the check.
        complaints.clear();
        const QString problem = (this->*step)();
        settle();
        if (!problem.isEmpty())
            return QString("cycle %1: %2").arg(cycle).arg(problem);
        if (!complaints.isEmpty())
            return QString("cycle %1: %2").arg(cycle).arg(complaints.join("; "));
    }
    return {};
}

QString SessionDriver::openExample(int cycle) {
    // Even cycles open cantilever.xml, odd ones mbb.xml.
    const QString name = cycle % 2 == 0 ? "cantilever.xml" : "mbb.xml";
    window->openProject(examplesDir + "/" + name);
    if (!window->scene()->meshItem())
        return "the example " + name + " opened without its mesh";
    EvolveMesh* before = window->scene()->meshItem();
    trigger("actionDraw_Mesh");
    settle();
    // A mesh pointer equal to the old one means the mesh was not replaced.
    if (!window->scene()->meshItem() || window->scene()->meshItem() == before)
        return "re-meshing " + name + " made no new mesh";
    return {};
}

QString SessionDriver::editAndStep() {
    EvolveScene* scene = window->scene();
    EvolveMesh* mesh = scene->meshItem();
    const QRectF body = structureRect(mesh);
    if (body.isEmpty())
        return "the example has no structure";
    const double d = scene->pixelNodeDistance();
    // A grid node near a point.
    const auto node = [&](QPointF p) {
        // Rounds each coordinate to the nearest multiple of d: with d = 10, (23, 47) becomes (20,
        // 50).
        return QPointF(std::round(p.x() / d) * d, std::round(p.y() / d) * d);
    };
    QUndoStack* stack = applicationUndoStack();
    const int start = stack->index();
    // A rectangle over the middle of the structure.
    trigger("actionRectangle");
    SceneEvents::drag(scene, body.center() - QPointF(3 * d, 2 * d),
                      body.center() + QPointF(3 * d, 2 * d));
    // A point load and a pin, each on a node of the structure.
    trigger("actionLoad");
    SceneEvents::click(scene, node(body.center() + QPointF(5 * d, 0)));
    trigger("actionLoad");
    trigger("actionFreedom");
    SceneEvents::click(scene, node(body.topLeft()));
    trigger("actionFreedom");
    // A plate inside taken away, one beside the structure added.
    trigger("actionDelete_plate");
    // Offsets of half a spacing put the clicks between grid lines.
    SceneEvents::click(scene, body.center() + QPointF(-6.5 * d, 0.5 * d));
    trigger("actionDraw_plate");
    SceneEvents::click(scene, QPointF(body.right() + 0.5 * d, body.top() + 0.5 * d));
    trigger("actionSelect_region");
    settle();
    const int edits = stack->index() - start;
    // Fewer than four new undo steps means some edit was not recorded. The text of the current
    // undo step is quoted in the message.
    if (edits < 4)
        return QString("only %1 of the edits became undo steps (%2)")
            .arg(edits)
            .arg(stack->undoText());
    // Back and forth over every edit until the cycle's steps are done.
    bool back = true;
    // Sweeps alternate between undoing and redoing all edits until StepsPerCycle steps are done.
    // With 5 edits and 12 steps, that is 5 undos, 5 redos and then 2 undos.
    for (int step = 0; step < StepsPerCycle;) {
        for (int k = 0; k < edits && step < StepsPerCycle; ++k, ++step) {
            if (back)
                stack->undo();
            else
                stack->redo();
            ++undoStepCount;
            QCoreApplication::processEvents();
        }
        back = !back;
    }
    // The session goes on with every edit in place.
    while (stack->index() < start + edits) {
        stack->redo();
        QCoreApplication::processEvents();
    }
    return {};
}

QString SessionDriver::analyse() {
    if (!trigger("actionFEA"))
        return "no Carry out FEA";
    EngineRun* run = engine();
    // A run counts as started when it is running or has a progress box.
    if (!run || (!run->isRunning() && !run->progressBox()))
        return "the analysis did not start";
    if (!waitForRun(run, 600))
        return "the analysis did not end within 10 minutes";
    ++analysisCount;
    return {};
}

QString SessionDriver::optimize() {
    if (!trigger("actionESO"))
        return "no Start TOPAX";
    EngineRun* run = engine();
    if (!run || (!run->isRunning() && !run->progressBox()))
        return "the optimization did not start";
    if (!waitForRun(run, 1200))
        return "the optimization did not end within 20 minutes";
    // An iteration count below 1 means the engine ended without completing an iteration.
    if (run->currentIteration() < 1)
        return "the optimization ran no iteration";
    ++optimizationCount;
    return {};
}

QString SessionDriver::playMovie() {
    bool stopped = false;
    // Connected before the movie starts, so a movie that stops at once is still seen.
    const QMetaObject::Connection connection = QObject::connect(
        window->scene(), &EvolveScene::movieStopped, this, [&stopped] { stopped = true; });
    trigger("actionMovie");
    const bool ended = waitUntil([&] { return stopped; }, 60000);
    QObject::disconnect(connection);
    return ended ? QString() : QString("the movie did not end within a minute");
}

QString SessionDriver::plotHistory() {
    trigger("actionPlot");
    HistoryPlot* plot = nullptr;
    // The last HistoryPlot among the top-level widgets is taken.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<HistoryPlot*>(top))
            plot = found;
    if (!plot)
        return "the history plot did not open";
    // The count must equal Iterations, the limit answer() set in the optimization dialog.
    if (plot->history().volumeFraction.size() != Iterations)
        return QString("the history plot shows %1 iterations, not %2")
            .arg(plot->history().volumeFraction.size())
            .arg(Iterations);
    QPointer<HistoryPlot> guard(plot);
    plot->close();
    // Deferred deletes run only when asked for outside an event loop.
    settle();
    if (!guard.isNull())
        return "the closed history plot was not deleted";
    return {};
}

QString SessionDriver::closeProject() {
    // Reverting and starting a new project may ask about unsaved changes; the filter answers them,
    // preferring Discard.
    trigger("actionRevert");
    window->newproject();
    if (window->scene()->meshItem())
        return "the new project still has a mesh";
    return {};
}
