#pragma once

#include <QTextBrowser>

// The Getting Started guide in a window of the program, for a desktop without a browser to
// hand it to. One window for the whole program; showing it again raises it.
class GuideWindow : public QTextBrowser {
    Q_OBJECT
public:
    // Shows the shared guide window (created on first use) and returns it.
    static GuideWindow* showGuide(QWidget* owner);

private:
    explicit GuideWindow(QWidget* owner);
};
