// Installation: the build tree installed into a temporary prefix holds both programs, the
// desktop entry, icon and AppStream description (each passing its validator), the examples and
// the guide; the installed batch mode runs an installed example. The Debian package carries the
// same files and depends on the Qt 6 runtime.
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QtTest>

namespace {

// exitCode stays -1 when the process did not finish normally, and output then holds the error.
struct Result {
    int exitCode = -1;
    QString output;
};

// Waits without a time limit, and stdout and stderr are merged so a failure message shows both. A
// process that fails to start or crashes yields -1 with the program name and Qt's error string.
Result runTool(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return {-1, program + QStringLiteral(": ") + process.errorString()};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// Empty when the program is not found on PATH.
QString tool(const char* name) {
    return QStandardPaths::findExecutable(QLatin1String(name));
}

// The files every installation holds, relative to its prefix.
const char* const InstalledFiles[] = {
    "bin/strukta",
    "bin/topax",
    "share/applications/strukta.desktop",
    "share/icons/hicolor/256x256/apps/strukta.png",
    "share/metainfo/com.northfold.Strukta.metainfo.xml",
    "share/strukta/examples/cantilever.xml",
    "share/strukta/examples/mbb.xml",
    "share/doc/strukta/getting-started.html",
};

} // namespace

class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void installedProgramRunsAnExample();
    void debianPackage();
};

void TestInstall::installedProgramRunsAnExample() {
    // A missing validator is a failure, not a skip, since the checks below depend on both.
    for (const char* name : {"desktop-file-validate", "appstreamcli"}) {
        if (tool(name).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing: scripts/install-deps.sh installs it")
                                 .arg(QLatin1String(name))));
    }
    QTemporaryDir prefix;
    // CMAKE_EXE and STRUKTA_BUILD_DIR are given by the build; the tree is installed into a fresh
    // temporary prefix.
    const Result install = runTool(QStringLiteral(CMAKE_EXE),
                                   {QStringLiteral("--install"), QStringLiteral(STRUKTA_BUILD_DIR),
                                    QStringLiteral("--prefix"), prefix.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    // size() is 0 for a missing file too, so this checks presence and content at once.
    for (const char* file : InstalledFiles)
        QVERIFY2(QFileInfo(prefix.filePath(QLatin1String(file))).size() > 0, file);
    QVERIFY(QFileInfo(prefix.filePath(QStringLiteral("bin/strukta"))).isExecutable());
    QVERIFY(QFileInfo(prefix.filePath(QStringLiteral("bin/topax"))).isExecutable());
    // The icon must really be 256 by 256, the size its directory names.
    QCOMPARE(QImage(prefix.filePath(QStringLiteral("share/icons/hicolor/256x256/apps/strukta.png")))
                 .size(),
             QSize(256, 256));

    const QString desktop = prefix.filePath(QStringLiteral("share/applications/strukta.desktop"));
    const Result entry = runTool(tool("desktop-file-validate"), {desktop});
    // Any validator output, warnings included, fails the check even with exit code 0.
    QVERIFY2(entry.exitCode == 0 && entry.output.isEmpty(), qPrintable(entry.output));
    const Result metainfo = runTool(
        tool("appstreamcli"),
        {QStringLiteral("validate"), QStringLiteral("--no-net"),
         prefix.filePath(QStringLiteral("share/metainfo/com.northfold.Strukta.metainfo.xml"))});
    QVERIFY2(metainfo.exitCode == 0, qPrintable(metainfo.output));
    // The entry starts the installed program and shows the installed icon.
    const QSettings entryFile(desktop, QSettings::IniFormat);
    // Only the first word of Exec counts, so arguments such as field codes after it are ignored;
    // it must be the bare program name, found through PATH.
    QCOMPARE(entryFile.value("Desktop Entry/Exec").toString().section(QLatin1Char(' '), 0, 0),
             QStringLiteral("strukta"));
    QCOMPARE(entryFile.value("Desktop Entry/Icon").toString(), QStringLiteral("strukta"));

    // The installed batch mode on an installed example, with nothing of the build tree.
    QTemporaryDir home;
    // TMPDIR has to exist before the program runs, so the directory is made first.
    QDir(home.path()).mkpath(QStringLiteral("tmp"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    environment.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    // PATH holds only the installed bin directory, so the run cannot reach build-tree programs
    // through it.
    environment.insert(QStringLiteral("PATH"), prefix.filePath(QStringLiteral("bin")));
    const QString summary = home.filePath(QStringLiteral("summary.json"));
    const Result run = runTool(prefix.filePath(QStringLiteral("bin/strukta")),
                               {QStringLiteral("--batch"),
                                prefix.filePath(QStringLiteral("share/strukta/examples/mbb.xml")),
                                QStringLiteral("--optimize"), QStringLiteral("--max-iterations"),
                                QStringLiteral("3"), QStringLiteral("--summary"), summary},
                               environment);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QFile file(summary);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    // Run with --max-iterations 3, the summary must report the iteration limit as its outcome and
    // 2 iterations.
    QCOMPARE(json.value("outcome").toString(), QStringLiteral("iteration limit"));
    QCOMPARE(json.value("iterations").toInt(), 2);
}

void TestInstall::debianPackage() {
    // Skipped rather than failed, so machines without the Debian tools still pass the rest.
    if (tool("dpkg-deb").isEmpty())
        QSKIP("dpkg-deb is not on this machine");
    QTemporaryDir out;
    const Result pack = runTool(
        QStringLiteral(CPACK_EXE),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         QStringLiteral(STRUKTA_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out.path()});
    QVERIFY2(pack.exitCode == 0, qPrintable(pack.output));
    const QStringList packages = QDir(out.path()).entryList({QStringLiteral("*.deb")});
    // Exactly one package must be produced, since its name is taken from the first entry.
    QCOMPARE(packages.size(), 1);
    const QString package = out.filePath(packages.first());

    const Result depends =
        runTool(tool("dpkg-deb"), {QStringLiteral("--field"), package, QStringLiteral("Depends")});
    QCOMPARE(depends.exitCode, 0);
    QStringList names;
    // Each comma-separated entry is trimmed and cut at its first space, dropping any version
    // constraint, so only package names are compared.
    for (const QString& dependency : depends.output.split(QLatin1Char(','), Qt::SkipEmptyParts))
        names.append(dependency.trimmed().section(QLatin1Char(' '), 0, 0));
    // Sorted so the comparison does not depend on the field's order.
    names.sort();
    QCOMPARE(names, (QStringList{"libqt6charts6", "libqt6concurrent6", "libqt6core6", "libqt6gui6",
                                 "libqt6svg6", "libqt6widgets6"}));

    const Result contents = runTool(tool("dpkg-deb"), {QStringLiteral("--contents"), package});
    QCOMPARE(contents.exitCode, 0);
    // The package must hold each installed file under ./usr/, at the same path relative to that
    // prefix.
    for (const char* file : InstalledFiles)
        QVERIFY2(contents.output.contains(QStringLiteral("./usr/") + QLatin1String(file)), file);
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
