// The workbench's command line: every option, values outside the parameters dialog's ranges,
// missing values and combinations that cannot run; --help and --version of the real program.
#include "batch/commandline.h"
#include "engine_link/esoparameters.h"

#include <QDoubleSpinBox>
#include <QProcess>
#include <QSpinBox>
#include <QtTest>

#include <optional>

namespace {

// Puts a program name in the first place, where an argument list from the system holds it, so that
// each test row lists only what follows it.
CommandLine::Options parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("strukta"));
    return CommandLine::parse(arguments);
}

// Shared prefix of a batch optimization of p.xml. The optimization parameters are accepted only
// with it, so a row that appends one option tests that option alone.
const QStringList Optimize{"--batch", "p.xml", "--optimize"};

} // namespace

// Data-driven test: Qt runs each slot once per row that its _data slot adds, and QFETCH/QTEST read
// that row's columns by name.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void rangesAreTheDialogs_data();
    void rangesAreTheDialogs();
    void helpAndVersion_data();
    void helpAndVersion();
};

// A command line that runs, and what it asks for. "-" stands for a parameter left unset.
void TestCommandLine::accepted_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("project");
    QTest::addColumn<bool>("batch");
    QTest::addColumn<bool>("optimize");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("parameters"); // volume, rate, radius, tolerance, iterations, keep

    // With no arguments the window opens with every option unset. 3600 is the timeout that each
    // row without --timeout expects.
    QTest::newRow("window alone") << QStringList{} << "" << false << false << ""
                                  << ""
                                  << "" << 3600 << "- - - - - -";
    QTest::newRow("window with a project and a workspace")
        << QStringList{"c.xml", "--workspace", "ws"} << "c.xml" << false << false << ""
        << ""
        << "ws" << 3600 << "- - - - - -";
    // --timeout 20 replaces the 3600 seconds that every other row expects.
    QTest::newRow("analysis with its outputs")
        << QStringList{"--batch",   "c.xml",  "--analysis", "--picture", "a.png",
                       "--summary", "a.json", "--timeout",  "20"}
        << "c.xml" << true << false << "a.png"
        << "a.json"
        << "" << 20 << "- - - - - -";
    QTest::newRow("every parameter as fractions")
        << Optimize + QStringList{"--volume-fraction", "0.4",  "--evolution-rate",  "0.03",
                                  "--filter-radius",   "0.25", "--tolerance",       "0.001",
                                  "--max-iterations",  "80",   "--keep-load-plates"}
        << "p.xml" << true << true << ""
        << ""
        << "" << 3600 << "0.4 0.03 0.25 0.001 80 1";
    // A value with % is divided by 100: 40% gives 0.4, 3% gives 0.03 and 0.1% gives 0.001.
    // "--option=value" and "--option value" are both read. --no-keep-load-plates sets 0, which
    // differs from leaving the option unset ("-").
    QTest::newRow("ratios in per cent, values joined by =")
        << Optimize + QStringList{"--volume-fraction=40%", "--evolution-rate", "3%",
                                  "--tolerance=0.1%", "--no-keep-load-plates"}
        << "p.xml" << true << true << ""
        << ""
        << "" << 3600 << "0.4 0.03 - 0.001 - 0";
    // The lowest and highest values accepted, the same ends that rangesAreTheDialogs checks. 0.01%
    // gives 0.0001 and 99.99% gives 0.9999.
    QTest::newRow("range ends") << Optimize + QStringList{"--volume-fraction", "0.9999",
                                                          "--evolution-rate",  "0.01%",
                                                          "--filter-radius",   "1000",
                                                          "--tolerance",       "99.99%",
                                                          "--max-iterations",  "999"}
                                << "p.xml" << true << true << ""
                                << ""
                                << "" << 3600 << "0.9999 0.0001 1000 0.9999 999 -";
    // A batch call with outputs but neither --analysis nor --optimize is accepted, and accepted()
    // expects fromSavedResults to be set for it.
    QTest::newRow("outputs from the saved results")
        << QStringList{"--batch", "p.xml", "--summary", "s.json", "--picture", "p.png"} << "p.xml"
        << true << false << "p.png"
        << "s.json"
        << "" << 3600 << "- - - - - -";
    // Option order does not matter: --batch and the project may come last.
    QTest::newRow("options before the project")
        << QStringList{"--optimize", "--max-iterations", "1", "--batch", "p.xml"} << "p.xml" << true
        << true << ""
        << ""
        << "" << 3600 << "- - - - 1 -";
}

void TestCommandLine::accepted() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, parameters);
    const CommandLine::Options options = parse(arguments);
    // A negative exit code means the arguments were accepted and the program goes on. On failure
    // the parser's message is printed.
    QVERIFY2(options.exitCode < 0, qPrintable(options.message));
    QTEST(options.project, "project");
    QTEST(options.batch, "batch");
    QTEST(options.optimize, "optimize");
    QTEST(options.picture, "picture");
    QTEST(options.summary, "summary");
    QTEST(options.workspace, "workspace");
    QTEST(options.timeoutSeconds, "timeout");
    // A batch call without a run writes its outputs from the project's saved results.
    QCOMPARE(options.fromSavedResults,
             options.batch && !options.optimize && !arguments.contains("--analysis"));

    // Prints an unset optional as "-" and a set one through QString::number. A bool becomes an int
    // there, so keepLoadPlates prints as 1 or 0, and 0.9999 prints unchanged under the default six
    // significant digits.
    const auto shown = [](const auto& value) {
        return value ? QString::number(*value) : QStringLiteral("-");
    };
    const CommandLine::Parameters& given = options.parameters;
    const QString got = QStringList{shown(given.volumeFraction), shown(given.evolutionRate),
                                    shown(given.filterRadius),   shown(given.tolerance),
                                    shown(given.maxIterations),  shown(given.keepLoadPlates)}
                            .join(QLatin1Char(' '));
    QCOMPARE(got, parameters);
}

// Each reason must equal the first line of the parser's message; refused() checks that the usage
// follows it.
void TestCommandLine::refused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");

    QTest::newRow("unknown option") << QStringList{"--fast"} << "unknown option --fast";
    QTest::newRow("unknown short option") << QStringList{"-x"} << "unknown option -x";
    // A second bare file name is refused, and the message names the second one.
    QTest::newRow("two projects") << QStringList{"a.xml", "b.xml"}
                                  << "more than one project file: b.xml";
    QTest::newRow("batch without a project")
        << QStringList{"--batch", "--analysis"} << "--batch needs a project file";
    QTest::newRow("batch without a run or an output")
        << QStringList{"--batch", "p.xml"}
        << "--batch needs --analysis or --optimize, or the outputs to write from the project's "
           "saved results";
    QTest::newRow("batch with both runs")
        << QStringList{"--batch", "p.xml", "--analysis", "--optimize"}
        << "--analysis and --optimize exclude each other";
    // Parameters are refused on a saved-results batch call as well, even though it needs no
    // --optimize to run.
    QTest::newRow("parameters for saved results")
        << QStringList{"--batch", "p.xml", "--summary", "s.json", "--max-iterations", "5"}
        << "the optimization parameters need --optimize";
    QTest::newRow("saving without batch")
        << QStringList{"p.xml", "--save-project", "q.xml"} << "--save-project needs --batch";
    QTest::newRow("run without batch")
        << QStringList{"p.xml", "--optimize"} << "--optimize needs --batch";
    QTest::newRow("summary without batch")
        << QStringList{"--summary", "s.json"} << "--summary needs --batch";
    QTest::newRow("parameter without batch")
        << QStringList{"--volume-fraction", "0.4"}
        << "the optimization parameters need --batch and --optimize";
    QTest::newRow("plates kept and not kept")
        << Optimize + QStringList{"--keep-load-plates", "--no-keep-load-plates"}
        << "--keep-load-plates and --no-keep-load-plates exclude each other";
    QTest::newRow("plates kept in an analysis")
        << QStringList{"--batch", "p.xml", "--analysis", "--no-keep-load-plates"}
        << "--no-keep-load-plates belongs to --optimize, not --analysis";
    QTest::newRow("parameter of an analysis")
        << QStringList{"--batch", "p.xml", "--analysis", "--filter-radius", "0.2"}
        << "--filter-radius belongs to --optimize, not --analysis";

    // Options given last with no value after them: each type of value has its own message.
    QTest::newRow("picture without a name")
        << QStringList{"--batch", "p.xml", "--analysis", "--picture"}
        << "--picture needs a file name";
    QTest::newRow("summary without a name")
        << QStringList{"--batch", "p.xml", "--analysis", "--summary"}
        << "--summary needs a file name";
    // An empty string passed as the value gives a different message from no value at all.
    QTest::newRow("empty workspace name")
        << QStringList{"--workspace", ""} << "--workspace needs a non-empty name";
    QTest::newRow("workspace without a name")
        << QStringList{"--workspace"} << "--workspace needs a directory";
    QTest::newRow("volume fraction without a value")
        << Optimize + QStringList{"--volume-fraction"} << "--volume-fraction needs a fraction";
    QTest::newRow("iterations without a value")
        << Optimize + QStringList{"--max-iterations"} << "--max-iterations needs a whole number";

    // Suffix shared by the three ratio options. Both 0 and 1 are refused, so "100%" fails, and
    // "40" without % is read as the fraction 40.
    const QString ratioRange =
        QStringLiteral(" is outside the range 0 to 1 (0% to 100%), both ends excluded");
    QTest::newRow("volume fraction in per cent without %")
        << Optimize + QStringList{"--volume-fraction", "40"} << "--volume-fraction 40" + ratioRange;
    QTest::newRow("whole volume") << Optimize + QStringList{"--volume-fraction", "100%"}
                                  << "--volume-fraction 100%" + ratioRange;
    QTest::newRow("no evolution") << Optimize + QStringList{"--evolution-rate", "0"}
                                  << "--evolution-rate 0" + ratioRange;
    QTest::newRow("negative evolution rate") << Optimize + QStringList{"--evolution-rate=-0.01"}
                                             << "--evolution-rate -0.01" + ratioRange;
    // 0.00004 is 0.004%, below the dialog's smallest step of 0.01%, so it is refused instead of
    // rounded.
    QTest::newRow("tolerance the dialog rounds to 0")
        << Optimize + QStringList{"--tolerance", "0.00004"}
        << "--tolerance 0.00004 is finer than the parameters dialog's 0.01%";
    // 0.004 m lies below the dialog's step of 0.01 m. "0" gets the range message instead, because
    // 0 itself is excluded.
    QTest::newRow("filter radius the dialog rounds to 0")
        << Optimize + QStringList{"--filter-radius", "0.004"}
        << "--filter-radius 0.004 is finer than the parameters dialog's 0.01 m";
    QTest::newRow("no filter radius") << Optimize + QStringList{"--filter-radius", "0"}
                                      << "--filter-radius 0 is outside the range 0 to 1000 m, 0 "
                                         "excluded";
    QTest::newRow("tolerance that is no number")
        << Optimize + QStringList{"--tolerance", "small"}
        << "--tolerance needs a fraction such as 0.4 or 40%, not \"small\"";
    // "nan" is refused with the same message as text that is no number, even though some number
    // readers accept it.
    QTest::newRow("tolerance that is not finite")
        << Optimize + QStringList{"--tolerance", "nan"}
        << "--tolerance needs a fraction such as 0.4 or 40%, not \"nan\"";
    QTest::newRow("filter radius beyond the dialog")
        << Optimize + QStringList{"--filter-radius", "1000.5"}
        << "--filter-radius 1000.5 is outside the range 0 to 1000 m, 0 excluded";
    // Only a decimal point is read; "0,3" is not taken as 0.3.
    QTest::newRow("decimal comma") << Optimize + QStringList{"--filter-radius", "0,3"}
                                   << "--filter-radius needs a length in metres, not \"0,3\"";
    QTest::newRow("too many iterations") << Optimize + QStringList{"--max-iterations", "1000"}
                                         << "--max-iterations 1000 is outside the range 1 to 999";
    QTest::newRow("no iterations") << Optimize + QStringList{"--max-iterations", "0"}
                                   << "--max-iterations 0 is outside the range 1 to 999";
    // 2.5 is refused as not a whole number rather than rounded to 2 or 3.
    QTest::newRow("fractional iterations") << Optimize + QStringList{"--max-iterations", "2.5"}
                                           << "--max-iterations needs a whole number, not \"2.5\"";
    // A value beyond the int range is reported as out of range with its digits kept, not as
    // unreadable.
    QTest::newRow("iterations beyond int")
        << Optimize + QStringList{"--max-iterations", "99999999999"}
        << "--max-iterations 99999999999 is outside the range 1 to 999";
    // The timeout range runs up to 604800 seconds, which is 7 × 24 × 3600, and starts at 1, so 0
    // is refused.
    QTest::newRow("zero timeout") << Optimize + QStringList{"--timeout", "0"}
                                  << "--timeout 0 is outside the range 1 to 604800";
}

void TestCommandLine::refused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    const CommandLine::Options options = parse(arguments);
    // Exit code 1 marks refused arguments, while accepted() expects a negative code.
    QCOMPARE(options.exitCode, 1);
    // The reason comes first, the usage after it.
    QCOMPARE(options.message.section(QLatin1Char('\n'), 0, 0), reason);
    QVERIFY(options.message.contains(QStringLiteral("usage: strukta")));
}

// The command line takes no value the dialog's field could not hold, nor one the engine would
// refuse: its range ends lie within the field's range, and a hundredth of the field's unit beyond
// them is refused. Ratio fields show per cent.
void TestCommandLine::rangesAreTheDialogs_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("option");
    // Ratio options have scale 100 because their fields show per cent: 0.0001 on the command line
    // is 0.01 in the field.
    QTest::addColumn<double>("scale"); // field value per command line value
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    QTest::newRow("volume fraction") << "volumeFractionSpin"
                                     << "--volume-fraction" << 100.0 << 0.0001 << 0.9999;
    QTest::newRow("evolution rate") << "eRateSpin"
                                    << "--evolution-rate" << 100.0 << 0.0001 << 0.9999;
    QTest::newRow("filter radius") << "filterRadiusSpin"
                                   << "--filter-radius" << 1.0 << 0.01 << 1000.0;
    QTest::newRow("tolerance") << "convergenceErrorSpin"
                               << "--tolerance" << 100.0 << 0.0001 << 0.9999;
    QTest::newRow("iterations") << "maxIterationSpin"
                                << "--max-iterations" << 1.0 << 1.0 << 999.0;
}

void TestCommandLine::rangesAreTheDialogs() {
    QFETCH(QString, field);
    QFETCH(QString, option);
    QFETCH(double, scale);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    // Builds the real parameters dialog and looks up each field by its object name, so a renamed
    // field or a changed range fails here.
    ESOParameters dialog;
    double low = 0;
    double high = 0;
    // One step of the field: 0.01 for a decimal spin box, and 1, kept from this initial value, for
    // an integer one.
    double step = 1;
    if (auto* spin = dialog.findChild<QDoubleSpinBox*>(field)) {
        low = spin->minimum();
        high = spin->maximum();
        step = 0.01;
    } else if (auto* whole = dialog.findChild<QSpinBox*>(field)) {
        low = whole->minimum();
        high = whole->maximum();
    } else {
        QFAIL("no such field");
    }
    // Prints 12 significant digits, so sums such as 0.9999 + 0.0001 reach the parser as "1" rather
    // than with rounding noise.
    const auto accepts = [&option](double value) {
        return parse(Optimize + QStringList{option, QString::number(value, 'g', 12)}).exitCode < 0;
    };
    // Both command-line ends, scaled to field units, lie within the field's range.
    QVERIFY(lowest * scale >= low && highest * scale <= high);
    QVERIFY(accepts(lowest));
    QVERIFY(accepts(highest));
    // One field step beyond each end is refused. For the volume fraction, 0.0001 − 0.01/100 = 0
    // and 0.9999 + 0.0001 = 1.
    QVERIFY(!accepts(lowest - step / scale));
    QVERIFY(!accepts(highest + step / scale));
    // Values one step outside the field's own range are refused too, so a range wider than the
    // field's could not pass.
    QVERIFY(!accepts((low - step) / scale));
    QVERIFY(!accepts((high + step) / scale));
}

void TestCommandLine::helpAndVersion_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("shown");
    // --help must name every option and the FILE.xml placeholder. -h is checked only for one
    // option, and --version by the fixed start of its line.
    QTest::newRow("help") << "--help"
                          << QStringList{
                                 "--batch",          "--analysis",         "--optimize",
                                 "--picture",        "--screenshot",       "--history",
                                 "--export-design",  "--smooth",           "--summary",
                                 "--workspace",      "--timeout",          "--volume-fraction",
                                 "--evolution-rate", "--filter-radius",    "--tolerance",
                                 "--max-iterations", "--keep-load-plates", "--no-keep-load-plates",
                                 "FILE.xml"};
    QTest::newRow("short help") << "-h" << QStringList{"--volume-fraction"};
    QTest::newRow("version") << "--version" << QStringList{"strukta 1."};
}

// The real program answers at once, without a display, and leaves nothing behind.
void TestCommandLine::helpAndVersion() {
    QFETCH(QString, argument);
    QFETCH(QStringList, shown);
    QTemporaryDir home;
    QProcess strukta;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    // Removes every variable that points Qt at a display, so help and version must be answered
    // without one.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(name));
    strukta.setProcessEnvironment(environment);
    strukta.start(QStringLiteral(STRUKTA_EXE), {argument});
    // Waits at most 60 s; waitForFinished returns false when the time runs out or the program
    // cannot be started.
    QVERIFY(strukta.waitForFinished(60000));
    QCOMPARE(strukta.exitStatus(), QProcess::NormalExit);
    QCOMPARE(strukta.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(strukta.readAllStandardOutput());
    for (const QString& text : shown)
        QVERIFY2(out.contains(text), qPrintable(text + QStringLiteral(" missing in\n") + out));
    QVERIFY(QDir(home.path()).isEmpty());
}

// QTEST_MAIN provides the application object that the dialog built in rangesAreTheDialogs needs.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
