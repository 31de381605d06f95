#pragma once

#include <QObject>

class QWidget;

// Keeps the titles of the program's dialogs whole: a dialog about to be shown is widened until
// its title fits in the title bar beside the window buttons. Installed once on the application.
class DialogTitles : public QObject {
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
    explicit DialogTitles(QObject* parent) : QObject(parent) {}
};
