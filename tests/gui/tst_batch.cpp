// The batch mode end to end: the real strukta program (which installs the real
// topax beside it into its workspace) on the example projects.
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <unistd.h>

#include "support/batchcall.h"

namespace {

using Run = BatchCall::Result;

// The files of runs given "--workspace <home>/ws".
QString workspaceFile(const QTemporaryDir& home, const QString& name) {
    return home.filePath(QStringLiteral("ws/") + name);
}

// Nothing of a batch run is left in the user's workspace or in the temporary directory.
void verifyNothingShared(const QTemporaryDir& home) {
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("Northfold/Strukta/Workspace"))));
    QCOMPARE(QDir(home.filePath(QStringLiteral("tmp")))
                 .entryList({QStringLiteral("strukta-*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

} // namespace

class TestBatch : public QObject {
    Q_OBJECT
private slots:
    void analysisOfTheExamples_data();
    void analysisOfTheExamples();
    void optimizationOfTheCantilever();
    void simultaneousRunsKeepToThemselves();
    void savedRunWritesWithoutEngine();
    void stoppedRunEndsItsEngine_data();
    void stoppedRunEndsItsEngine();
    void failuresSayWhy_data();
    void failuresSayWhy();
    void unusableWorkspaceIsRefused_data();
    void unusableWorkspaceIsRefused();
    void brokenEngineFailsTheRun_data();
    void brokenEngineFailsTheRun();
    void warningsAreNotSuccess_data();
    void warningsAreNotSuccess();
};

void TestBatch::analysisOfTheExamples_data() {
    QTest::addColumn<QString>("project");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<int>("elements");
    QTest::newRow("cantilever") << BatchCall::example("cantilever.xml") << QSize(500, 300) << 800;
    QTest::newRow("half MBB beam") << BatchCall::example("mbb.xml") << QSize(700, 300) << 1200;
}

void TestBatch::analysisOfTheExamples() {
    QFETCH(QString, project);
    QFETCH(int, elements);
    QTemporaryDir home;
    const QString picture = home.filePath(QStringLiteral("result.png"));
    const QString summary = home.filePath(QStringLiteral("summary.json"));
    const Run run = BatchCall::run(
        home.path(), {QStringLiteral("--batch"), project, QStringLiteral("--analysis"),
                      QStringLiteral("--picture"), picture, QStringLiteral("--summary"), summary,
                      QStringLiteral("--workspace"), home.filePath(QStringLiteral("ws"))});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Painting off screen draws no remarks from the platform plugin.
    QVERIFY2(!run.err.contains(QStringLiteral("plugin does not support")), qPrintable(run.err));
    QVERIFY(run.out.contains(QStringLiteral("Analysis finished")));
    QVERIFY(run.out.contains(QStringLiteral("Picture saved to ") + picture));
    QVERIFY(run.out.endsWith(QStringLiteral("strukta: finished cleanly\n")));

    const QJsonObject json = BatchCall::readSummary(summary);
    QCOMPARE(json.value("status").toString(), QStringLiteral("finished cleanly"));
    QCOMPARE(json.value("warnings").toArray(), QJsonArray());
    QCOMPARE(json.value("project").toString(), project);
    QCOMPARE(json.value("run").toString(), QStringLiteral("analysis"));
    QCOMPARE(json.value("outcome").toString(), QStringLiteral("analysed"));
    QCOMPARE(json.value("iterations").toInt(-1), 0);
    QVERIFY(json.value("history").toArray().isEmpty());
    QVERIFY(json.value("final_volume_fraction").isNull());
    QCOMPARE(json.value("workspace").toString(), home.filePath(QStringLiteral("ws")));
    QCOMPARE(json.value("outputs").toObject().value("picture").toString(), picture);

    // The model written for the engine holds the example's plates, load and
    // constraints, and the engine left both result files.
    QFile model(workspaceFile(home, QStringLiteral("BMesh.txt")));
    QVERIFY(model.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(model.readAll());
    QCOMPARE(text.count(QStringLiteral("*quad4<")), elements);
    QCOMPARE(text.count(QStringLiteral("*force<")), 1);
    QVERIFY(text.contains(QStringLiteral("*constraint<")));
    QVERIFY(QFileInfo(workspaceFile(home, QStringLiteral("BMesh.ndp"))).size() > 0);
    QVERIFY(QFileInfo(workspaceFile(home, QStringLiteral("BMesh.vms"))).size() > 0);

    const QImage image(picture);
    QTEST(image.size(), "pictureSize");
    // The plates in the middle of the beam are coloured by their stresses, not by
    // their kind.
    const QColor middle = image.pixelColor(image.width() / 2 + 5, image.height() / 2 + 5);
    QVERIFY(middle != QColor(Qt::white));
    QVERIFY(middle != QColor(Qt::darkGreen));
}

void TestBatch::optimizationOfTheCantilever() {
    QTemporaryDir home;
    const QString picture = home.filePath(QStringLiteral("design.png"));
    const QString screenshot = home.filePath(QStringLiteral("window.png"));
    const QString history = home.filePath(QStringLiteral("history.svg"));
    const Run run = BatchCall::run(
        home.path(), {QStringLiteral("--batch"), BatchCall::example("cantilever.xml"),
                      QStringLiteral("--optimize"), QStringLiteral("--picture"), picture,
                      QStringLiteral("--screenshot"), screenshot, QStringLiteral("--history"),
                      history, QStringLiteral("--workspace"), home.filePath(QStringLiteral("ws"))});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    // One line per iteration, numbered from 1 without gaps, then the outcome.
    static const QRegularExpression line(
        QStringLiteral("^iteration (\\d+): volume fraction ([0-9.]+), mean compliance (\\S+)$"));
    int iterations = 0;
    for (const QString& text : run.out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        QCOMPARE(match.captured(1).toInt(), ++iterations);
        QVERIFY(match.captured(2).toDouble() > 0.0 && match.captured(2).toDouble() <= 1.0);
    }
    QVERIFY(iterations > 1);
    QVERIFY(run.out.contains(QStringLiteral("Optimization converged to a solution")) ||
            run.out.contains(QStringLiteral("Optimization reached the specified maximum "
                                            "iterations")));
    QVERIFY(QFile::exists(workspaceFile(home, QStringLiteral("Report.txt"))));
    QVERIFY(!QImage(picture).isNull());
    // The outcome's summary counts the iterations printed and iteration 0, the design as drawn.
    QVERIFY2(run.out.contains(QStringLiteral("Iterations run: %1\n").arg(iterations + 1)),
             qPrintable(run.out));

    // The window picture holds the canvas and the legend beside it; the history is a drawing.
    const QImage window(screenshot);
    QVERIFY(!window.isNull());
    QVERIFY(window.width() > QImage(picture).width());
    QFile drawing(history);
    QVERIFY(drawing.open(QIODevice::ReadOnly));
    QVERIFY(drawing.readAll().contains("TOPAX History"));
}

// Two optimizations started together by the same user, neither naming a workspace: each runs
// in a private one, so each history is that of its own parameters, and nothing is left behind.
void TestBatch::simultaneousRunsKeepToThemselves() {
    QTemporaryDir home;
    const double targets[] = {0.9, 0.8};
    QProcess processes[2];
    for (int i = 0; i < 2; ++i)
        BatchCall::start(
            processes[i], home.path(),
            {QStringLiteral("--batch"), BatchCall::example("cantilever.xml"),
             QStringLiteral("--optimize"), QStringLiteral("--volume-fraction"),
             QString::number(targets[i]), QStringLiteral("--max-iterations"), QStringLiteral("8"),
             QString::fromLatin1(i == 0 ? "--no-keep-load-plates" : "--keep-load-plates"),
             QStringLiteral("--summary"), home.filePath(QStringLiteral("run%1.json").arg(i)),
             QStringLiteral("--picture"), home.filePath(QStringLiteral("run%1.png").arg(i))});
    double finals[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const Run run = BatchCall::finished(processes[i]);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QJsonObject json =
            BatchCall::readSummary(home.filePath(QStringLiteral("run%1.json").arg(i)));
        QCOMPARE(json.value("project").toString(), BatchCall::example("cantilever.xml"));
        QCOMPARE(json.value("run").toString(), QStringLiteral("optimization"));
        const QJsonObject parameters = json.value("parameters").toObject();
        QCOMPARE(parameters.value("volume_fraction").toDouble(), targets[i]);
        QCOMPARE(parameters.value("max_iterations").toInt(), 8);
        // The dialog's own values for what the command line left alone.
        QCOMPARE(parameters.value("evolution_rate").toDouble(), 0.02);
        QCOMPARE(parameters.value("tolerance").toDouble(), 0.001);
        QCOMPARE(parameters.value("keep_load_plates").toBool(true), i == 1);
        QVERIFY(parameters.value("filter_radius").toDouble() > 0);

        const QString outcome = json.value("outcome").toString();
        QVERIFY2(outcome == "iteration limit" || outcome == "converged", qPrintable(outcome));
        QVERIFY(run.out.contains(json.value("message").toString()));
        // The history holds the full design (iteration 0) and every iteration after it.
        const QJsonArray history = json.value("history").toArray();
        QCOMPARE(history.size(), json.value("iterations").toInt() + 1);
        QVERIFY(history.size() > 2 && history.size() <= 8);
        for (qsizetype j = 0; j < history.size(); ++j) {
            const QJsonObject row = history.at(j).toObject();
            QCOMPARE(row.value("iteration").toInt(), j);
            // A step may overshoot the target by a few plates.
            QVERIFY(row.value("volume_fraction").toDouble() >= targets[i] - 0.01);
            QVERIFY(row.value("mean_compliance").toDouble() > 0);
        }
        const QJsonObject last = history.last().toObject();
        finals[i] = json.value("final_volume_fraction").toDouble();
        QCOMPARE(finals[i], last.value("volume_fraction").toDouble());
        QCOMPARE(json.value("final_mean_compliance").toDouble(),
                 last.value("mean_compliance").toDouble());
        QVERIFY(json.value("wall_time_s").toDouble() > 0);
        QVERIFY(json.value("workspace").isNull());
        const QString picture = json.value("outputs").toObject().value("picture").toString();
        QCOMPARE(picture, home.filePath(QStringLiteral("run%1.png").arg(i)));
        QVERIFY(!QImage(picture).isNull());
    }
    QVERIFY(finals[0] > finals[1]);
    verifyNothingShared(home);
}

// An optimized MBB saved with --save-project: a later call with only outputs writes the same
// design from the saved results, without an engine (its workspace stays empty), and its summary
// is that of the run.
void TestBatch::savedRunWritesWithoutEngine() {
    QTemporaryDir home;
    const QString saved = home.filePath(QStringLiteral("mbb-optimized.xml"));
    const QString runDesign = home.filePath(QStringLiteral("run.dxf"));
    const Run run = BatchCall::run(
        home.path(),
        {QStringLiteral("--batch"), BatchCall::example("mbb.xml"), QStringLiteral("--optimize"),
         QStringLiteral("--max-iterations"), QStringLiteral("12"),
         QStringLiteral("--export-design"), runDesign, QStringLiteral("--save-project"), saved,
         QStringLiteral("--summary"), home.filePath(QStringLiteral("run.json"))});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(run.out.contains(QStringLiteral("Project saved to ") + saved));

    const QString workspace = home.filePath(QStringLiteral("saved-ws"));
    const QString savedDesign = home.filePath(QStringLiteral("saved.dxf"));
    const QString history = home.filePath(QStringLiteral("history.svg"));
    const Run again = BatchCall::run(
        home.path(),
        {QStringLiteral("--batch"), saved, QStringLiteral("--export-design"), savedDesign,
         QStringLiteral("--history"), history, QStringLiteral("--summary"),
         home.filePath(QStringLiteral("saved.json")), QStringLiteral("--workspace"), workspace});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    // The engine never ran: nothing but its copy is in the workspace.
    QCOMPARE(QDir(workspace).entryList(QDir::Files), QStringList{QStringLiteral("topax")});

    QFile first(runDesign);
    QFile second(savedDesign);
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), first.readAll());
    // The same area is said for both.
    static const QRegularExpression exported(QStringLiteral("Design exported to [^:]*: (.*)"));
    QCOMPARE(exported.match(again.out).captured(1), exported.match(run.out).captured(1));
    QVERIFY(!exported.match(run.out).captured(1).isEmpty());
    QFile drawing(history);
    QVERIFY(drawing.open(QIODevice::ReadOnly));
    QVERIFY(drawing.readAll().contains("TOPAX History"));

    const QJsonObject live = BatchCall::readSummary(home.filePath(QStringLiteral("run.json")));
    const QJsonObject kept = BatchCall::readSummary(home.filePath(QStringLiteral("saved.json")));
    QCOMPARE(kept.value("saved_results").toBool(), true);
    QCOMPARE(live.value("saved_results").toBool(), false);
    for (const char* key : {"run", "outcome", "message", "iterations", "final_volume_fraction",
                            "final_mean_compliance", "history", "parameters"})
        QVERIFY2(kept.value(QLatin1String(key)) == live.value(QLatin1String(key)), key);
    QVERIFY(kept.value("history").toArray().size() > 2);

    // A project without results cannot give outputs without a run.
    const Run none = BatchCall::run(
        home.path(), {QStringLiteral("--batch"), BatchCall::example("mbb.xml"),
                      QStringLiteral("--summary"), home.filePath(QStringLiteral("none.json"))});
    QCOMPARE(none.exitCode, 1);
    QVERIFY2(none.err.contains(QStringLiteral("holds no saved results")), qPrintable(none.err));
}

// An optimization far from its end, stopped by a signal (a terminal's interrupt, a scheduler's
// time limit) or by the batch's own time limit: the engine is ended, the summary tells so.
void TestBatch::stoppedRunEndsItsEngine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("signal"); // sent after the first iteration, 0 for none
    QTest::addColumn<bool>("group"); // the signal goes to the whole process group, engine too
    QTest::addColumn<QString>("reason");
    QTest::newRow("terminated") << QStringList{} << int(SIGTERM) << false
                                << QStringLiteral("stopped by signal %1").arg(SIGTERM);
    QTest::newRow("interrupted") << QStringList{} << int(SIGINT) << false
                                 << QStringLiteral("stopped by signal %1").arg(SIGINT);
    QTest::newRow("group terminated") << QStringList{} << int(SIGTERM) << true
                                      << QStringLiteral("stopped by signal %1").arg(SIGTERM);
    QTest::newRow("group interrupted") << QStringList{} << int(SIGINT) << true
                                       << QStringLiteral("stopped by signal %1").arg(SIGINT);
    QTest::newRow("time limit") << QStringList{"--timeout", "1"} << 0 << false
                                << "TOPAX did not end within 1 seconds (--timeout) and was ended";
}

void TestBatch::stoppedRunEndsItsEngine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, signal);
    QFETCH(bool, group);
    QFETCH(QString, reason);
    QTemporaryDir home;
    const QString summary = home.filePath(QStringLiteral("summary.json"));
    // Hundreds of small steps towards a tiny volume: far longer than the test waits.
    const QStringList longRun{"--volume-fraction", "0.01",   "--evolution-rate", "0.005",
                              "--tolerance",       "0.0001", "--max-iterations", "999"};
    arguments =
        QStringList{"--batch", BatchCall::example("mbb.xml"), "--optimize", "--summary", summary} +
        longRun + arguments;
    QProcess process;
    // In a process group of its own, as a job of a scheduler or a terminal is.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    BatchCall::start(process, home.path(), arguments);
    // A failed check leaves no run behind.
    const auto end = qScopeGuard([&process] {
        process.kill();
        process.waitForFinished();
    });
    if (signal != 0) {
        QString out;
        QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromLocal8Bit(process.readAllStandardOutput()))
                                     .contains(QStringLiteral("iteration 1:")),
                                 60000);
        const auto pid = static_cast<pid_t>(process.processId());
        ::kill(group ? -pid : pid, signal);
    }
    const Run run = BatchCall::finished(process);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("strukta: ") + reason), qPrintable(run.err));

    const QJsonObject json = BatchCall::readSummary(summary);
    QCOMPARE(json.value("outcome").toString(), QStringLiteral("stopped"));
    QVERIFY(json.value("message").toString().startsWith(reason));
    // A signal comes after the first iteration; the time limit may end a slow engine (a
    // sanitizer build on a busy machine) before it.
    const int iterations = json.value("iterations").toInt(-1);
    QVERIFY(iterations >= (signal != 0 ? 1 : 0));
    QVERIFY2(json.value("message").toString().endsWith(
                 QStringLiteral(" after %1 iterations").arg(iterations)),
             qPrintable(json.value("message").toString()));
    // Iteration 0, the design domain, is in the history once its analysis is done.
    const qsizetype rows = json.value("history").toArray().size();
    QVERIFY2(rows == iterations + 1 || (iterations == 0 && rows == 0),
             qPrintable(QStringLiteral("%1 rows after %2 iterations").arg(rows).arg(iterations)));
    // The private workspace went with the run: no engine was left writing into it.
    verifyNothingShared(home);
}

void TestBatch::failuresSayWhy_data() {
    // "%1" in the arguments and the reason stands for a project file holding
    // `document`.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("reason");
    QTest::newRow("project without a mesh")
        << QStringList{"--batch", "%1", "--analysis"}
        << QByteArray("<scene mmInPixel=\"0.01\" SceneSize=\"500,300\"><rectangle "
                      "dimensions=\"0,0,90,90\"/></scene>")
        << "strukta: the project %1 has no mesh to run";
    QTest::newRow("truncated project")
        << QStringList{"--batch", "%1", "--optimize"} << QByteArray("<scene>\n<mesh>\n")
        << "strukta: cannot read the project %1, line 3: Premature end of "
           "document.";
    QTest::newRow("missing project")
        << QStringList{"--batch", "no-such-project.xml", "--analysis"} << QByteArray()
        << "strukta: cannot read the project no-such-project.xml: ";
    QTest::newRow("no run or output asked")
        << QStringList{"--batch", BatchCall::example("cantilever.xml")} << QByteArray()
        << "strukta: --batch needs --analysis or --optimize, or the outputs to write from the "
           "project's saved results";
    QTest::newRow("both runs asked")
        << QStringList{"--batch", BatchCall::example("cantilever.xml"), "--analysis", "--optimize"}
        << QByteArray() << "strukta: --analysis and --optimize exclude each other";
    QTest::newRow("unknown option")
        << QStringList{"--batch", BatchCall::example("cantilever.xml"), "--analysis", "--fast"}
        << QByteArray() << "strukta: unknown option --fast";
    QTest::newRow("picture that cannot be written")
        << QStringList{"--batch", BatchCall::example("cantilever.xml"), "--analysis", "--picture",
                       "/nonexistent-dir/result.png"}
        << QByteArray() << "strukta: cannot write the picture /nonexistent-dir/result.png";
    QTest::newRow("history of an analysis")
        << QStringList{"--batch", BatchCall::example("cantilever.xml"), "--analysis", "--history",
                       "h.png"}
        << QByteArray() << "strukta: --history needs --optimize";
    QTest::newRow("screenshot that cannot be written")
        << QStringList{"--batch", BatchCall::example("cantilever.xml"), "--analysis",
                       "--screenshot", "/nonexistent-dir/window.png"}
        << QByteArray() << "strukta: cannot write the screenshot /nonexistent-dir/window.png";
    QTest::newRow("timeout of 0 seconds")
        << QStringList{"--batch", BatchCall::example("cantilever.xml"), "--analysis", "--timeout",
                       "0"}
        << QByteArray() << "strukta: --timeout 0 is outside the range 1 to 604800";
    QTest::newRow("timeout without a number")
        << QStringList{"--batch", BatchCall::example("cantilever.xml"), "--analysis", "--timeout",
                       "soon"}
        << QByteArray() << "strukta: --timeout needs a whole number, not \"soon\"";
    QTest::newRow("timeout without the batch mode")
        << QStringList{BatchCall::example("cantilever.xml"), "--timeout", "10"} << QByteArray()
        << "strukta: --timeout needs --batch";
    QTest::newRow("picture without a name")
        << QStringList{"--batch", BatchCall::example("cantilever.xml"), "--analysis", "--picture"}
        << QByteArray() << "strukta: --picture needs a file name";
    QTest::newRow("design in an unknown format")
        << QStringList{"--batch", BatchCall::example("cantilever.xml"), "--analysis",
                       "--export-design", "design.png"}
        << QByteArray()
        << "strukta: --export-design: design.png does not end in .svg, .dxf or .stl";
    QTest::newRow("smoothing without a design")
        << QStringList{"--batch", BatchCall::example("cantilever.xml"), "--analysis", "--smooth"}
        << QByteArray() << "strukta: --smooth needs --export-design";
    QTest::newRow("design that cannot be written")
        << QStringList{"--batch", BatchCall::example("cantilever.xml"), "--analysis",
                       "--export-design", "/nonexistent-dir/design.dxf"}
        << QByteArray()
        << "strukta: cannot export the design: cannot write /nonexistent-dir/design.dxf";
}

void TestBatch::failuresSayWhy() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, document);
    QFETCH(QString, reason);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("project.xml"));
    if (!document.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(document);
    }
    arguments.replaceInStrings(QStringLiteral("%1"), path);
    reason.replace(QStringLiteral("%1"), path);
    const Run run = BatchCall::run(home.path(), arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY(!run.out.contains(QStringLiteral("Picture saved")));
    verifyNothingShared(home);
}

// A workspace named on the command line that cannot be used is refused with the reason, in the
// summary too, and nothing in its way is removed. %1 stands for a file holding "mine", %2 for
// a directory without write permission.
void TestBatch::unusableWorkspaceIsRefused_data() {
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file") << "%1"
                            << "The workspace %1 is a file, not a directory.";
    QTest::newRow("below a file")
        << "%1/ws"
        << "The workspace %1/ws cannot be created: %1 is a file, not a directory.";
    QTest::newRow("in a read-only directory")
        << "%2/ws"
        << "The workspace %2/ws cannot be created: %2 is not writable.";
    QTest::newRow("a read-only directory") << "%2"
                                           << "The workspace %2 is not writable: ";
    // The kernel's process directory takes no files, whoever asks.
    QTest::newRow("a directory nobody can write") << "/proc"
                                                  << "The workspace /proc is not writable: ";
}

void TestBatch::unusableWorkspaceIsRefused() {
    QFETCH(QString, workspace);
    QFETCH(QString, reason);
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("mine"));
    const QString readOnly = home.filePath(QStringLiteral("read-only"));
    if (workspace.contains(QStringLiteral("%2"))) {
        if (::geteuid() == 0)
            QSKIP("permission bits do not stop root from writing; the rows with a file in the "
                  "way and /proc cover the refusal");
        QVERIFY(QDir().mkpath(readOnly));
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    }
    {
        QFile mine(file);
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
    }
    for (QString* text : {&workspace, &reason})
        text->replace(QStringLiteral("%1"), file).replace(QStringLiteral("%2"), readOnly);
    const QString summary = home.filePath(QStringLiteral("summary.json"));
    const Run run = BatchCall::run(home.path(),
                                   {QStringLiteral("--batch"), BatchCall::example("cantilever.xml"),
                                    QStringLiteral("--analysis"), QStringLiteral("--workspace"),
                                    workspace, QStringLiteral("--summary"), summary});
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("strukta: ") + reason), qPrintable(run.err));
    const QJsonObject json = BatchCall::readSummary(summary);
    QCOMPARE(json.value("outcome").toString(), QStringLiteral("failed"));
    QVERIFY(json.value("message").toString().startsWith(reason));
    QFile mine(file);
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), QByteArray("mine"));
    verifyNothingShared(home);
}

void TestBatch::brokenEngineFailsTheRun_data() {
    QTest::addColumn<QString>("engine"); // the engine program, a shell script
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    QTest::newRow("an engine that hangs")
        << "exec sleep 600" << QStringList{"--analysis", "--timeout", "1"}
        << "strukta: TOPAX did not end within 1 seconds (--timeout) and was ended";
    QTest::newRow("an optimization that hangs")
        << "echo '  1' > Iteration.txt; exec sleep 600"
        << QStringList{"--optimize", "--timeout", "2"}
        << "strukta: TOPAX did not end within 2 seconds (--timeout) and was ended";
    QTest::newRow("an engine that crashes after writing results")
        << "printf '%048d' 0 > BMesh.ndp; printf '%08d' 0 > BMesh.vms; kill -SEGV $$"
        << QStringList{"--analysis"}
        << "strukta: FEA Error: TOPAX was ended by signal 11 (SIGSEGV, Segmentation fault).";
    QTest::newRow("an optimization that fails after a long output")
        << "seq -f 'engine line %g of a long output' 3000; exit 3" << QStringList{"--optimize"}
        << "strukta: Strukta error: TOPAX ended with exit status 3.";
}

// The workbench copied beside an engine that misbehaves: the batch ends it or sees its end,
// says why and exits with 1, never hanging and never reporting a success. The summary's message
// keeps the reason and the end of the engine's output; all of it goes to a log the summary names.
void TestBatch::brokenEngineFailsTheRun() {
    QFETCH(QString, engine);
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    QTemporaryDir home;
    const QString program = BatchCall::besideScriptedEngine(home.path(), engine);
    QVERIFY(!program.isEmpty());

    const QString summary = home.filePath(QStringLiteral("run.json"));
    const Run run =
        BatchCall::run(home.path(),
                       QStringList{QStringLiteral("--batch"), BatchCall::example("cantilever.xml"),
                                   QStringLiteral("--summary"), summary} +
                           arguments,
                       program);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY(!run.out.contains(QStringLiteral("Analysis finished")));
    QVERIFY(!run.out.contains(QStringLiteral("TOPAX Finished")));

    const QJsonObject json = BatchCall::readSummary(summary);
    const QString message = json.value("message").toString();
    QVERIFY2(message.size() < 10000, qPrintable(QString::number(message.size())));
    QVERIFY2(message.startsWith(reason.mid(int(qstrlen("strukta: ")))), qPrintable(message));
    const QString log = json.value("outputs").toObject().value("log").toString();
    if (run.err.size() < 10000) {
        QVERIFY(log.isEmpty());
        return;
    }
    // An output too long for the message goes whole to the log; the end of it, where an
    // engine's error is, stays in the message.
    QVERIFY2(message.endsWith(QStringLiteral("engine line 3000 of a long output")),
             qPrintable(message));
    QVERIFY(message.contains(log));
    QFile whole(log);
    QVERIFY(whole.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(whole.readAll());
    QVERIFY(text.startsWith(reason.mid(int(qstrlen("strukta: ")))));
    QVERIFY(text.contains(QStringLiteral("\nengine line 1 of a long output\n")));
    QVERIFY(text.contains(QStringLiteral("\nengine line 3000 of a long output\n")));
}

void TestBatch::warningsAreNotSuccess_data() {
    // The real engine runs, and its output gains the warning.
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("warning"); // the start of the one warning listed
    const QString topax = QStringLiteral("'" TOPAX_EXE "' \"$@\" || exit $?; ");
    QTest::newRow("analysis of a mechanism")
        << topax + "echo ' Stiffness Matrix is singular or nearly singular'"
        << QStringList{"--analysis"} << "analysed"
        << "FEA Warning: TOPAX found the stiffness";
    QTest::newRow("optimization that lost its load path")
        << topax + "echo 'Warning: the structure lost its load path in 1 iteration(s)' >> "
                   "Report.txt"
        << QStringList{"--optimize", "--max-iterations", "2"} << "iteration limit"
        << "TOPAX Finished: Optimization reached the specified maximum iterations";
    QTest::newRow("optimization of a mechanism")
        << topax + "echo ' Stiffness Matrix is singular or nearly singular'"
        << QStringList{"--optimize", "--max-iterations", "2"} << "iteration limit"
        << "TOPAX Warning: TOPAX found the stiffness";
}

// A run whose engine warned about its result keeps the result but does not count as clean: it
// exits with 2, says "finished with warnings" and lists the warning on standard error and in
// the summary.
void TestBatch::warningsAreNotSuccess() {
    QFETCH(QString, engine);
    QFETCH(QStringList, arguments);
    QFETCH(QString, outcome);
    QFETCH(QString, warning);
    QTemporaryDir home;
    const QString program = BatchCall::besideScriptedEngine(home.path(), engine);
    QVERIFY(!program.isEmpty());

    const QString summary = home.filePath(QStringLiteral("summary.json"));
    const Run run =
        BatchCall::run(home.path(),
                       QStringList{QStringLiteral("--batch"), BatchCall::example("cantilever.xml"),
                                   QStringLiteral("--summary"), summary} +
                           arguments,
                       program);
    QVERIFY2(run.exitCode == 2, qPrintable(run.out + run.err));
    QVERIFY2(run.err.contains(QStringLiteral("strukta: finished with warnings:\nstrukta: "
                                             "warning: ") +
                              warning),
             qPrintable(run.err));
    QVERIFY(!run.out.contains(QStringLiteral("finished cleanly")));
    const QJsonObject json = BatchCall::readSummary(summary);
    QCOMPARE(json.value("outcome").toString(), outcome);
    QCOMPARE(json.value("status").toString(), QStringLiteral("finished with warnings"));
    const QJsonArray warnings = json.value("warnings").toArray();
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.at(0).toString().startsWith(warning), qPrintable(warnings.at(0).toString()));
}

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
