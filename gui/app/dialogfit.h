#pragma once

#include <QObject>

class QWidget;

// Keeps the program's dialogs whole as they are shown: a dialog is widened until its title fits
// in the title bar beside the window buttons, and the small value dialogs (a form of fields) get a
// fixed size, so that window managers draw no resize handle under them.
// Installed once on the application.
class DialogFit : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application (once).
    static void install();
    // The width a window needs for its title: the title's text and room for the window
    // manager's icon and buttons.
    static int widthForTitle(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit DialogFit(QObject* parent) : QObject(parent) {}
};
