// A parameter study through scripts/study.sh: four optimizations of the cantilever, two at a
// time under GNU parallel, each leaving its summary, and one table of them all.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QtTest>

namespace {

QJsonObject readSummary(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestStudy : public QObject {
    Q_OBJECT
private slots:
    void sweepRunsSideBySide();
};

void TestStudy::sweepRunsSideBySide() {
    if (QStandardPaths::findExecutable(QStringLiteral("parallel")).isEmpty())
        QFAIL("GNU parallel is missing: scripts/install-deps.sh installs it");
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("study"));
    QDir(home.path()).mkpath(QStringLiteral("tmp"));
    QProcess study;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    environment.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    study.setProcessEnvironment(environment);
    study.setProcessChannelMode(QProcess::MergedChannels);
    // Volume fractions 0.95 and 0.85 part at iteration 3; the limits stop after iterations 3 and 7.
    study.start(QStringLiteral("bash"),
                {QStringLiteral(STRUKTA_SOURCE_DIR "/scripts/study.sh"), QStringLiteral("--jobs"),
                 QStringLiteral("2"), QStringLiteral("--program"), QStringLiteral(STRUKTA_EXE),
                 QStringLiteral("--out"), out,
                 QStringLiteral(STRUKTA_SOURCE_DIR "/examples/cantilever.xml"),
                 QStringLiteral("volume-fraction=0.95,0.85"),
                 QStringLiteral("max-iterations=4,8")});
    QVERIFY(study.waitForFinished(-1));
    const QString log = QString::fromLocal8Bit(study.readAll());
    QVERIFY2(study.exitStatus() == QProcess::NormalExit && study.exitCode() == 0, qPrintable(log));

    QFile tableFile(out + QStringLiteral("/table.csv"));
    QVERIFY(tableFile.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList lines = QString::fromUtf8(tableFile.readAll()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    QCOMPARE(lines.size(), 5);
    const QStringList header = lines.takeFirst().split(QLatin1Char(','));
    const auto column = [&header](const char* name) { return header.indexOf(QLatin1String(name)); };
    for (const char* name : {"run", "volume-fraction", "max-iterations", "outcome", "iterations",
                             "final_volume_fraction", "final_mean_compliance", "wall_time_s"})
        QVERIFY2(column(name) >= 0, name);

    // Runs with the same volume fraction follow the same path as far as both go: a run whose
    // files another run had touched would part from its twin.
    QMap<QString, QJsonArray> historyOfFraction;
    QSet<QString> finals;
    for (const QString& line : lines) {
        const QStringList cells = line.split(QLatin1Char(','));
        const QString run = cells.at(column("run"));
        const double target = cells.at(column("volume-fraction")).toDouble();
        const int limit = cells.at(column("max-iterations")).toInt();
        const QJsonObject json = readSummary(out + QStringLiteral("/run-%1.json").arg(run));
        QVERIFY2(!json.isEmpty(), qPrintable(run + QLatin1Char('\n') + log));
        QCOMPARE(cells.at(column("outcome")), json.value("outcome").toString());
        QCOMPARE(json.value("outcome").toString(), QStringLiteral("iteration limit"));

        const QJsonObject parameters = json.value("parameters").toObject();
        QCOMPARE(parameters.value("volume_fraction").toDouble(), target);
        QCOMPARE(parameters.value("max_iterations").toInt(), limit);
        // The engine counts the analysis of the full design as iteration 0.
        const QJsonArray history = json.value("history").toArray();
        QCOMPARE(json.value("iterations").toInt(), limit - 1);
        QCOMPARE(history.size(), limit);
        QCOMPARE(cells.at(column("iterations")).toInt(), limit - 1);
        const double final = json.value("final_volume_fraction").toDouble();
        QCOMPARE(cells.at(column("final_volume_fraction")).toDouble(), final);
        QCOMPARE(cells.at(column("final_mean_compliance")).toDouble(),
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

QTEST_GUILESS_MAIN(TestStudy)
#include "tst_study.moc"
