/*
 * Answers modal dialogs from a 10 ms timer: on each tick it looks at the active modal widget and,
 * the first time a visible dialog shows up, records it in seen and takes the next answer of that
 * dialog's kind, rejecting the dialog when that list is empty.
 */
#include "dialoganswers.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Counts the live instances; the constructor stops the program when a second one appears.
int living = 0;
}

DialogAnswers::DialogAnswers() {
    if (living++ > 0)
        qFatal("two DialogAnswers at once would race for the same dialog");
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, &DialogAnswers::poll);
    timer.start();
}

DialogAnswers::~DialogAnswers() {
    --living;
}

void DialogAnswers::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // handled keeps one dialog from being answered again on later ticks while it closes; as a
    // QPointer it clears once the dialog is deleted.
    if (!modal || modal == handled || !modal->isVisible())
        return;
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (!dialog)
        return;
    handled = modal;
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        seen << box->windowTitle() + "|" + box->text();
        // A listed button that the box lacks is not taken: the box is rejected and the button
        // stays for the next box.
        if (buttons.isEmpty() || !box->button(buttons.first()))
            box->reject();
        else
            box->button(buttons.takeFirst())->click();
    } else if (auto* fileDialog = qobject_cast<QFileDialog*>(dialog)) {
        seen << "file:" + fileDialog->windowTitle();
        const QStringList offered = fileDialog->selectedFiles();
        // Read before the dialog is touched, so it is what the dialog offered on opening.
        fileDialogStarts << (offered.isEmpty() ? QString() : offered.first());
        const QString path = files.isEmpty() ? QString() : files.takeFirst();
        if (path.isEmpty()) {
            fileDialog->reject();
        } else {
            // selectFile() leaves the name field alone while it has the focus: type the name.
            const QFileInfo info(path);
            fileDialog->setDirectory(info.absolutePath());
            if (auto* name = fileDialog->findChild<QLineEdit*>("fileNameEdit"))
                name->setText(info.fileName());
            else
                fileDialog->selectFile(path);
            dialog->accept(); // the file dialog's own accept(), through QDialog
        }
    } else {
        seen << "dialog:" + dialog->windowTitle();
        if (others.isEmpty())
            dialog->reject();
        else
            others.takeFirst()(dialog);
    }
}
