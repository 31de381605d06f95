/*
 * Drives the main window only through its actions, menus and key sequences, then checks the
 * modified mark, the title, the current file, the files written and the dialogs it raised. `init`
 * builds a fresh window for each test after emptying the shared undo stack, resetting the design
 * material and clearing the settings. `cleanup` undoes this and deletes every file written to the
 * temporary directory. The helpers draw a rectangle, count rectangles, save through the file
 * dialog and read the rebuilt Open Recent menu. The `DialogAnswers` objects queue file names and
 * buttons, and the tests read back what they recorded in `seen`.
 */
#include "app/mainwindow.h"
#include "drawing/evolvecanvas.h"
#include "drawing/evolverectangle.h"
#include "engine_link/enginelink.h"
#include "engine_link/enginerun.h"
#include "engine_link/materials.h"
#include "mesh/evolvemesh.h"
#include "project/undostack.h"
#include "support/dialoganswers.h"
#include "support/sceneevents.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

// Unsaved work and project files through the main window's actions: the modified mark and the
// title, the save question before New, Open and closing, the ".xml" suffix, where the Save
// dialog starts, Open Recent, and the file shortcuts.
class TestUnsavedWork : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before any window or settings object exists, so that every later `QSettings()`
    // and data write uses the temporary homes.
    void initTestCase();
    void init();
    void cleanup();

    void modifiedMarkFollowsEditsAndSaves();
    void finishedRunLeavesDesignModified();
    void nonUndoableEditsCount_data();
    void nonUndoableEditsCount();
    void closingAsksAboutUnsavedWork_data();
    void closingAsksAboutUnsavedWork();
    void newAsksOneQuestion_data();
    void newAsksOneQuestion();
    void savedNameEndsInXmlAndOpensAgain_data();
    void savedNameEndsInXmlAndOpensAgain();
    void saveAsksBeforeReplacingAnotherFile();
    void openRecentListsProjectsAndDropsMissingOnes();
    void openingResetsViewToolAndRegionKind();
    void fileShortcuts_data();
    void fileShortcuts();

private:
    QString path(const QString& name) const { return files.filePath(name); }
    // A rectangle drawn with the Rectangle tool: one undo step.
    void drawRectangle(QPointF from = QPointF(40, 40), QPointF to = QPointF(160, 120));
    int rectangles() const;
    // File > Save with the name typed into the dialog; returns what the dialogs showed.
    QStringList saveAs(const QString& typed);
    QAction* recentEntry(int index) const;
    QString saveQuestion() const;

    Strukta* window = nullptr;
    QTemporaryDir dataHome;
    QTemporaryDir configHome;
    QTemporaryDir files;
};

void TestUnsavedWork::initTestCase() {
    QVERIFY(dataHome.isValid() && configHome.isValid() && files.isValid());
    // Pointing these variables at temporary directories keeps the settings and data written by the
    // tests apart from the user's own.
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    // The default `QSettings` constructor takes its location from these two names, so they must be
    // set before `init` calls `QSettings().clear()`.
    QApplication::setApplicationName("Strukta");
    QApplication::setOrganizationName("Northfold");
}

// The undo stack and the design material are reset before the window is built, so each window
// starts unmodified; clearing the settings empties the recent-project list that the menu tests
// count on.
void TestUnsavedWork::init() {
    applicationUndoStack()->clear();
    Materials::resetDesign();
    QSettings().clear();
    window = new Strukta;
}

// The shared undo stack is emptied before the window is deleted, the same order the recent-menu
// test uses when it replaces the window partway through.
void TestUnsavedWork::cleanup() {
    applicationUndoStack()->clear();
    delete window;
    window = nullptr;
    // Only the files are removed, so the temporary directory itself stays for the next test.
    for (const QString& name : QDir(files.path()).entryList(QDir::Files))
        QFile::remove(path(name));
}

// Picks the Rectangle tool first, because a drag on its own does not say what to draw.
void TestUnsavedWork::drawRectangle(QPointF from, QPointF to) {
    window->action("actionRectangle")->trigger();
    SceneEvents::drag(window->scene(), from, to);
}

// The comparison adds 0 or 1 for each item, so only items of the `EvolveRectangle` type are
// counted, whatever else the scene holds.
int TestUnsavedWork::rectangles() const {
    int n = 0;
    for (QGraphicsItem* item : window->scene()->items())
        n += item->type() == EvolveRectangle::Type;
    return n;
}

// The typed name is queued as the file dialog's answer and is live only while Save runs; the
// recorded dialogs are then returned, for example `file:Choose export file` when no other question
// came up.
QStringList TestUnsavedWork::saveAs(const QString& typed) {
    DialogAnswers answers;
    answers.files = {typed};
    window->action("action_Save")->trigger();
    return answers.seen;
}

// `aboutToShow` is emitted by hand so the menu rebuilds its entries from the settings before they
// are read; an index past the end gives `nullptr`.
QAction* TestUnsavedWork::recentEntry(int index) const {
    auto* menu = window->findChild<QMenu*>("menuOpen_Recent");
    emit menu->aboutToShow();
    const QList<QAction*> entries = menu->actions();
    return index < entries.size() ? entries.at(index) : nullptr;
}

// Title and text joined by a bar, the form in which `seen` records a message box.
QString TestUnsavedWork::saveQuestion() const {
    return "Strukta|The design has been modified.\nDo you want to save your changes?";
}

void TestUnsavedWork::modifiedMarkFollowsEditsAndSaves() {
    // The `[*]` placeholder is where Qt shows the modified mark, so the title text stays the same
    // while the mark comes and goes.
    QCOMPARE(window->windowTitle(), QString("Strukta[*]"));
    QVERIFY(!window->isWindowModified());

    // Zooming changes the view, not the design.
    window->action("actionZoom_In")->trigger();
    QVERIFY(!window->isWindowModified());

    drawRectangle();
    QVERIFY(window->isWindowModified());

    // The typed name "beam" is written as "beam.xml", and the file dialog is the only dialog
    // shown.
    QCOMPARE(saveAs(path("beam")), QStringList{"file:Choose export file"});
    QVERIFY(!window->isWindowModified());
    QCOMPARE(window->windowTitle(), QString("beam.xml[*] - Strukta"));
    QCOMPARE(window->currentFile(), path("beam.xml"));

    // Undo leaves the saved state, redo returns to it; a zoom on top changes nothing.
    window->action("actionUndo")->trigger();
    QVERIFY(window->isWindowModified());
    window->action("actionRedo")->trigger();
    QVERIFY(!window->isWindowModified());
    window->action("actionZoom_Out")->trigger();
    QVERIFY(!window->isWindowModified());

    // The next edit marks it again; saving again starts at the current file.
    drawRectangle(QPointF(200, 40), QPointF(260, 90));
    QVERIFY(window->isWindowModified());
    // Choosing the current file again must not raise the replace question that
    // `saveAsksBeforeReplacingAnotherFile` expects for a different file.
    DialogAnswers answers;
    answers.files = {path("beam.xml")};
    window->action("action_Save")->trigger();
    // The dialog's starting path is recorded, which shows that the second save opens at "beam.xml"
    // and not at the default folder.
    QCOMPARE(answers.fileDialogStarts, QStringList{path("beam.xml")});
    QCOMPARE(answers.seen, QStringList{"file:Choose export file"}); // no question to replace it
    QVERIFY(!window->isWindowModified());
}

// A finished run clears the undo stack, which alone would make the design look saved.
void TestUnsavedWork::finishedRunLeavesDesignModified() {
    drawRectangle();
    window->scene()->createMesh();
    saveAs(path("run"));
    QVERIFY(!window->isWindowModified());
    // Emitting `runFinished` directly stands in for a real run; the zero count proves the stack
    // was cleared while the modified mark stays set.
    emit EngineLink::of(window->scene()->meshItem())->run()->runFinished();
    QCOMPARE(applicationUndoStack()->count(), 0);
    QVERIFY(window->isWindowModified());
    QVERIFY(window->isDesignModified());
    // Saving again under the same file name clears the mark, so the design modified by the run can
    // still be saved.
    saveAs(path("run.xml"));
    QVERIFY(!window->isWindowModified());
}

// Edits that are no undo step still count as changes.
void TestUnsavedWork::nonUndoableEditsCount_data() {
    QTest::addColumn<QString>("edit");
    QTest::newRow("material property") << "property";
    QTest::newRow("display width") << "width";
    QTest::newRow("shape dimensions") << "dimensions";
    QTest::newRow("support dragged") << "drag";
}

void TestUnsavedWork::nonUndoableEditsCount() {
    QFETCH(QString, edit);
    drawRectangle();
    EvolveScene* scene = window->scene();
    // The support is placed at (300, 200), beside the rectangle, before saving, so it belongs to
    // the saved state; selection mode is then restored so the later drag moves the support.
    if (edit == "drag") { // a support beside the rectangle
        scene->setLastFreedom(3);
        scene->setDrawShape(EvolveScene::Freedom);
        SceneEvents::click(scene, QPointF(300, 200));
        window->action("actionSelect_region")->trigger();
    }
    saveAs(path("edits"));
    QVERIFY(!window->isWindowModified());
    DialogAnswers answers;
    // Any dialog other than a file or message dialog is answered by raising its first spin box by
    // one, so accepting it really changes a value.
    answers.others = {[](QDialog* dialog) {
        // Change the first number the dialog offers, then accept.
        if (auto* box = dialog->findChild<QDoubleSpinBox*>())
            box->setValue(box->value() + 1);
        dialog->accept();
    }};
    if (edit == "property") {
        window->action("actionSet_Property")->trigger();
    } else if (edit == "width") {
        window->action("actionWidth_mm")->trigger();
    } else if (edit == "dimensions") {
        window->action("actionSelect_region")->trigger();
        SceneEvents::doubleClick(scene, QPointF(100, 80));
    } else {
        // Starts one pixel from the support's click point and moves it by (40, 30).
        SceneEvents::drag(scene, QPointF(301, 201), QPointF(341, 231));
    }
    // Dragging opens no dialog, while each of the other edits goes through exactly one dialog.
    QCOMPARE(answers.seen.size(), edit == "drag" ? 0 : 1);
    QVERIFY(window->isWindowModified());
}

// A button of 0 means no question is expected; with Save, an empty file name stands for a
// cancelled save dialog.
void TestUnsavedWork::closingAsksAboutUnsavedWork_data() {
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("viaExit");
    QTest::addColumn<int>("button"); // 0: none expected
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("closed");
    QTest::newRow("nothing unsaved closes at once") << false << false << 0 << "" << true;
    QTest::newRow("cancel keeps window and design")
        << true << false << int(QMessageBox::Cancel) << "" << false;
    QTest::newRow("discard closes") << true << false << int(QMessageBox::Discard) << "" << true;
    QTest::newRow("save saves, then closes")
        << true << false << int(QMessageBox::Save) << "closing.xml" << true;
    QTest::newRow("cancelled save dialog keeps everything")
        << true << false << int(QMessageBox::Save) << "" << false;
    QTest::newRow("exit asks as well; cancel")
        << true << true << int(QMessageBox::Cancel) << "" << false;
}

void TestUnsavedWork::closingAsksAboutUnsavedWork() {
    QFETCH(bool, edited);
    QFETCH(bool, viaExit);
    QFETCH(int, button);
    QFETCH(QString, file);
    QFETCH(bool, closed);
    if (edited)
        drawRectangle();
    DialogAnswers answers;
    if (button)
        answers.buttons = {QMessageBox::StandardButton(button)};
    if (button == QMessageBox::Save)
        answers.files = {file.isEmpty() ? QString() : path(file)};
    if (viaExit)
        window->action("actionE_xit")->trigger();
    else
        window->close();

    // A hidden window counts as closed.
    QCOMPARE(!window->isVisible(), closed);
    // `value(0)` gives an empty string when nothing was shown, so the row with no question
    // compares empty with empty.
    QCOMPARE(answers.seen.value(0), button ? saveQuestion() : QString());
    // Closing, cancelled or not, never clears the scene, so the drawn rectangle is still counted.
    QCOMPARE(rectangles(), edited ? 1 : 0);
    if (!closed)
        QVERIFY(window->isWindowModified());
    // Only the row that names a file expects it on disk and the mark cleared.
    if (!file.isEmpty()) {
        QVERIFY(QFile::exists(path(file)));
        QVERIFY(!window->isWindowModified());
    }
}

void TestUnsavedWork::newAsksOneQuestion_data() {
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("button");
    // The Yes and No buttons answer the New confirmation; the Discard and Cancel buttons answer
    // the save question.
    QTest::addColumn<bool>("question"); // the save question rather than the confirmation
    QTest::addColumn<bool>("cleared");
    QTest::newRow("fresh design: the confirmation only")
        << false << false << int(QMessageBox::Yes) << false << true;
    QTest::newRow("just saved: the confirmation only")
        << true << true << int(QMessageBox::Yes) << false << true;
    QTest::newRow("confirmation declined")
        << true << true << int(QMessageBox::No) << false << false;
    QTest::newRow("unsaved: the save question; discard")
        << true << false << int(QMessageBox::Discard) << true << true;
    QTest::newRow("unsaved: cancel keeps the design")
        << true << false << int(QMessageBox::Cancel) << true << false;
}

void TestUnsavedWork::newAsksOneQuestion() {
    QFETCH(bool, edited);
    QFETCH(bool, saved);
    QFETCH(int, button);
    QFETCH(bool, question);
    QFETCH(bool, cleared);
    if (edited)
        drawRectangle();
    if (saved)
        saveAs(path("new"));
    // Leave a view, a tool and a region kind behind that a new design must not keep.
    window->action("actionZoom_In")->trigger();
    window->action("actionSubtraction")->trigger();
    window->action("actionEllipse")->trigger();

    DialogAnswers answers;
    answers.buttons = {QMessageBox::StandardButton(button)};
    // Exactly one entry must be recorded, so New never asks both the save question and the
    // confirmation.
    window->action("actionNew")->trigger();

    QCOMPARE(answers.seen,
             QStringList{question ? saveQuestion()
                                  : QString("New|Are you sure you want to start a new design?")});
    // With nothing drawn there are no rectangles, whatever the answer.
    QCOMPARE(rectangles(), cleared || !edited ? 0 : 1);
    // The declined and cancelled rows stop here, because nothing is reset for them.
    if (!cleared)
        return;
    QVERIFY(!window->isWindowModified());
    QCOMPARE(window->windowTitle(), QString("Strukta[*]"));
    QVERIFY(window->currentFile().isEmpty());
    // Each reset is checked against what was set above: the zoom goes back to 1.0, the Select tool
    // replaces Ellipse, and the region kind goes back to Evolvable with Design mode.
    QCOMPARE(window->zoomFactor(), 1.0);
    QVERIFY(window->action("actionSelect_region")->isChecked());
    QVERIFY(!window->action("actionEllipse")->isChecked());
    QCOMPARE(window->scene()->drawShape(), EvolveScene::Select);
    QVERIFY(window->action("actionDraw_Evolvable")->isChecked());
    QCOMPARE(window->scene()->evolveMode(), int(Design));
}

void TestUnsavedWork::savedNameEndsInXmlAndOpensAgain_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << "beam"
                               << "beam.xml";
    QTest::newRow("xml kept") << "beam.xml"
                              << "beam.xml";
    // The suffix test ignores case, so "Beam.XML" is kept as typed.
    QTest::newRow("upper-case XML kept") << "Beam.XML"
                                         << "Beam.XML";
    // A name with another suffix still gets ".xml" appended, giving "beam.v2.xml", so the open
    // dialog lists it.
    QTest::newRow("other suffix: still listed by the open dialog") << "beam.v2"
                                                                   << "beam.v2.xml";
}

void TestUnsavedWork::savedNameEndsInXmlAndOpensAgain() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    drawRectangle();
    saveAs(path(typed));
    // Exactly one file exists, which shows that nothing was written under the typed name as well.
    QCOMPARE(QDir(files.path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(window->currentFile(), path(written));

    DialogAnswers answers;
    // The design was just saved, so New asks only its confirmation, and Yes answers it.
    answers.buttons = {QMessageBox::Yes};
    window->action("actionNew")->trigger();
    QCOMPARE(rectangles(), 0);
    answers.files = {path(written)};
    window->action("actionOpen")->trigger();
    // `last()` is used because the New confirmation was recorded first.
    QCOMPARE(answers.seen.last(), QString("file:Choose file to import"));
    QCOMPARE(rectangles(), 1);
    QCOMPARE(window->windowTitle(), written + "[*] - Strukta");
    QVERIFY(!window->isWindowModified());
}

void TestUnsavedWork::saveAsksBeforeReplacingAnotherFile() {
    // A file "other.xml" with the content "keep" exists already; typing "other" gets the suffix
    // and so collides with it.
    QFile other(path("other.xml"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("keep");
    other.close();
    drawRectangle();
    DialogAnswers answers;
    answers.files = {path("other")};
    answers.buttons = {QMessageBox::No};
    window->action("action_Save")->trigger();
    // Entry 0 is the file dialog and entry 1 is the replace question; answering No leaves the file
    // content, the modified mark and the empty current file unchanged.
    QCOMPARE(answers.seen.value(1),
             QString("Save|other.xml already exists.\nDo you want to replace it?"));
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("keep"));
    QVERIFY(window->isWindowModified());
    QVERIFY(window->currentFile().isEmpty());
}

void TestUnsavedWork::openRecentListsProjectsAndDropsMissingOnes() {
    auto* menu = window->findChild<QMenu*>("menuOpen_Recent");
    QVERIFY(menu);
    QCOMPARE(menu->menuAction()->text(), QString("Open Recen&t"));
    // `init` cleared the settings, so the list is empty and the menu starts disabled.
    QVERIFY(!menu->isEnabled());

    drawRectangle();
    saveAs(path("first"));
    drawRectangle(QPointF(200, 40), QPointF(260, 90));
    saveAs(path("second"));
    // Entries are numbered with `&` mnemonics, newest first.
    QCOMPARE(recentEntry(0)->text(), QString("&1 second.xml"));
    QCOMPARE(recentEntry(1)->text(), QString("&2 first.xml"));
    QVERIFY(menu->isEnabled());

    // The list outlives the window.
    applicationUndoStack()->clear();
    delete window;
    window = new Strukta;
    menu = window->findChild<QMenu*>("menuOpen_Recent");
    QCOMPARE(recentEntry(1)->text(), QString("&2 first.xml"));

    // Opening an entry moves it to the front, so first.xml becomes "&1".
    recentEntry(1)->trigger();
    QCOMPARE(rectangles(), 1);
    QCOMPARE(window->currentFile(), path("first.xml"));
    QCOMPARE(recentEntry(0)->text(), QString("&1 first.xml"));

    // second.xml now sits at index 1; once its file is gone, triggering it shows one message,
    // drops it from the menu and from the stored list, and keeps the open design.
    QVERIFY(QFile::remove(path("second.xml")));
    {
        DialogAnswers answers;
        recentEntry(1)->trigger();
        QCOMPARE(answers.seen.size(), 1);
        QVERIFY(answers.seen.first().startsWith("Open Recent|The project " + path("second.xml") +
                                                " no longer exists."));
    }
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(QSettings().value("recentProjects").toStringList(), QStringList{path("first.xml")});
    QCOMPARE(window->currentFile(), path("first.xml")); // the design stays

    // At most eight, newest first.
    for (int i = 0; i < 9; ++i)
        saveAs(path(QString("p%1").arg(i)));
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().size(), 8);
    QCOMPARE(recentEntry(0)->text(), QString("&1 p8.xml"));
    QCOMPARE(recentEntry(7)->text(), QString("&8 p1.xml"));
}

void TestUnsavedWork::openingResetsViewToolAndRegionKind() {
    drawRectangle();
    saveAs(path("reset"));
    window->action("actionZoom_In")->trigger();
    window->action("actionZoom_In")->trigger();
    window->action("actionSubtraction")->trigger();
    window->action("actionPolygon")->trigger();

    // Entry 0 is "reset.xml", the project just saved, opened again over the changed view and
    // tools.
    recentEntry(0)->trigger();
    QCOMPARE(window->zoomFactor(), 1.0);
    QVERIFY(window->action("actionSelect_region")->isChecked());
    QVERIFY(!window->action("actionPolygon")->isChecked());
    QCOMPARE(window->scene()->drawShape(), EvolveScene::Select);
    // The region kind is the one the project was saved with.
    QVERIFY(window->action("actionDraw_Evolvable")->isChecked());
    QCOMPARE(window->scene()->evolveMode(), int(Design));
}

void TestUnsavedWork::fileShortcuts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("new") << "actionNew" << QKeySequence("Ctrl+N");
    QTest::newRow("open") << "actionOpen" << QKeySequence("Ctrl+O");
    QTest::newRow("save") << "action_Save" << QKeySequence("Ctrl+S");
    QTest::newRow("redo") << "actionRedo" << QKeySequence("Ctrl+Y");
}

void TestUnsavedWork::fileShortcuts() {
    QFETCH(QString, name);
    QFETCH(QKeySequence, keys);
    // Shortcuts reach the actions only while the window is active.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Redo is enabled only once there is an undone step.
    if (name == "actionRedo") { // something to redo
        drawRectangle();
        window->action("actionUndo")->trigger();
    }
    QSignalSpy triggered(window->action(name), &QAction::triggered);
    DialogAnswers answers; // whatever the action asks is cancelled
    QTest::keySequence(window, keys);
    // Exactly one trigger: the shortcut neither fails nor fires twice.
    QCOMPARE(triggered.count(), 1);
    // Exit is not pressed here: it would end the test program.
    QVERIFY(window->action("actionE_xit")->shortcuts().contains(QKeySequence("Ctrl+Q")));
}

// Generates `main`, which creates the `QApplication` and runs every private slot, with `init` and
// `cleanup` around each one.
QTEST_MAIN(TestUnsavedWork)
#include "tst_unsavedwork.moc"
