/*
 * Checks the Getting Started guide against the running window: every bold name in the guide must
 * match a menu title or an action's text or tool tip, and every draw toolbar tool must be named
 * there. The guide is read once from the program's resources in initTestCase. Each test then
 * builds a fresh window, gathers its names and clears the application undo stack when done.
 */
#include "app/mainwindow.h"
#include "project/undostack.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUndoStack>
#include <QtTest>

// The Getting Started guide shipped with the program names the tools as the program shows
// them: every name in bold is a menu title, or the text or tool tip of one of the window's
// actions, and every tool of the Draw/Run toolbar is named.
class TestGettingStarted : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyNameInTheGuideIsShownByTheProgram();
    void everyDrawingToolIsInTheGuide();

private:
    QStringList boldNames() const;
    QString guide;
    QTemporaryDir dataHome;
    QTemporaryDir configHome;
};

namespace {

// Drops mnemonic ampersands and collapses runs of whitespace, so that "&Save   As" and "Save As"
// compare equal.
QString shown(QString text) {
    return text.remove(QLatin1Char('&')).simplified();
}

} // namespace

void TestGettingStarted::initTestCase() {
    QVERIFY(dataHome.isValid() && configHome.isValid());
    // Settings and data of the windows built here go into temporary directories instead of the
    // user's.
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    Strukta window; // loads the program's resources
    QFile file(":/Strukta/Manual/getting-started.html");
    QVERIFY(file.open(QIODevice::ReadOnly));
    guide = QString::fromUtf8(file.readAll());
    QVERIFY(guide.contains("Getting Started"));
}

QStringList TestGettingStarted::boldNames() const {
    QStringList names;
    // Lazy, and with dot matching newlines, so two bold names on one line stay apart and a name
    // wrapped across lines is still caught.
    static const QRegularExpression bold(QStringLiteral("<b>(.*?)</b>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch& m : bold.globalMatch(guide))
        names << shown(m.captured(1));
    return names;
}

void TestGettingStarted::everyNameInTheGuideIsShownByTheProgram() {
    Strukta window;
    QSet<QString> known;
    for (QAction* action : window.findChildren<QAction*>()) {
        known << shown(action->text()) << shown(action->toolTip());
        if (QMenu* menu = action->menu())
            known << shown(menu->title());
    }
    for (QMenu* menu : window.findChildren<QMenu*>())
        known << shown(menu->title());
    const QStringList names = boldNames();
    // Keeps the loop below from passing vacuously if the pattern found nothing.
    QVERIFY(names.size() > 20);
    for (const QString& name : names)
        QVERIFY2(known.contains(name), qPrintable("the program shows no \"" + name + "\""));
    applicationUndoStack()->clear();
}

void TestGettingStarted::everyDrawingToolIsInTheGuide() {
    Strukta window;
    const QStringList names = boldNames();
    for (QAction* action : window.findChild<QToolBar*>("drawToolbar")->actions()) {
        if (action->isSeparator())
            continue;
        QVERIFY2(names.contains(shown(action->toolTip())) || names.contains(shown(action->text())),
                 qPrintable(action->objectName() + " is not in the guide"));
    }
    applicationUndoStack()->clear();
}

QTEST_MAIN(TestGettingStarted)
#include "tst_gettingstarted.moc"
