// Number fields: scientific notation, exact values, and text that is no number refused visibly.
#include "widgets/numberspinbox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

// Each private slot runs as one test, and typedText_data supplies the rows that typedText fetches.
class TestNumberSpinBox : public QObject {
    Q_OBJECT
private slots:
    void typedText_data();
    void typedText();
    void refusedTextStaysAndBlocksTheDialog();
    void valuesAreKeptExactly();
};

void TestNumberSpinBox::typedText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("acceptable");
    QTest::addColumn<double>("value");
    QTest::newRow("negative exponent form") << "-1e5" << true << -1e5;
    QTest::newRow("capital E") << "2.1E11" << true << 2.1e11;
    QTest::newRow("exponent with sign") << "7.8e+3" << true << 7800.0;
    QTest::newRow("small") << "3e-7" << true << 3e-7;
    QTest::newRow("plain") << "-1000" << true << -1000.0;
    QTest::newRow("decimal") << "0.25" << true << 0.25;
    // The suffix " N" is set on the box, so typing it along with the number still gives 12.5.
    QTest::newRow("with suffix typed") << "12.5 N" << true << 12.5;
    QTest::newRow("half-typed exponent") << "1e" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    // 1e12 is above the box's maximum of 5e11 and is refused.
    QTest::newRow("beyond the range") << "1e12" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
}

// What the user types is read as an engineer means it; what cannot be read is marked, and the
// value is not changed behind the user's back.
void TestNumberSpinBox::typedText() {
    QFETCH(QString, typed);
    QFETCH(bool, acceptable);
    NumberSpinBox box;
    // The range is -1e11 to 5e11.
    box.setRange(-1e11, 1e11 * 5);
    box.setSuffix(QStringLiteral(" N"));
    box.setValue(0);
    // Selecting all first means the typed keys replace the shown 0 instead of adding to it.
    box.findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(&box, typed);
    if (typed.isEmpty())
        QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(box.isAcceptable(), acceptable);
    QCOMPARE(box.problem().isEmpty(), acceptable);
    // A refused entry carries a non-empty problem, and the tool tip is non-empty too.
    QCOMPARE(box.toolTip().isEmpty(), acceptable);
    if (acceptable) {
        QFETCH(double, value);
        QCOMPARE(box.value(), value);
    } else {
        // Every keystroke is still there for the user to mend.
        QVERIFY2(box.findChild<QLineEdit*>()->text().contains(typed),
                 qPrintable(box.findChild<QLineEdit*>()->text()));
    }
}

void TestNumberSpinBox::refusedTextStaysAndBlocksTheDialog() {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* force = new NumberSpinBox(&dialog);
    force->setRange(-1e9, 1e9);
    force->setValue(10);
    auto* other = new NumberSpinBox(&dialog);
    layout->addWidget(force);
    layout->addWidget(other);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    // After guard, the Ok button is enabled only while the boxes accept their text.
    NumberSpinBox::guard(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    QVERIFY(ok->isEnabled());

    force->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(force, QStringLiteral("-1x5"));
    QVERIFY(!ok->isEnabled());
    // Leaving the field keeps the text (a spin box would put 10 back silently).
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // The focus-out event is sent directly, so the check does not depend on which window the
    // system has made active.
    QApplication::sendEvent(force, &out);
    QCOMPARE(force->findChild<QLineEdit*>()->text(), QStringLiteral("-1x5"));
    QVERIFY(!ok->isEnabled());

    force->findChild<QLineEdit*>()->selectAll();
    // Typing an acceptable number enables Ok again, and the new value is taken.
    QTest::keyClicks(force, QStringLiteral("-1e5"));
    QVERIFY(ok->isEnabled());
    QCOMPARE(force->value(), -1e5);
}

void TestNumberSpinBox::valuesAreKeptExactly() {
    NumberSpinBox box;
    box.setRange(0, 1e12);
    // 0.05 / 0.003 and 1.0 / 3.0 have no short decimal form, so the text must carry enough digits
    // for valueFromText to give back the same double.
    for (const double v : {2.1e11, 0.05 / 0.003, 1.0 / 3.0, 1e-9}) {
        box.setValue(v);
        QCOMPARE(box.value(), v);
        QCOMPARE(box.valueFromText(box.text()), v);
    }
}

// The boxes are widgets, so a full QApplication is needed.
QTEST_MAIN(TestNumberSpinBox)
#include "tst_numberspinbox.moc"
