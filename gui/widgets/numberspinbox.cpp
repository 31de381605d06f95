#include "widgets/numberspinbox.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>
#include <limits>

NumberSpinBox::NumberSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    // Values are kept exactly as typed: the spin box rounds to its decimals, so give it all.
    setDecimals(std::numeric_limits<double>::max_exponent10 +
                std::numeric_limits<double>::digits10);
    setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textChanged, this, &NumberSpinBox::showState);
}

bool NumberSpinBox::parse(const QString& text, const QLocale& locale, double* value) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok) {
        QString localised = t;
        localised.replace(locale.decimalPoint(), QLatin1String("."));
        v = QLocale::c().toDouble(localised, &ok);
    }
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

QString NumberSpinBox::bareText(const QString& text) const {
    QString t = text.trimmed();
    const QString before = prefix().trimmed();
    if (!before.isEmpty() && t.startsWith(before))
        t = t.mid(before.size()).trimmed();
    // The unit may stand twice: the field keeps its own after a typed one.
    const QString unit = suffix().trimmed();
    for (int k = 0; k < 2 && !unit.isEmpty() && t.endsWith(unit); ++k)
        t = t.chopped(unit.size()).trimmed();
    return t;
}

QValidator::State NumberSpinBox::validate(QString& text, int& pos) const {
    Q_UNUSED(pos);
    const QString bare = bareText(text);
    double v = 0;
    if (parse(bare, locale(), &v))
        return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    // Half-typed numbers ("-", "1e", "2.") stay so the user can finish them, and so does text
    // that is no number: it is shown refused instead of losing keystrokes without a word.
    return QValidator::Intermediate;
}

double NumberSpinBox::valueFromText(const QString& text) const {
    double v = 0;
    return parse(bareText(text), locale(), &v) ? v : value();
}

QString NumberSpinBox::textFromValue(double v) const {
    return locale()
        .toString(v + 0.0, 'g', QLocale::FloatingPointShortest)
        .remove(locale().groupSeparator());
}

void NumberSpinBox::focusOutEvent(QFocusEvent* event) {
    // The spin box would put the previous value back over refused text; it stays instead.
    if (!isAcceptable()) {
        QWidget::focusOutEvent(event);
        return;
    }
    QDoubleSpinBox::focusOutEvent(event);
}

void NumberSpinBox::keyPressEvent(QKeyEvent* event) {
    // Return on refused text neither replaces it nor accepts the dialog (its button is off).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !isAcceptable()) {
        event->ignore();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

void NumberSpinBox::fixup(QString& text) const {
    // Refused text stays as it is: the field is marked instead of changed behind the user's
    // back.
    Q_UNUSED(text);
}

QString NumberSpinBox::problem() const {
    const QString bare = bareText(text());
    double v = 0;
    if (!parse(bare, locale(), &v))
        return tr("\"%1\" is no number").arg(bare);
    if (v < minimum() || v > maximum())
        return tr("%1 lies outside %2 to %3")
            .arg(textFromValue(v), textFromValue(minimum()), textFromValue(maximum()));
    return {};
}

bool NumberSpinBox::isAcceptable() const {
    return problem().isEmpty();
}

void NumberSpinBox::showState() {
    const QString reason = problem();
    const bool now = reason.isEmpty();
    setToolTip(reason);
    setStyleSheet(now ? QString() : QStringLiteral("QDoubleSpinBox { background: #ffd0d0; }"));
    if (now != acceptable) {
        acceptable = now;
        emit acceptableChanged(now);
    }
}

void NumberSpinBox::guard(QDialogButtonBox* buttons) {
    QWidget* window = buttons->window();
    auto update = [buttons, window] {
        bool allGood = true;
        for (const NumberSpinBox* field : window->findChildren<NumberSpinBox*>())
            allGood = allGood && field->isAcceptable();
        for (QAbstractButton* button : buttons->buttons()) {
            const QDialogButtonBox::ButtonRole role = buttons->buttonRole(button);
            if (role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole ||
                role == QDialogButtonBox::ApplyRole)
                button->setEnabled(allGood);
        }
    };
    for (NumberSpinBox* field : window->findChildren<NumberSpinBox*>())
        connect(field, &NumberSpinBox::acceptableChanged, buttons, update);
    update();
}
