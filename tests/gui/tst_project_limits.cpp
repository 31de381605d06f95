// Project files that must not be read: each refused with its reason before anything is built.
// The batch mode ends with exit status 1 and the reason; the window keeps the design it has.
// Neither ever ends on a signal, hangs or runs out of memory.
#include "drawing/evolvescene.h"
#include "project/projectfile.h"
#include "project/undostack.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Feeds the program project files it must refuse, and checks the refusal both in batch mode and in
// the window. makeProject writes each bad file, mostly by one regex edit of the cantilever
// example, and refused_data lists those files with the reason text expected for each. The batch
// test runs the executable on them, while the window test opens them into an EvolveScene that
// already holds the example. A separate set of rows checks that a file the reader accepts but the
// engine cannot solve still fails the batch. Every message check is a substring match, so a reason
// may give only the start of the text.
QByteArray example() {
    QFile file(QStringLiteral(STRUKTA_EXAMPLES_DIR "/cantilever.xml"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the malformed project `kind` to path: an edit of the example cantilever (the first
// match of `pattern` replaced by `replacement`), or one of the special files.
bool makeProject(const QString& path, const QString& kind, const QString& pattern,
                 const QString& replacement) {
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (kind == QLatin1String("huge")) {
        // Sparse: the size is what counts, not the bytes.
        file.write("<scene mmInPixel=\"0.01\">");
        return file.resize(ProjectFile::MostBytes + 1);
    }
    // An empty example, when the file cannot be opened, makes every kind below return false,
    // either from a failed match or from writing zero bytes.
    QString text = QString::fromUtf8(example());
    if (kind == QLatin1String("attributes")) {
        QString many;
        // Inserts 100000 attributes of the form aN="1" right after the scene tag name.
        for (int i = 0; i < 100000; ++i)
            many += QStringLiteral(" a%1=\"1\"").arg(i);
        text.replace(QStringLiteral("<scene "), QStringLiteral("<scene") + many + QLatin1Char(' '));
    } else if (kind == QLatin1String("copies")) {
        // One force element, repeated 110000 times in front of the mesh element.
        const QString force =
            QStringLiteral("<force xforce=\"0\" yforce=\"-1000\" pos=\"418,118\"/>"
                           "\n");
        text.replace(QStringLiteral("<mesh "), force.repeated(110000) + QStringLiteral("<mesh "));
    } else {
        // pattern is a regular expression, so the rows escape '+' as \\+. Only the first match is
        // replaced, and an empty replacement deletes the attribute.
        const QRegularExpression re(pattern);
        const QRegularExpressionMatch match = re.match(text);
        // A pattern missing from the example returns false instead of writing an unchanged file
        // that would load.
        if (!match.hasMatch())
            return false;
        text.replace(match.capturedStart(), match.capturedLength(), replacement);
    }
    return file.write(text.toUtf8()) > 0;
}

} // namespace

class TestProjectLimits : public QObject {
    Q_OBJECT
private slots:
    void refused_data();
    // The batch and window tests share every row of refused_data.
    void batchExitsWithTheReason_data() { refused_data(); }
    void batchExitsWithTheReason();
    void windowKeepsTheDesign_data() { refused_data(); }
    void windowKeepsTheDesign();
    void engineRefusalsFailTheBatch_data();
    void engineRefusalsFailTheBatch();
};

void TestProjectLimits::refused_data() {
    // Columns: the kind (edit, or a special file), the regex and its replacement for edit rows,
    // and a reason that must appear in the message.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("reason");
    const QString edit = QStringLiteral("edit");
    // Sizes: the workbench lays out grids of at most 250000 points.
    QTest::newRow("scene of 1e12 x 1") << edit << "SceneSize=\"500,300\""
                                       << "SceneSize=\"1e12,1\""
                                       << "passes the largest scene side";
    // At spacing 0.1, the 500 x 300 scene gives 5001 x 3001 nodes (one more than each side divided
    // by the spacing), which is the 15008001 in the reason.
    QTest::newRow("spacing of 0.1 unit")
        << edit << "pixelNodeDistance=\"10\" SceneSize"
        << "pixelNodeDistance=\"0.1\" SceneSize"
        << "gives a grid of 15008001 nodes, more than the 250000 the workbench lays out";
    // At spacing 10 the grid has 10001 x 10001 = 100020001 nodes.
    QTest::newRow("100000 x 100000 scene at spacing 10") << edit << "SceneSize=\"500,300\""
                                                         << "SceneSize=\"100000,100000\""
                                                         << "gives a grid of 100020001 nodes";
    QTest::newRow("mesh spacing beyond the limit")
        << edit << "<mesh evolvemode=\"0\" pixelNodeDistance=\"10\""
        << "<mesh evolvemode=\"0\" pixelNodeDistance=\"0.5\""
        << "<mesh>: a node spacing of 0.5";
    QTest::newRow("negative spacing") << edit << "pixelNodeDistance=\"10\" SceneSize"
                                      << "pixelNodeDistance=\"-10\" SceneSize"
                                      << "the node spacing -10 is not a positive length";
    // Files that are not project files of a sensible size.
    QTest::newRow("a pipe") << "fifo"
                            << ""
                            << ""
                            << "not a regular file";
    QTest::newRow("more than 64 MB") << "huge"
                                     << ""
                                     << ""
                                     << "more than a project file may have (64 MB)";
    QTest::newRow("100000 attributes") << "attributes"
                                       << ""
                                       << ""
                                       << "line 2: an element has more than 64 attributes";
    QTest::newRow("110000 copies of a force")
        << "copies"
        << ""
        << ""
        << "the document holds more than 40000 <force> elements";
    // Required attributes.
    QTest::newRow("no mmInPixel") << edit << "mmInPixel=\"0.005\" "
                                  << ""
                                  << "line 2: <scene> has no mmInPixel attribute";
    QTest::newRow("no yforce") << edit << "yforce=\"1000\" "
                               << ""
                               << "<force> has no yforce attribute";
    QTest::newRow("no freedom kind") << edit << "freedom=\"3\" "
                                     << ""
                                     << "<freedom> has no freedom attribute";
    QTest::newRow("no Poisson's ratio") << edit << "poisson=\"0.3\" "
                                        << ""
                                        << "<Design> has no poisson attribute";
    QTest::newRow("no Young's modulus") << edit << "yMod=\"2e\\+11\" "
                                        << ""
                                        << "<Design> has no yMod attribute";
    QTest::newRow("unreadable load") << edit << "xforce=\"0\""
                                     << "xforce=\"inf\""
                                     << "xforce of <force> is \"inf\", not a finite number";
    QTest::newRow("plate state 2") << edit << "on=\"1\""
                                   << "on=\"2\""
                                   << "on of <plate> is \"2\", not one of 0, 1";
    // Materials.
    QTest::newRow("Young's modulus 0") << edit << "yMod=\"2e\\+11\""
                                       << "yMod=\"0\""
                                       << "<Design>: Young's modulus 0 is not a positive number";
    // Negative zero is reported as 0.
    QTest::newRow("Young's modulus -0") << edit << "yMod=\"2e\\+11\""
                                        << "yMod=\"-0\""
                                        << "<Design>: Young's modulus 0 is not a positive";
    // 1e-320 is below the smallest normal double; only the element name is matched.
    QTest::newRow("Young's modulus 1e-320") << edit << "yMod=\"2e\\+11\""
                                            << "yMod=\"1e-320\""
                                            << "<Design>";
    QTest::newRow("negative Young's modulus")
        << edit << "yMod=\"2e\\+11\""
        << "yMod=\"-2e+11\""
        << "<Design>: Young's modulus -2e+11 is not a positive number";
    QTest::newRow("Poisson's ratio 1") << edit << "poisson=\"0.3\""
                                       << "poisson=\"1\""
                                       << "Poisson's ratio 1 is not between -1 and 0.5";
    QTest::newRow("Poisson's ratio -1") << edit << "poisson=\"0.3\""
                                        << "poisson=\"-1\""
                                        << "Poisson's ratio -1 is not between -1 and 0.5";
    // The reason prints the value in exponent form, 1e+308.
    QTest::newRow("Poisson's ratio 1e308") << edit << "poisson=\"0.3\""
                                           << "poisson=\"1e308\""
                                           << "Poisson's ratio 1e+308 is not between";
    QTest::newRow("negative density") << edit << "density=\"7800\""
                                      << "density=\"-1\""
                                      << "the density -1 is not a number of at least 0";
    // The shape's property holds three comma-separated numbers. Changing the middle one to 0.7
    // makes the rectangle's own material fail the Poisson's ratio check.
    QTest::newRow("shape material") << edit << "property=\"2e\\+11,0.3,7800\""
                                    << "property=\"2e+11,0.7,7800\""
                                    << "the material of <rectangle>: Poisson's ratio 0.7";
}

// Runs the executable in batch mode on the bad file. It requires a normal exit with code 1, plus
// the cannot-read line naming the path and the row's reason on standard error.
void TestProjectLimits::batchExitsWithTheReason() {
    QFETCH(QString, kind);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, reason);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("project.xml"));
    QVERIFY(makeProject(path, kind, pattern, replacement));

    QProcess strukta;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // XDG_DATA_HOME points into the temporary directory, so anything the run stores under its data
    // location lands there and is removed with it.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    strukta.setProcessEnvironment(environment);
    strukta.start(QStringLiteral(STRUKTA_EXE),
                  {QStringLiteral("--batch"), path, QStringLiteral("--analysis")});
    // A two-minute limit, so a hang fails here.
    QVERIFY(strukta.waitForFinished(120000));
    // NormalExit rules out the process ending on a signal.
    QCOMPARE(strukta.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromLocal8Bit(strukta.readAllStandardError());
    QCOMPARE(strukta.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("strukta: cannot read the project ") + path),
             qPrintable(err));
    QVERIFY2(err.contains(reason), qPrintable(err));
}

void TestProjectLimits::windowKeepsTheDesign() {
    QFETCH(QString, kind);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project.xml"));
    QVERIFY(makeProject(path, kind, pattern, replacement));

    // The scene first holds the example plus one extra undo step, so the test can show that a
    // refused open changes neither.
    EvolveScene scene;
    QString error;
    QVERIFY2(
        ProjectFile::open(&scene, QStringLiteral(STRUKTA_EXAMPLES_DIR "/cantilever.xml"), &error),
        qPrintable(error));
    // writeProject serializes the scene; matching its text before and after shows that nothing
    // from the bad file was built.
    const QString before = ::writeProject(&scene);
    // A bare QUndoCommand changes nothing in the scene; it only gives the undo stack a count to
    // compare.
    applicationUndoStack()->push(new QUndoCommand(QStringLiteral("'Edit'")));
    const int steps = applicationUndoStack()->count();

    QVERIFY(!ProjectFile::open(&scene, path, &error));
    // The message must start with the path and contain the row's reason.
    QVERIFY2(error.startsWith(path), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(::writeProject(&scene), before);
    QCOMPARE(applicationUndoStack()->count(), steps);
}

// Rows the reader passes but the engine rejects.
void TestProjectLimits::engineRefusalsFailTheBatch_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("reason");
    // Finite in the file, but the stresses overflow: the engine refuses to call that a result.
    QTest::newRow("load of 1e300") << "yforce=\"1000\""
                                   << "yforce=\"1e300\""
                                   << "the loads or the material stiffness are out of range";
}

// The same batch run as above, but the failure comes after loading. It needs exit code 1 with the
// reason, and standard output must not report a finished analysis.
void TestProjectLimits::engineRefusalsFailTheBatch() {
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, reason);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("project.xml"));
    QVERIFY(makeProject(path, QStringLiteral("edit"), pattern, replacement));
    QProcess strukta;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    strukta.setProcessEnvironment(environment);
    strukta.start(QStringLiteral(STRUKTA_EXE),
                  {QStringLiteral("--batch"), path, QStringLiteral("--analysis")});
    QVERIFY(strukta.waitForFinished(120000));
    QCOMPARE(strukta.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromLocal8Bit(strukta.readAllStandardError());
    QCOMPARE(strukta.exitCode(), 1);
    QVERIFY2(err.contains(reason), qPrintable(err));
    QVERIFY(!QString::fromLocal8Bit(strukta.readAllStandardOutput())
                 .contains(QStringLiteral("Analysis finished")));
}

QTEST_MAIN(TestProjectLimits)
#include "tst_project_limits.moc"
