// Parameter studies through scripts/study.sh: optimizations of the cantilever side by side under
// GNU parallel, on this machine and on a second one reached by ssh (an sshd of the test's own on
// the loopback address whose logins get a home directory of their own), each leaving its
// summary, and one table of them all.
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QJsonObject readSummary(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The rows of a CSV table as column name -> cell; quoted cells may hold commas and line breaks.
QList<QMap<QString, QString>> readTable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QList<QStringList> records{{}};
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == c)
                cell += text.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                cell += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            records.last().append(cell);
            cell.clear();
        } else if (c == QLatin1Char('\n')) {
            records.last().append(cell);
            cell.clear();
            records.append(QStringList());
        } else if (c != QLatin1Char('\r')) {
            cell += c;
        }
    }
    if (records.last().isEmpty())
        records.removeLast();
    QList<QMap<QString, QString>> rows;
    for (qsizetype r = 1; r < records.size(); ++r) {
        QMap<QString, QString> row;
        for (qsizetype c = 0; c < records.first().size(); ++c)
            row.insert(records.first().at(c), records.at(r).value(c));
        rows.append(row);
    }
    return rows;
}

struct Study {
    int exitCode = -1;
    QString log;
};

// Runs scripts/study.sh with HOME, the data directory and the temporary directory under home.
Study runStudy(const QString& home, const QStringList& arguments,
               const QProcessEnvironment& extra = {}) {
    QProcess study;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    QDir(home).mkpath(QStringLiteral("tmp"));
    environment.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    environment.insert(extra);
    study.setProcessEnvironment(environment);
    study.setProcessChannelMode(QProcess::MergedChannels);
    study.start(QStringLiteral("bash"),
                QStringList{QStringLiteral(STRUKTA_SOURCE_DIR "/scripts/study.sh")} + arguments);
    if (!study.waitForFinished(-1) || study.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromLocal8Bit(study.readAll())};
    return {study.exitCode(), QString::fromLocal8Bit(study.readAll())};
}

// Every file (not directory) below dir, relative to it, links included.
QStringList filesBelow(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(dir).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// A port on the loopback address that nothing listens on now.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

bool writeFile(const QString& path, const QByteArray& text, bool executable = false) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return !executable ||
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// An sshd of the test's own on 127.0.0.1: a generated host key, login only with a generated user
// key, and every command run with HOME (and TMPDIR below it) set to the "remote" home. The
// client reaches it as the host "strukta-remote" through the ssh configuration sshConfig().
class LoopbackSshd {
public:
    explicit LoopbackSshd(const QString& remoteHome) : home(remoteHome) {}
    ~LoopbackSshd() {
        // The shared connection that spares the runs one ssh handshake each goes first.
        QProcess::execute(QStringLiteral("ssh"),
                          {"-F", sshConfig(), "-O", "exit", "strukta-remote"});
        if (sshd.state() != QProcess::NotRunning) {
            sshd.terminate();
            if (!sshd.waitForFinished(5000)) {
                sshd.kill();
                sshd.waitForFinished();
            }
        }
    }
    LoopbackSshd(const LoopbackSshd&) = delete;
    LoopbackSshd& operator=(const LoopbackSshd&) = delete;

    // Why no sshd can be started here (the test is then skipped), empty when one can.
    static QString unavailable() {
        for (const char* program : {"ssh", "ssh-keygen", "rsync"})
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QLatin1String(program));
        if (sshdProgram().isEmpty())
            return QStringLiteral("sshd is not installed");
        // Run by root, sshd wants its (empty) privilege separation directory.
        if (::geteuid() == 0 && !QDir(QStringLiteral("/run/sshd")).exists() &&
            !QDir().mkpath(QStringLiteral("/run/sshd")))
            return QStringLiteral("/run/sshd, which sshd needs when run by root, is missing");
        return {};
    }

    // Starts sshd; an empty string when it accepts logins, else why not.
    QString start() {
        const QString dir = keys.path();
        for (const char* key : {"host_key", "user_key"}) {
            QProcess keygen;
            keygen.start(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f",
                                                        keys.filePath(QLatin1String(key))});
            if (!keygen.waitForFinished() || keygen.exitCode() != 0)
                return QStringLiteral("ssh-keygen failed: ") +
                       QString::fromLocal8Bit(keygen.readAllStandardError());
        }
        QFile::copy(keys.filePath("user_key.pub"), keys.filePath("authorized_keys"));
        const QByteArray login = "#!/bin/sh\n"
                                 "HOME='" +
                                 home.toUtf8() +
                                 "'; TMPDIR=$HOME/tmp\n"
                                 "export HOME TMPDIR\n"
                                 "mkdir -p \"$TMPDIR\" && cd \"$HOME\" || exit 1\n"
                                 "exec \"${SHELL:-/bin/sh}\" -c \"$SSH_ORIGINAL_COMMAND\"\n";
        port = freePort();
        const QByteArray config = "ListenAddress 127.0.0.1\nPort " + QByteArray::number(port) +
                                  "\nHostKey " + dir.toUtf8() + "/host_key\nAuthorizedKeysFile " +
                                  dir.toUtf8() + "/authorized_keys\nForceCommand " + dir.toUtf8() +
                                  "/login.sh\nPidFile none\n"
                                  "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                  "PermitRootLogin prohibit-password\nStrictModes no\nUsePAM no\n"
                                  "LogLevel ERROR\n";
        const QByteArray client = "Host strukta-remote\n  HostName 127.0.0.1\n  Port " +
                                  QByteArray::number(port) + "\n  User " + userName() +
                                  "\n  IdentityFile " + dir.toUtf8() +
                                  "/user_key\n  IdentitiesOnly yes\n  BatchMode yes\n"
                                  "  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n"
                                  "  LogLevel ERROR\n  ControlMaster auto\n  ControlPath " +
                                  dir.toUtf8() + "/master-%C\n  ControlPersist 5\n";
        if (port == 0 || !writeFile(keys.filePath("login.sh"), login, true) ||
            !writeFile(keys.filePath("sshd_config"), config) ||
            !writeFile(keys.filePath("ssh_config"), client))
            return QStringLiteral("cannot write the ssh files in ") + dir;
        sshd.setProcessChannelMode(QProcess::MergedChannels);
        sshd.start(sshdProgram(), {"-D", "-e", "-f", keys.filePath("sshd_config")});
        // Ready once a login works.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (sshd.state() == QProcess::NotRunning)
                break;
            QProcess probe;
            probe.start(QStringLiteral("ssh"), {"-F", sshConfig(), "strukta-remote", "true"});
            if (probe.waitForFinished() && probe.exitCode() == 0)
                return {};
            QThread::msleep(200);
        }
        return QStringLiteral("sshd does not accept the login: ") +
               QString::fromLocal8Bit(sshd.readAll());
    }

    QString sshConfig() const { return keys.filePath(QStringLiteral("ssh_config")); }

private:
    static QByteArray userName() {
        const passwd* user = ::getpwuid(::geteuid());
        return user ? QByteArray(user->pw_name) : QByteArray("root");
    }
    static QString sshdProgram() {
        return QStandardPaths::findExecutable(
            QStringLiteral("sshd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                     QStringLiteral("/usr/bin")});
    }

    QString home;
    QTemporaryDir keys;
    QProcess sshd;
    int port = 0;
};

// A stand-in for strukta that writes the summary of a run ending as OUTCOME and exits with
// STATUS, as the real program does after a run.
QByteArray fakeProgram(const QByteArray& outcome, int status) {
    return "#!/bin/sh\n"
           "while [ $# -gt 0 ]; do\n"
           "  [ \"$1\" = --summary ] && summary=$2\n"
           "  shift\n"
           "done\n"
           "printf '%s\\n' '{\"outcome\": \"" +
           outcome + "\", \"message\": \"it ended as " + outcome +
           "\\nin detail\"}' > \"$summary\"\n"
           "exit " +
           QByteArray::number(status) + "\n";
}

} // namespace

class TestStudy : public QObject {
    Q_OBJECT
private slots:
    void sweepRunsSideBySide();
    void outcomesDecideTheExitStatus_data();
    void outcomesDecideTheExitStatus();
    void sweepAcrossSsh_data();
    void sweepAcrossSsh();
};

void TestStudy::sweepRunsSideBySide() {
    if (QStandardPaths::findExecutable(QStringLiteral("parallel")).isEmpty())
        QFAIL("GNU parallel is missing: scripts/install-deps.sh installs it");
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("study"));
    // Volume fractions 0.95 and 0.85 part at iteration 3; the limits stop after iterations 3 and 7.
    const Study study = runStudy(home.path(), {"--jobs", "2", "--program", STRUKTA_EXE, "--out",
                                               out, STRUKTA_SOURCE_DIR "/examples/cantilever.xml",
                                               "volume-fraction=0.95,0.85", "max-iterations=4,8"});
    QVERIFY2(study.exitCode == 0, qPrintable(study.log));

    const QList<QMap<QString, QString>> rows = readTable(out + QStringLiteral("/table.csv"));
    QCOMPARE(rows.size(), 4);
    for (const char* name : {"run", "volume-fraction", "max-iterations", "outcome", "iterations",
                             "final_volume_fraction", "final_mean_compliance", "wall_time_s"})
        QVERIFY2(rows.first().contains(QLatin1String(name)), name);

    // Runs with the same volume fraction follow the same path as far as both go: a run whose
    // files another run had touched would part from its twin.
    QMap<QString, QJsonArray> historyOfFraction;
    QSet<QString> finals;
    for (const QMap<QString, QString>& cells : rows) {
        const QString run = cells.value("run");
        const double target = cells.value("volume-fraction").toDouble();
        const int limit = cells.value("max-iterations").toInt();
        const QJsonObject json = readSummary(out + QStringLiteral("/run-%1.json").arg(run));
        QVERIFY2(!json.isEmpty(), qPrintable(run + QLatin1Char('\n') + study.log));
        QCOMPARE(cells.value("outcome"), json.value("outcome").toString());
        QCOMPARE(json.value("outcome").toString(), QStringLiteral("iteration limit"));
        QCOMPARE(cells.value("reason"), QString());

        const QJsonObject parameters = json.value("parameters").toObject();
        QCOMPARE(parameters.value("volume_fraction").toDouble(), target);
        QCOMPARE(parameters.value("max_iterations").toInt(), limit);
        // The engine counts the analysis of the full design as iteration 0.
        const QJsonArray history = json.value("history").toArray();
        QCOMPARE(json.value("iterations").toInt(), limit - 1);
        QCOMPARE(history.size(), limit);
        QCOMPARE(cells.value("iterations").toInt(), limit - 1);
        const double final = json.value("final_volume_fraction").toDouble();
        QCOMPARE(cells.value("final_volume_fraction").toDouble(), final);
        QCOMPARE(cells.value("final_mean_compliance").toDouble(),
                 json.value("final_mean_compliance").toDouble());
        for (const QJsonValue& row : history)
            QVERIFY(row.toObject().value("volume_fraction").toDouble() >= target - 0.01);
        finals.insert(QStringLiteral("%1 %2 %3")
                          .arg(final)
                          .arg(json.value("final_mean_compliance").toDouble())
                          .arg(limit));
        QVERIFY(QFileInfo(out + QStringLiteral("/run-%1.png").arg(run)).size() > 0);

        QJsonArray& twin = historyOfFraction[QString::number(target)];
        for (qsizetype i = 0; i < std::min(twin.size(), history.size()); ++i)
            QCOMPARE(history.at(i).toObject(), twin.at(i).toObject());
        if (history.size() > twin.size())
            twin = history;
    }
    // Every parameter shows in the outcome: four runs, four different final designs.
    QCOMPARE(finals.size(), 4);
    // No run used the user's workspace, and the private ones are gone.
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("Northfold/Strukta/Workspace"))));
    QCOMPARE(QDir(home.filePath(QStringLiteral("tmp")))
                 .entryList({QStringLiteral("strukta-*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

// Two runs whose outcomes decide the study's exit status: 1 as soon as one failed or was
// stopped, with the reason in the table; a run that finished with warnings (exit status 2)
// has a result all the same.
void TestStudy::outcomesDecideTheExitStatus_data() {
    QTest::addColumn<QByteArray>("program"); // a stand-in for strukta, empty for the real one
    QTest::addColumn<QString>("sweep");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QStringList>("reasons");
    QTest::newRow("a value the program refuses")
        << QByteArray() << QStringLiteral("volume-fraction=0.9,7") << 1
        << QStringList{"converged", "failed"}
        << QStringList{"", "no summary (exit status 1): strukta: --volume-fraction 7 is outside "
                           "the range 0 to 1 (0% to 100%), both ends excluded"};
    QTest::newRow("no program") << QByteArray("missing")
                                << QStringLiteral("volume-fraction=0.9,0.8") << 1
                                << QStringList{"failed", "failed"}
                                << QStringList{"no summary (exit status 127): study-run.sh: ",
                                               "no summary (exit status 127): study-run.sh: "};
    QTest::newRow("stopped runs") << fakeProgram("stopped", 1)
                                  << QStringLiteral("volume-fraction=0.9,0.8") << 1
                                  << QStringList{"stopped", "stopped"}
                                  << QStringList{"it ended as stopped", "it ended as stopped"};
    QTest::newRow("finished with warnings")
        << fakeProgram("converged", 2) << QStringLiteral("volume-fraction=0.9,0.8") << 0
        << QStringList{"converged", "converged"} << QStringList{"", ""};
}

void TestStudy::outcomesDecideTheExitStatus() {
    QFETCH(QByteArray, program);
    QFETCH(QString, sweep);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outcomes);
    QFETCH(QStringList, reasons);
    QTemporaryDir home;
    QString programPath = QStringLiteral(STRUKTA_EXE);
    if (!program.isEmpty()) {
        programPath = home.filePath(QStringLiteral("strukta"));
        if (program != "missing")
            QVERIFY(writeFile(programPath, program, true));
    }
    const QString out = home.filePath(QStringLiteral("study"));
    const Study study = runStudy(home.path(), {"--jobs", "2", "--program", programPath, "--out",
                                               out, STRUKTA_SOURCE_DIR "/examples/cantilever.xml",
                                               sweep, "evolution-rate=0.05"});
    QVERIFY2(study.exitCode == exitCode, qPrintable(study.log));
    const QList<QMap<QString, QString>> rows = readTable(out + QStringLiteral("/table.csv"));
    QCOMPARE(rows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(rows.at(i).value("outcome"), outcomes.at(i));
        const QString reason = rows.at(i).value("reason");
        QVERIFY2(reasons.at(i).isEmpty() ? reason.isEmpty() : reason.startsWith(reasons.at(i)),
                 qPrintable(reason));
        QCOMPARE(rows.at(i).value("host"), QStringLiteral("local"));
    }
}

// Four runs across this machine and a second one reached by ssh, whose home is its own or the
// same as this machine's (a shared file system): every result comes back, every path in the
// table is this machine's, and nothing is left on the other machine.
void TestStudy::sweepAcrossSsh_data() {
    QTest::addColumn<bool>("sharedHome");
    QTest::addColumn<QString>("logins");
    QTest::addColumn<bool>("localProgram"); // the runs are given this build's program
    // The remote finds the program in ~/.local/bin, off the PATH of an ssh command.
    QTest::newRow("own home") << false << QStringLiteral("2/strukta-remote") << false;
    QTest::newRow("shared home") << true << QStringLiteral("1/:,2/strukta-remote") << true;
}

void TestStudy::sweepAcrossSsh() {
    QFETCH(bool, sharedHome);
    QFETCH(QString, logins);
    QFETCH(bool, localProgram);
    if (const QString why = LoopbackSshd::unavailable(); !why.isEmpty())
        QSKIP(qPrintable(why + QStringLiteral(": scripts/install-deps.sh installs it")));
    QTemporaryDir home;
    QTemporaryDir ownRemoteHome;
    const QString remoteHome = sharedHome ? home.path() : ownRemoteHome.path();
    QVERIFY(QDir(remoteHome).mkpath(QStringLiteral(".local/bin")));
    QVERIFY(QFile::link(QStringLiteral(STRUKTA_EXE),
                        remoteHome + QStringLiteral("/.local/bin/strukta")));
    LoopbackSshd sshd(remoteHome);
    if (const QString why = sshd.start(); !why.isEmpty())
        QFAIL(qPrintable(why));

    const QString out = home.filePath(QStringLiteral("study"));
    QProcessEnvironment ssh;
    ssh.insert(QStringLiteral("PARALLEL_SSH"), QStringLiteral("ssh -F ") + sshd.sshConfig());
    QStringList arguments{"--sshlogin", logins, "--out", out};
    if (localProgram)
        arguments << "--program" << STRUKTA_EXE;
    const Study study =
        runStudy(home.path(),
                 arguments + QStringList{STRUKTA_SOURCE_DIR "/examples/cantilever.xml",
                                         "volume-fraction=0.9,0.8", "evolution-rate=0.05,0.1"},
                 ssh);
    QVERIFY2(study.exitCode == 0, qPrintable(study.log));

    const QList<QMap<QString, QString>> rows = readTable(out + QStringLiteral("/table.csv"));
    QCOMPARE(rows.size(), 4);
    int remote = 0;
    for (const QMap<QString, QString>& row : rows) {
        QVERIFY2(row.value("outcome") == QLatin1String("converged"),
                 qPrintable(row.value("reason") + QLatin1Char('\n') + study.log));
        remote += row.value("host") == QLatin1String("strukta-remote");
        for (const char* column : {"picture", "summary", "log"}) {
            const QString path = row.value(QLatin1String(column));
            QVERIFY2(QFileInfo(path).isAbsolute() && QFileInfo(path).size() > 0 &&
                         path.startsWith(out + QLatin1Char('/')),
                     qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(column), path)));
        }
        // The summary's own paths are this machine's files too.
        const QJsonObject json = readSummary(row.value("summary"));
        QCOMPARE(json.value("project").toString(), out + QStringLiteral("/cantilever.xml"));
        QCOMPARE(json.value("outputs").toObject().value("picture").toString(),
                 row.value("picture"));
    }
    QVERIFY2(remote >= 2, qPrintable(study.log));

    if (sharedHome) {
        // Every file of the study is in the study directory, and no run's file anywhere else.
        for (const QString& file : filesBelow(home.path()))
            QVERIFY2(!QFileInfo(file).fileName().startsWith(QStringLiteral("run-")) ||
                         file.startsWith(QStringLiteral("study/")),
                     qPrintable(file));
    } else {
        QCOMPARE(filesBelow(remoteHome), QStringList{QStringLiteral(".local/bin/strukta")});
    }
}

QTEST_GUILESS_MAIN(TestStudy)
#include "tst_study.moc"
