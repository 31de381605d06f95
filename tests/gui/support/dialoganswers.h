#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QDialog;

// Answers the modal dialogs an action opens, in the order they show up, while it lives.
// Dialogs block in exec(), so the answers are set up before the action. Message boxes get the
// listed buttons, file dialogs the listed paths (empty: cancel), other dialogs the listed
// functions; a dialog beyond its list is rejected, so a question nobody expected ends the
// action instead of hanging the test, and shows up in `seen`.
class DialogAnswers : public QObject {
public:
    // Only one may live at a time: two would race for the same dialog.
    DialogAnswers();
    ~DialogAnswers() override;

    QList<QMessageBox::StandardButton> buttons;
    QStringList files;
    QList<std::function<void(QDialog*)>> others;

    // One entry per dialog handled: "title|text" for message boxes, "file:caption" for file
    // dialogs, "dialog:title" for the others.
    QStringList seen;
    // The file each file dialog offered when it opened (empty when none).
    QStringList fileDialogStarts;

private:
    void poll();

    QTimer timer;
    QPointer<QWidget> handled;
};
