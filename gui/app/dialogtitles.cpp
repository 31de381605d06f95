#include "app/dialogtitles.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>

namespace {
// The window manager's icon, buttons and margins beside the title.
constexpr int TitleBarAllowance = 160;
} // namespace

void DialogTitles::install() {
    static DialogTitles* installed = nullptr;
    if (installed || !qApp)
        return;
    installed = new DialogTitles(qApp);
    qApp->installEventFilter(installed);
}

int DialogTitles::widthForTitle(const QWidget* window) {
    // Title bars use a bold font at most a little larger than the application's.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + TitleBarAllowance;
}

bool DialogTitles::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow() && !dialog->windowTitle().isEmpty()) {
            const int needed = widthForTitle(dialog);
            if (dialog->width() < needed && dialog->maximumWidth() >= needed) {
                dialog->setMinimumWidth(needed);
                dialog->resize(needed, dialog->height());
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
