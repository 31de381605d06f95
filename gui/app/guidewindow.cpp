/*
 * One guide window serves the whole program: showGuide creates it when none exists, then shows,
 * raises and activates it, and closing it deletes it, so the next call builds a fresh one.
 */
#include "app/guidewindow.h"

#include <QPointer>
#include <QUrl>

namespace {
// Turns null by itself once the window is deleted on close.
QPointer<GuideWindow> sharedGuide;
}

GuideWindow::GuideWindow(QWidget* owner) : QTextBrowser(owner) {
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("guideWindow");
    setWindowTitle(tr("Strukta - Getting Started"));
    // Links to other pages open outside; the guide itself is one page.
    setOpenExternalLinks(true);
    setSource(QUrl("qrc:/Strukta/Manual/getting-started.html"));
    resize(760, 720);
}

GuideWindow* GuideWindow::showGuide(QWidget* owner) {
    if (!sharedGuide)
        sharedGuide = new GuideWindow(owner);
    sharedGuide->show();
    sharedGuide->raise();
    sharedGuide->activateWindow();
    return sharedGuide;
}
