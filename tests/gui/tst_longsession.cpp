// A long working session in one window with the real engine: ten cycles of opening an example,
// re-meshing, editing with 20 undo and redo steps, three analyses, a short optimization, the
// movie, the history plot and closing the project. Run under the sanitizers it must report
// nothing: no memory error, no leak at exit.
#include <QTest>

#include "session/sessiondriver.h"

class TestLongSession : public QObject {
    Q_OBJECT
private slots:
    void tenCyclesOfWork();
};

void TestLongSession::tenCyclesOfWork() {
    SessionDriver session(QStringLiteral(TOPAX_EXE), QStringLiteral(STRUKTA_EXAMPLES_DIR));
    for (int cycle = 0; cycle < 10; ++cycle) {
        const QString problem = session.runCycle(cycle);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    QCOMPARE(session.analyses(), 30);
    QCOMPARE(session.optimizations(), 10);
    QCOMPARE(session.undoSteps(), 200);
}

QTEST_MAIN(TestLongSession)
#include "tst_longsession.moc"
