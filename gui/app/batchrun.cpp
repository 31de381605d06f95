#include "app/batchrun.h"

#include "design_export/designexport.h"
#include "design_export/designwriter.h"
#include "drawing/evolvescene.h"
#include "engine_link/enginerun.h"
#include "engine_link/esoparameters.h"
#include "engine_link/historyplot.h"
#include "mesh/evolvemesh.h"
#include "project/projectfile.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

void printLine(FILE* stream, const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

const char* const Usage =
    "usage: strukta [FILE.xml]\n"
    "       strukta --batch FILE.xml --analysis|--optimize [--picture OUT.png]\n"
    "                      [--screenshot OUT.png] [--history OUT.png|OUT.svg]\n"
    "                      [--export-design FILE.svg|.dxf|.stl [--smooth]]\n"
    "                      [--timeout SECONDS]";

// The longest watchdog a timer can hold, in seconds (about 24 days).
constexpr int LongestTimeout = std::numeric_limits<int>::max() / 1000;

} // namespace

bool BatchRun::wanted(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--batch") == 0)
            return true;
    }
    return false;
}

BatchRun::Options BatchRun::parse(const QStringList& arguments) {
    Options options;
    bool analysis = false;
    bool timeoutGiven = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--batch")) {
            options.batch = true;
        } else if (argument == QLatin1String("--analysis")) {
            analysis = true;
        } else if (argument == QLatin1String("--optimize")) {
            options.optimize = true;
        } else if (argument == QLatin1String("--picture") ||
                   argument == QLatin1String("--screenshot") ||
                   argument == QLatin1String("--history")) {
            if (i + 1 >= arguments.size()) {
                options.error = QStringLiteral("%1 needs a file name").arg(argument);
                return options;
            }
            QString& target = argument == QLatin1String("--picture")      ? options.picture
                              : argument == QLatin1String("--screenshot") ? options.screenshot
                                                                          : options.history;
            target = arguments.at(++i);
        } else if (argument == QLatin1String("--export-design")) {
            if (i + 1 >= arguments.size()) {
                options.error = QStringLiteral("--export-design needs a file name");
                return options;
            }
            const QString design = arguments.at(++i);
            if (DesignWriter::formatOf(design) == DesignWriter::Unknown) {
                options.error =
                    QStringLiteral("--export-design: %1 does not end in .svg, .dxf or .stl")
                        .arg(design);
                return options;
            }
            options.designs.append(design);
        } else if (argument == QLatin1String("--smooth")) {
            options.smooth = true;
        } else if (argument == QLatin1String("--timeout")) {
            bool ok = false;
            const int seconds = i + 1 < arguments.size() ? arguments.at(i + 1).toInt(&ok) : 0;
            if (!ok || seconds < 1 || seconds > LongestTimeout) {
                options.error = QStringLiteral("--timeout needs a whole number of seconds from 1 "
                                               "to %1")
                                    .arg(LongestTimeout);
                return options;
            }
            options.timeout = seconds;
            ++i;
            timeoutGiven = true;
        } else if (argument.startsWith(QLatin1String("--"))) {
            options.error = QStringLiteral("unknown option %1").arg(argument);
            return options;
        } else if (options.project.isEmpty()) {
            options.project = argument;
        } else {
            options.error = QStringLiteral("more than one project file: %1").arg(argument);
            return options;
        }
    }
    if (!options.batch) {
        if (analysis || options.optimize || !options.picture.isEmpty() ||
            !options.screenshot.isEmpty() || !options.history.isEmpty() ||
            !options.designs.isEmpty() || options.smooth || timeoutGiven)
            options.error = QStringLiteral("--analysis, --optimize, --picture, --screenshot, "
                                           "--history, --export-design and --timeout need --batch");
    } else if (options.project.isEmpty()) {
        options.error = QStringLiteral("--batch needs a project file");
    } else if (analysis == options.optimize) {
        options.error = QStringLiteral("--batch needs exactly one of --analysis and --optimize");
    } else if (!options.history.isEmpty() && !options.optimize) {
        options.error = QStringLiteral("--history needs --optimize");
    } else if (options.smooth && options.designs.isEmpty()) {
        options.error = QStringLiteral("--smooth needs --export-design");
    }
    if (!options.error.isEmpty())
        options.error += QLatin1Char('\n') + QLatin1String(Usage);
    return options;
}

int BatchRun::run(QMainWindow* window, const Options& options) {
    BatchRun batch(window, options);
    return batch.exec();
}

BatchRun::BatchRun(QMainWindow* mainWindow, const Options& runOptions)
    : window(mainWindow), options(runOptions) {}

int BatchRun::fail(const QString& reason) {
    printLine(stderr, QStringLiteral("strukta: ") + reason);
    return 1;
}

bool BatchRun::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Only boxes that wait for an answer: the modeless progress boxes stay up while the
        // engine runs and are closed by the run itself.
        if (widget->isWindow() && widget->isModal())
            QTimer::singleShot(0, widget, [this, widget] { answer(widget); });
    }
    return QObject::eventFilter(watched, event);
}

void BatchRun::answer(QWidget* dialog) {
    if (!dialog->isVisible())
        return;
    if (auto* parameters = qobject_cast<ESOParameters*>(dialog)) {
        parameters->accept();
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        boxes.append(
            Box{box->icon() == QMessageBox::Warning || box->icon() == QMessageBox::Critical,
                box->windowTitle(), box->text(), box->detailedText()});
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        if (!ok)
            ok = box->escapeButton();
        if (ok)
            ok->click();
        else
            box->done(QMessageBox::Ok);
        return;
    }
    // Any other question (a file dialog, an input dialog) is one the batch cannot answer.
    boxes.append(Box{true,
                     dialog->windowTitle(),
                     QStringLiteral("the run asked a question the batch mode cannot answer"),
                     {}});
    if (auto* modal = qobject_cast<QDialog*>(dialog))
        modal->reject();
    else
        dialog->close();
}

void BatchRun::printIterations(int upTo) {
    // "Result.txt" holds one line per iteration: number, volume fraction, mean compliance.
    QFile file(EngineRun::workspaceDir() + QStringLiteral("/Result.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    static const QRegularExpression record(
        QStringLiteral("^\\s*(\\d+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s*$"));
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = record.match(line);
        if (!match.hasMatch())
            continue;
        const int iteration = match.captured(1).toInt();
        if (iteration <= printedIteration || iteration > upTo)
            continue;
        printedIteration = iteration;
        printLine(stdout, QStringLiteral("iteration %1: volume fraction %2, mean compliance %3")
                              .arg(iteration)
                              .arg(match.captured(2), match.captured(3)));
    }
}

int BatchRun::exec() {
    scene = window->findChild<EvolveScene*>();
    if (!scene)
        return fail(QStringLiteral("the main window has no drawing scene"));

    QString error;
    QStringList warnings;
    if (!ProjectFile::open(scene, options.project, &error, &warnings))
        return fail(QStringLiteral("cannot read the project ") + error);
    for (const QString& warning : warnings)
        printLine(stderr, QStringLiteral("strukta: %1: %2").arg(options.project, warning));
    EvolveMesh* mesh = scene->meshItem();
    if (!mesh)
        return fail(QStringLiteral("the project %1 has no mesh to run").arg(options.project));

    QEventLoop loop;
    qApp->installEventFilter(this);

    const char* actionName = options.optimize ? "actionESO" : "actionFEA";
    auto* action = window->findChild<QAction*>(QLatin1String(actionName));
    if (!action)
        return fail(QStringLiteral("the main window has no %1").arg(QLatin1String(actionName)));
    printLine(stdout, QStringLiteral("%1 of %2")
                          .arg(options.optimize ? QStringLiteral("Optimization")
                                                : QStringLiteral("Analysis"),
                               options.project));
    // The trigger runs the dialog of "Start TOPAX" in its own loop and starts the engine; the
    // engine's end arrives later through the event loop, so following the run from here on
    // misses nothing.
    bool triggered = false;
    QTimer::singleShot(0, action, [this, action, mesh, &loop, &triggered] {
        action->trigger();
        triggered = true;
        engine = mesh->findChild<EngineRun*>();
        if (!engine)
            return;
        connect(engine, &EngineRun::iterationChanged, this, &BatchRun::printIterations);
        connect(engine, &EngineRun::runFinished, &loop, [this, &loop] {
            finished = true;
            loop.quit();
        });
    });
    // A run that never starts (the engine cannot be started, a refused dialog) must not be
    // waited for: once the trigger has returned and no engine runs, the batch stops waiting.
    QTimer idle;
    idle.setInterval(200);
    connect(&idle, &QTimer::timeout, &loop, [this, &loop, &triggered] {
        if (triggered && (!engine || (!engine->isRunning() && !engine->progressBox())))
            loop.quit();
    });
    idle.start();
    // The watchdog: an engine that hangs is ended, and the batch says so instead of waiting for
    // ever.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(options.timeout * 1000);
    connect(&watchdog, &QTimer::timeout, &loop, [this, &loop] {
        if (!engine || !engine->isRunning())
            return;
        timedOut = true;
        if (options.optimize)
            engine->esoCanceled();
        else
            engine->feaCanceled();
        loop.quit();
    });
    watchdog.start();
    loop.exec();
    watchdog.stop();
    idle.stop();
    // Let the results reach the plates (colours, the last frame) before the picture is taken.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(this);

    if (options.optimize && engine)
        printIterations(engine->currentIteration());

    if (timedOut)
        return fail(QStringLiteral("TOPAX did not end within %1 seconds (--timeout) and was "
                                   "ended")
                        .arg(options.timeout));
    for (const Box& box : boxes) {
        if (box.warning) {
            QString reason = box.title + QStringLiteral(": ") + box.text;
            if (!box.details.isEmpty())
                reason += QLatin1Char('\n') + box.details.trimmed();
            return fail(reason);
        }
    }
    if (!finished)
        return fail(QStringLiteral("the engine run did not start or ended without results"));

    if (options.optimize) {
        const auto outcome = std::find_if(boxes.cbegin(), boxes.cend(), [](const Box& box) {
            return box.title == QLatin1String("TOPAX Finished");
        });
        if (outcome == boxes.cend())
            return fail(QStringLiteral("the optimization ended without a report\n") +
                        QString::fromLocal8Bit(engine ? engine->standardError() : QByteArray()));
        printLine(stdout, outcome->text);
    } else {
        printLine(stdout, QStringLiteral("Analysis finished: displacements and stresses loaded"));
    }

    if (!options.picture.isEmpty()) {
        // As "Save picture" saves it (a suffix other than png or bmp becomes .png).
        const QString name = EvolveScene::imageFileName(options.picture);
        if (!scene->saveCanvasImage(options.picture))
            return fail(QStringLiteral("cannot write the picture %1").arg(name));
        printLine(stdout, QStringLiteral("Picture saved to %1").arg(name));
    }
    if (!options.screenshot.isEmpty()) {
        if (!saveScreenshot(options.screenshot))
            return fail(QStringLiteral("cannot write the screenshot %1").arg(options.screenshot));
        printLine(stdout, QStringLiteral("Screenshot saved to %1").arg(options.screenshot));
    }
    if (!options.history.isEmpty()) {
        HistoryPlot::History history;
        const int last = engine ? engine->currentIteration() : 0;
        if (!HistoryPlot::readWorkspaceHistory(last, history))
            return fail(QStringLiteral("the optimization left no history to plot"));
        HistoryPlot plot(history, last);
        plot.show();
        QCoreApplication::processEvents();
        QString error;
        if (!plot.savePicture(options.history, &error))
            return fail(error);
        printLine(stdout, QStringLiteral("History plot saved to %1").arg(options.history));
    }
    if (!options.designs.isEmpty()) {
        // The design as the run left it on the canvas, islands included.
        const DesignExport design(mesh, scene->mmInPixel(), scene->sceneRect());
        if (!design.islands().empty())
            printLine(stderr, QStringLiteral("strukta: warning: ") + design.islandWarning());
        DesignExport::Options choice;
        choice.smooth = options.smooth;
        for (const QString& file : options.designs) {
            QString error;
            DesignExport::Summary written;
            if (!design.write(file, choice, &error, &written))
                return fail(QStringLiteral("cannot export the design: ") + error);
            printLine(stdout, QStringLiteral("Design exported to %1: %2")
                                  .arg(file, DesignExport::describe(written)));
        }
    }
    return 0;
}

bool BatchRun::saveScreenshot(const QString& fileName) {
    // The main window with the canvas and, when results are shown, the colour legend beside
    // it, at one fixed size so that pictures of different runs compare.
    window->resize(1100, 800);
    QCoreApplication::processEvents();
    // The structure filling the canvas, as a user looking at the result would have it.
    if (auto* fit = window->findChild<QAction*>(QStringLiteral("actionFit_to_Window"))) {
        fit->trigger();
        QCoreApplication::processEvents();
    }
    return window->grab().save(fileName);
}
