#include "app/dialogfit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>

#include <algorithm>

namespace {
// The window manager's icon, buttons and margins beside the title.
constexpr int TitleBarAllowance = 160;
} // namespace

void DialogFit::install() {
    static DialogFit* installed = nullptr;
    if (installed || !qApp)
        return;
    installed = new DialogFit(qApp);
    qApp->installEventFilter(installed);
}

int DialogFit::widthForTitle(const QWidget* window) {
    // Title bars use a bold font at most a little larger than the application's.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + TitleBarAllowance;
}

bool DialogFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show)
        return QObject::eventFilter(watched, event);
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow())
        return QObject::eventFilter(watched, event);
    const int needed = dialog->windowTitle().isEmpty() ? 0 : widthForTitle(dialog);
    // A form of a few fields has nothing to gain from resizing.
    const bool small = qobject_cast<QFormLayout*>(dialog->layout()) != nullptr;
    if (small && !dialog->isSizeGripEnabled()) {
        const QSize hint = dialog->sizeHint().expandedTo(dialog->minimumSizeHint());
        dialog->setFixedSize(std::max({hint.width(), dialog->width(), needed}),
                             std::max(hint.height(), dialog->height()));
    } else if (dialog->width() < needed && dialog->maximumWidth() >= needed) {
        dialog->setMinimumWidth(needed);
        dialog->resize(needed, dialog->height());
    }
    return QObject::eventFilter(watched, event);
}
