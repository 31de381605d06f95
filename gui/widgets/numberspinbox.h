#pragma once

#include <QDoubleSpinBox>

class QDialogButtonBox;

// A number field as engineers type numbers: plain ("-1000", "0.3") or in scientific notation
// ("-1e5", "2.1E11"), with the locale's or a plain decimal point. The value is kept as typed,
// never rounded to a number of decimals, and shown in its shortest exact form. Text that is no
// number, or a number outside the range, is never changed into another value: the field is
// marked (red, with the reason as tool tip) and any dialog guarded by guard() cannot be
// accepted until the text is mended.
class NumberSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit NumberSpinBox(QWidget* parent = nullptr);

    // Whether the text in the field reads as a number within the range.
    bool isAcceptable() const;
    // Why the text is refused; empty when it is acceptable.
    QString problem() const;

    // The number a text holds (prefix and suffix already removed), in scientific notation or
    // not, with the locale's decimal point or ".". Returns false when it holds none.
    static bool parse(const QString& text, const QLocale& locale, double* value);

    // Keeps the accepting button of the box disabled while any NumberSpinBox inside the box's
    // window holds text it refuses.
    static void guard(QDialogButtonBox* buttons);

    QValidator::State validate(QString& text, int& pos) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;
    void fixup(QString& text) const override;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

signals:
    // The text changed between acceptable and refused.
    void acceptableChanged(bool acceptable);

private:
    QString bareText(const QString& text) const;
    void showState();

    bool acceptable = true;
};
