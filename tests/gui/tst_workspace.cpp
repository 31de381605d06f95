#include "app/workspace.h"
#include "engine_link/enginerun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Start-up: the workspace directory and the fresh engine copy in it.
class TestWorkspace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void prepare_data();
    void prepare();
    void missingEngineIsReported();
    void programInstallsEngineAtStart();
    void secondOwnerTakesAWorkspaceOfItsOwn();
    void workbenchesOfOneUserRunAtOnce();
};

namespace {

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QVERIFY(QFile::setPermissions(path, permissions));
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

const QFile::Permissions readWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                     QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;

} // namespace

void TestWorkspace::initTestCase() {
    QCoreApplication::setApplicationName("Strukta");
    QCoreApplication::setOrganizationName("Northfold");
}

void TestWorkspace::prepare_data() {
    QTest::addColumn<QString>("before"); // what is at the workspace path before the start
    QTest::newRow("nothing yet") << "none";
    QTest::newRow("a plain file in the way") << "file";
    QTest::newRow("an old engine") << "old engine";
    QTest::newRow("an old read-only engine") << "read-only engine";
    QTest::newRow("other files stay") << "other files";
}

void TestWorkspace::prepare() {
    QFETCH(QString, before);
    QTemporaryDir dataHome;
    QTemporaryDir programDir;
    QVERIFY(dataHome.isValid() && programDir.isValid());
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    const QString workspace = Workspace::directory();
    QCOMPARE(workspace, dataHome.path() + "/Northfold/Strukta/Workspace");
    const QString engine = workspace + "/topax";

    // The engine beside the program is not executable for anybody but its owner's reading: the
    // copy must be executable all the same.
    writeFile(programDir.path() + "/topax", "new engine", readWrite);
    QDir().mkpath(QFileInfo(workspace).path());
    if (before == "file")
        writeFile(workspace, "not a directory", readWrite);
    if (before == "old engine" || before == "read-only engine" || before == "other files") {
        QDir().mkpath(workspace);
        writeFile(engine, "old engine",
                  before == "read-only engine" ? QFile::ReadOwner | QFile::ReadUser : readWrite);
    }
    if (before == "other files")
        writeFile(workspace + "/BMesh.txt", "model", readWrite);

    QString error;
    QVERIFY2(Workspace::prepare(programDir.path(), &error), qPrintable(error));
    QVERIFY(QFileInfo(workspace).isDir());
    QCOMPARE(readFile(engine), QByteArray("new engine"));
    QVERIFY(QFileInfo(engine).isExecutable());
    QVERIFY(!QFile::exists(engine + ".partial"));
    if (before == "other files")
        QCOMPARE(readFile(workspace + "/BMesh.txt"), QByteArray("model"));
}

void TestWorkspace::missingEngineIsReported() {
    QTemporaryDir dataHome;
    QTemporaryDir programDir;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    QString error;
    QVERIFY(!Workspace::prepare(programDir.path(), &error));
    QVERIFY2(error.contains(programDir.path() + "/topax"), qPrintable(error));
    // The workspace itself is still made, so the program can run its other parts.
    QVERIFY(QFileInfo(Workspace::directory()).isDir());
    QVERIFY(!QFile::exists(Workspace::directory() + "/topax"));
}

// The real program copies the real engine beside it into its workspace when it starts.
void TestWorkspace::programInstallsEngineAtStart() {
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    const QString engine = dataHome.path() + "/Northfold/Strukta/Workspace/topax";
    QProcess strukta;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    strukta.setProcessEnvironment(env);
    strukta.start(STRUKTA_EXE, {});
    QVERIFY(strukta.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(engine), 30000);
    // Still running: the window is up and waiting for the user.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(engine), readFile(TOPAX_EXE), 30000);
    QCOMPARE(strukta.state(), QProcess::Running);
    QVERIFY(QFileInfo(engine).isExecutable());
    strukta.kill();
    strukta.waitForFinished();
}

// One workspace, one owner: while one program holds the user's workspace, the next takes the
// first free one beside it; a workspace whose owner has gone is free again.
void TestWorkspace::secondOwnerTakesAWorkspaceOfItsOwn() {
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    const QString base = dataHome.path() + "/Northfold/Strukta/Workspace";
    QString error;
    {
        Workspace first;
        QVERIFY2(first.claim(&error), qPrintable(error));
        QCOMPARE(Workspace::directory(), base);
        QVERIFY(!first.isSubstitute());
        {
            Workspace second;
            QVERIFY2(second.claim(&error), qPrintable(error));
            QCOMPARE(Workspace::directory(), base + "-2");
            QVERIFY(second.isSubstitute());
            Workspace third;
            QVERIFY2(third.claim(&error), qPrintable(error));
            QCOMPARE(Workspace::directory(), base + "-3");
        }
        Workspace again;
        QVERIFY2(again.claim(&error), qPrintable(error));
        QCOMPARE(Workspace::directory(), base + "-2");
    }
    Workspace last;
    QVERIFY2(last.claim(&error), qPrintable(error));
    QCOMPARE(Workspace::directory(), base);
    EngineRun::setWorkspaceDir(QString());
}

namespace {

QProcess* startStrukta(const QString& dataHome, const QStringList& arguments) {
    auto* strukta = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    strukta->setProcessEnvironment(env);
    strukta->start(STRUKTA_EXE, arguments);
    return strukta;
}

QStringList analysis(const QString& project, const QString& picture) {
    return {"--batch", QString(STRUKTA_EXAMPLES_DIR "/") + project, "--analysis", "--picture",
            picture};
}

} // namespace

// A workbench is open; two more programs of the same user analyse two different projects at
// the same time. Each runs in a workspace of its own and shows its own results: the pictures
// are those of each project analysed alone.
void TestWorkspace::workbenchesOfOneUserRunAtOnce() {
    QTemporaryDir home;
    QTemporaryDir alone;
    QVERIFY(home.isValid() && alone.isValid());
    std::unique_ptr<QProcess> window(startStrukta(home.path(), {}));
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo(home.path() + "/Northfold/Strukta/Workspace/topax").isExecutable(), 30000);

    std::unique_ptr<QProcess> cantilever(
        startStrukta(home.path(), analysis("cantilever.xml", home.filePath("cantilever.png"))));
    std::unique_ptr<QProcess> mbb(
        startStrukta(home.path(), analysis("mbb.xml", home.filePath("mbb.png"))));
    for (QProcess* run : {cantilever.get(), mbb.get()}) {
        QVERIFY(run->waitForFinished(120000));
        QVERIFY2(run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0,
                 run->readAllStandardError().constData());
    }
    QCOMPARE(window->state(), QProcess::Running);
    window->kill();
    window->waitForFinished();

    // The open workbench kept its workspace; the batch runs took none of the user's (each ran
    // in a private one of its own).
    const QString workspaces = home.path() + "/Northfold/Strukta/";
    QVERIFY(!QFile::exists(workspaces + "Workspace/BMesh.txt"));
    QVERIFY(!QFile::exists(workspaces + "Workspace-2"));

    for (const char* project : {"cantilever", "mbb"}) {
        const QString picture = alone.filePath(QString(project) + ".png");
        std::unique_ptr<QProcess> run(
            startStrukta(alone.path(), analysis(QString(project) + ".xml", picture)));
        QVERIFY(run->waitForFinished(120000));
        QCOMPARE(run->exitCode(), 0);
        const QImage together(home.filePath(QString(project) + ".png"));
        QVERIFY(!together.isNull());
        QCOMPARE(together, QImage(picture));
    }
}

QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
