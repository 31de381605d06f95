// Material and optimization parameter dialogs, the parameters file text and the history data.
#include <QAction>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "engine_link/esoparameters.h"
#include "engine_link/historyplot.h"
#include "engine_link/materials.h"
#include "engine_link/modelwriter.h"
#include "engine_link/property.h"
#include "mesh/evolvemesh.h"
#include "support/enginefixture.h"

// Qt Test harness: each private slot is one test, and every slot ending in _data fills the rows
// that QFETCH reads in the slot of the same name without that suffix.
class TestEngineDialogs : public QObject {
    Q_OBJECT
private slots:
    void parametersText_data();
    void parametersText();
    void parameterLimitsAreTheEngines_data();
    void parameterLimitsAreTheEngines();
    void splitModulus_data();
    void splitModulus();
    void propertyAcceptAndCancel();
    void propertyTakesOnlyMaterialsTheEngineCan_data();
    void propertyTakesOnlyMaterialsTheEngineCan();
    void historyLines_data();
    void historyLines();
    void historyScaleAndFiles_data();
    void historyScaleAndFiles();

private:
    // Clicks the given button of the next modal dialog once it is shown.
    static void clickLater(QDialogButtonBox::StandardButton which) {
        // A zero-delay timer fires only once an event loop runs, which here is the modal dialog's
        // own loop, so clickLater must be called before the call that opens the dialog. A failing
        // QVERIFY inside the lambda returns from the lambda only, and the test then fails.
        QTimer::singleShot(0, [which] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            QVERIFY(buttons);
            // The dialog must offer the requested standard button.
            buttons->button(which)->click();
        });
    }
};

void TestEngineDialogs::parametersText_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("values");
    // An empty ratio means "the dialog's own defaults" (radius set as the scene would).
    QTest::newRow("dialog defaults") << -1.0 << 1.5 << 0.0 << 0 << 0.0 << "0.02|1.5|0.001|200|0.5";
    // The expected text divides ratio, tolerance and fraction by 100 (3.5 becomes 0.035, 0.25
    // becomes 0.0025, 40 becomes 0.4). Radius and iterations pass through as typed.
    QTest::newRow("typed values") << 3.5 << 0.15 << 0.25 << 50 << 40.0
                                  << "0.035|0.15|0.0025|50|0.4";
    // A radius for a 0.05 m mesh and ratios finer than hundredths reach the engine as typed.
    QTest::newRow("values finer than two decimals")
        << 1.25 << 0.075 << 0.025 << 80 << 37.5 << "0.0125|0.075|0.00025|80|0.375";
}

void TestEngineDialogs::parametersText() {
    QFETCH(double, ratio);
    QFETCH(double, radius);
    QFETCH(double, tolerance);
    QFETCH(int, iterations);
    QFETCH(double, fraction);
    QFETCH(QString, values);

    ESOParameters dialog;
    dialog.setFilterRadius(radius);
    if (ratio >= 0) {
        dialog.findChild<QDoubleSpinBox*>("eRateSpin")->setValue(ratio);
        dialog.findChild<QDoubleSpinBox*>("convergenceErrorSpin")->setValue(tolerance);
        dialog.findChild<QSpinBox*>("maxIterationSpin")->setValue(iterations);
        dialog.findChild<QDoubleSpinBox*>("volumeFractionSpin")->setValue(fraction);
    }
    // The five parts are used in column order (ratio, radius, tolerance, iterations, fraction),
    // matching the order of the starred lines below.
    const QStringList v = values.split('|');
    // The whole text is compared, so the banner, the fixed Model and KeepLoadPaths lines and the
    // final newline must match exactly.
    const QString expected = "=================================\n"
                             "=Parameters for TOPAX:  TOPAX V1.0=\n"
                             "=================================\n"
                             "*Model<BMesh>\n*EvoVolRatio<" +
                             v[0] + ">\n*FilterRadius<" + v[1] + ">\n*ConvTolerance<" + v[2] +
                             ">\n*MaxIter<" + v[3] + ">\n*ObjVolFraction<" + v[4] +
                             ">\n*KeepLoadPaths<1>\n";
    QCOMPARE(dialog.parametersText(), expected);
    // This holds in every row, whether or not any spin was touched.
    QVERIFY(dialog.newOptimizationRun());
}

// The dialog's ranges are what the engine accepts: an optimization of a small cantilever with
// every value at the low end of its range, and one with every value at the high end, both run
// to their report. (What lies beyond, the engine refuses: zero ratios, 100 %, more than 999
// iterations, a filter radius that reaches no corner of a plate from its centre.)
void TestEngineDialogs::parameterLimitsAreTheEngines_data() {
    QTest::addColumn<bool>("highest");
    QTest::newRow("lowest values") << false;
    QTest::newRow("highest values") << true;
}

void TestEngineDialogs::parameterLimitsAreTheEngines() {
    QFETCH(bool, highest);
    EngineFixture fixture;
    // Builds a 200 by 100 pixel plate, fixes the left edge at y 0, 50 and 100, and pulls the right
    // edge at mid-height by -1000 in y, which makes a cantilever.
    EvolveMesh* mesh = fixture.buildMesh(200, 100);
    fixture.switchOn(0, 3, 0, 1);
    for (int row = 0; row <= 2; ++row)
        fixture.addConstraint(QPointF(0, row * 50), 3);
    fixture.addLoad(QPointF(200, 50), 0, -1000);
    // The engine is started on BMesh.txt in the workspace, so the model must be written before the
    // process starts.
    ModelWriter(mesh, {true, false}).writeModel("BMesh");

    ESOParameters dialog;
    dialog.setElementSize(0.5); // 50 pixels at 0.01 m
    // Every double spin, filter radius included, is driven to one end of its range. Iterations use
    // a QSpinBox, so they are set separately below.
    for (QDoubleSpinBox* spin : dialog.findChildren<QDoubleSpinBox*>())
        spin->setValue(highest ? spin->maximum() : spin->minimum());
    auto* iterations = dialog.findChild<QSpinBox*>("maxIterationSpin");
    iterations->setValue(highest ? iterations->maximum() : iterations->minimum());
    // This pins the iteration range to 1 to 999, the bound named in the engine's refusals above.
    QCOMPARE(iterations->value(), highest ? 999 : 1);
    QFile file(fixture.workspaceFile("Parameters.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Parameters.txt is the second argument handed to the engine.
    file.write(dialog.parametersText().toUtf8());
    file.close();

    QProcess engine;
    engine.setWorkingDirectory(fixture.workspace());
    engine.start(TOPAX_EXE, {"BMesh.txt", "Parameters.txt"});
    // A run longer than 120 seconds fails here. On a non-zero exit code, the engine's stderr
    // becomes the failure message.
    QVERIFY(engine.waitForFinished(120000));
    QVERIFY2(engine.exitCode() == 0, engine.readAllStandardError().constData());
    QVERIFY(QFile::exists(fixture.workspaceFile("Report.txt")));
}

void TestEngineDialogs::splitModulus_data() {
    QTest::addColumn<double>("modulus");
    QTest::addColumn<double>("mantissa");
    QTest::addColumn<int>("exponent");
    QTest::newRow("steel") << 2e11 << 2.0 << 11;
    // 1e11 is expected as 10 times 10^10 rather than 1 times 10^11, so the mantissa may reach 10.
    QTest::newRow("ten stays a mantissa") << 1e11 << 10.0 << 10;
    QTest::newRow("small") << 5.0 << 5.0 << 0;
    QTest::newRow("aluminium") << 7e10 << 7.0 << 10;
}

void TestEngineDialogs::splitModulus() {
    QFETCH(double, modulus);
    QFETCH(double, mantissa);
    QFETCH(int, exponent);
    double m = 0;
    // The starting values differ from every expected result, so a split that leaves m or e
    // unwritten fails.
    int e = -1;
    Property::splitModulus(modulus, m, e);
    QCOMPARE(e, exponent);
    // The mantissa is compared fuzzily because dividing by a power of ten need not be exact.
    // qFuzzyCompare cannot match zero, and no row expects a zero mantissa.
    QVERIFY(qFuzzyCompare(m, mantissa));

    Property dialog;
    // Material fields are in the order Young's modulus, Poisson's ratio, density.
    dialog.setMaterial(Material{modulus, 0.3, 7800});
    QCOMPARE(dialog.findChild<QSpinBox*>("yModExpSpinDesign")->value(), exponent);
    // The exponent spin carries an "E+" prefix and a " Pa" suffix; steel reads "E+11 Pa".
    QCOMPARE(dialog.findChild<QSpinBox*>("yModExpSpinDesign")->text(),
             "E+" + QString::number(exponent) + " Pa");
    // material() rebuilds the modulus from mantissa and exponent; steel's 2 and 11 give back 2e11.
    QVERIFY(qFuzzyCompare(dialog.material().youngsModulus, modulus));
}

void TestEngineDialogs::propertyAcceptAndCancel() {
    // Materials holds global state, so known values are set first, whatever earlier tests left
    // behind.
    Materials::setDesign(Material{7e10, 0.33, 2700});
    Materials::setNonDesign(Material{1e9, 0.4, 1000});

    // Cancel changes nothing.
    clickLater(QDialogButtonBox::Cancel);
    // editDesignMaterial opens the modal dialog and returns false when it is cancelled.
    QVERIFY(!Property::editDesignMaterial(nullptr));
    QCOMPARE(Materials::design(), (Material{7e10, 0.33, 2700}));
    QCOMPARE(Materials::nonDesign(), (Material{1e9, 0.4, 1000}));

    // OK after changing only the density keeps modulus and ratio; the non-design material
    // goes back to the default triple.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        dialog->findChild<QDoubleSpinBox*>("densitySpinDesign")->setValue(2800);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    QVERIFY(Property::editDesignMaterial(nullptr));
    QCOMPARE(Materials::design().youngsModulus, 7e10);
    QCOMPARE(Materials::design().poissonsRatio, 0.33);
    QCOMPARE(Materials::design().density, 2800.0);
    QCOMPARE(Materials::nonDesign(), Material{});
}

void TestEngineDialogs::propertyTakesOnlyMaterialsTheEngineCan_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("typed");
    QTest::addColumn<double>("kept"); // what the field holds instead
    // QDoubleSpinBox::setValue clamps to the spin's range, so kept is the nearer range end:
    // 0.000001 for the modulus, 0.499 and -0.999 for Poisson's ratio, and 0 for density.
    QTest::newRow("Young's modulus 0") << "yModSpinDesign" << 0.0 << 0.000001;
    QTest::newRow("negative Young's modulus") << "yModSpinDesign" << -2.0 << 0.000001;
    QTest::newRow("Poisson's ratio 0.5") << "poissonSpinDesign" << 0.5 << 0.499;
    QTest::newRow("Poisson's ratio 1") << "poissonSpinDesign" << 1.0 << 0.499;
    // Even 1e308 is clamped to 0.499 rather than overflowing the field.
    QTest::newRow("Poisson's ratio 1e308") << "poissonSpinDesign" << 1e308 << 0.499;
    QTest::newRow("Poisson's ratio -1") << "poissonSpinDesign" << -1.0 << -0.999;
    // -0.2 lies inside the range and is kept as typed.
    QTest::newRow("negative Poisson's ratio is a material") << "poissonSpinDesign" << -0.2 << -0.2;
    QTest::newRow("negative density") << "densitySpinDesign" << -1.0 << 0.0;
}

// "Set material property" holds only values the engine can analyse: whatever is typed, the
// accepted material passes the same check as the project reader's.
void TestEngineDialogs::propertyTakesOnlyMaterialsTheEngineCan() {
    QFETCH(QString, field);
    QFETCH(double, typed);
    QFETCH(double, kept);
    // Each row opens the dialog on the default material, so only the typed field differs.
    Materials::setDesign(Material{});
    // held starts as NaN, which equals nothing. If the timer never runs, the comparison below
    // fails. The lambda writes it by reference while editDesignMaterial's modal loop is running,
    // before it is read.
    double held = qQNaN();
    QTimer::singleShot(0, [field, typed, &held] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        auto* box = dialog->findChild<QDoubleSpinBox*>(field);
        box->setValue(typed);
        held = box->value();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    QVERIFY(Property::editDesignMaterial(nullptr));
    QCOMPARE(held, kept);
    const Material m = Materials::design();
    // An empty refusal string means the accepted material passes the project reader's check.
    QCOMPARE(Materials::refusal(m.youngsModulus, m.poissonsRatio, m.density), QString());
}

void TestEngineDialogs::historyLines_data() {
    const QString header = "Bi-directional Evolutionary Structural Optimization:  TOPAX Engine "
                           "Version 1.2 Beta\n"
                           "Model: BMesh    Objective: Maximizing stiffness  \n"
                           "Starting Date: 12/11/26   Time: 12:00:00 \n"
                           "------------------------------------------------------------------"
                           "------\n\n"
                           "    Iter      VolFrac        mean Compliance            Time\n"
                           "   Start                                              12:00:00\n";
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("last");
    // Numbers are formatted with QString::arg, which drops trailing zeros: 1.234500E+01 prints as
    // 12.345 and 0.960400 as 0.9604.
    QTest::addColumn<QString>("expected"); // "iteration:volume:compliance" joined by blanks
    // The header, whose Start line carries no numbers, yields no points and so an empty string.
    QTest::newRow("header only") << header << 5 << "";
    QTest::newRow("three iterations")
        << header + "       0     1.000000         1.234500E+01           12:00:01\n"
                    "       1     0.980000         1.250000E+01           12:00:02\n"
                    "       2     0.960400         1.300000E+01           12:00:03\n"
        << 2 << "0:1:12.345 1:0.98:12.5 2:0.9604:13";
    // Iteration 0 has a fifth field and iteration 7 lies past the last iteration of 3. Only
    // iteration 1 is expected to remain.
    QTest::newRow("five fields and beyond the last iteration skipped")
        << header + "       0     1.000000         1.234500E+01           12:00:01 extra\n"
                    "       1     0.980000         1.250000E+01           12:00:02\n"
                    "       7     0.500000         9.000000E+01           12:00:09\n"
        << 3 << "1:0.98:12.5";
}

void TestEngineDialogs::historyLines() {
    QFETCH(QString, text);
    QFETCH(int, last);
    QFETCH(QString, expected);
    const HistoryPlot::History history = HistoryPlot::readHistory(text, last);
    QStringList got;
    for (int i = 0; i < history.volumeFraction.size(); ++i) {
        // Both series use the iteration as x at each index, so their points pair up.
        QCOMPARE(history.meanCompliance[i].x(), history.volumeFraction[i].x());
        got << QString("%1:%2:%3")
                   .arg(history.volumeFraction[i].x())
                   .arg(history.volumeFraction[i].y())
                   .arg(history.meanCompliance[i].y());
    }
    QCOMPARE(got.join(' '), expected);

    // The plot's window title, chart title and size are fixed, whatever the history holds.
    HistoryPlot plot(history, last);
    QCOMPARE(plot.windowTitle(), QString("Plot optimization history"));
    QCOMPARE(plot.chart()->title(), QString("TOPAX History"));
    QCOMPARE(plot.size(), QSize(700, 600));
}

// The compliance axis turns logarithmic by itself when a spike would flatten the curve, can
// be switched by hand, and the plot saves its picture and its numbers.
void TestEngineDialogs::historyScaleAndFiles_data() {
    QTest::addColumn<QList<double>>("compliance");
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<bool>("switchable");
    QTest::newRow("smooth") << QList<double>{3e-4, 2.5e-4, 2.1e-4, 2e-4} << false << true;
    QTest::newRow("spike") << QList<double>{3e-4, 2.5e-4, 8.07, 2e-4} << true << true;
    // These rows bracket a factor of twenty: 3.99e-3 over 2e-4 is 19.95 and stays linear, while
    // 4.01e-3 over 2e-4 is 20.05 and turns logarithmic.
    QTest::newRow("just below twenty times")
        << QList<double>{3.99e-3, 2.5e-4, 2e-4} << false << true;
    QTest::newRow("just above twenty times")
        << QList<double>{4.01e-3, 2.5e-4, 2e-4} << true << true;
    // A logarithmic axis cannot show zero, so the axis stays linear and the toggle is disabled.
    QTest::newRow("a zero compliance") << QList<double>{8.0, 0.0, 2e-4} << false << false;
}

void TestEngineDialogs::historyScaleAndFiles() {
    QFETCH(QList<double>, compliance);
    QFETCH(bool, logarithmic);
    QFETCH(bool, switchable);
    HistoryPlot::History history;
    for (int i = 0; i < compliance.size(); ++i) {
        // The volume fraction falls by 0.02 per iteration: 1.0, 0.98, 0.96 and so on.
        history.volumeFraction.append(QPointF(i, 1.0 - 0.02 * i));
        history.meanCompliance.append(QPointF(i, compliance[i]));
    }
    // The last iteration is count minus one, so every point lies within range.
    HistoryPlot plot(history, int(compliance.size()) - 1);
    QCOMPARE(plot.isLogarithmic(), logarithmic);
    // The chart itself is inspected, not just the flag, by looking for a log-value axis among the
    // vertical axes.
    auto axisIsLog = [&plot] {
        const QList<QAbstractAxis*> axes = plot.chart()->axes(Qt::Vertical);
        return std::any_of(axes.cbegin(), axes.cend(), [](QAbstractAxis* axis) {
            return axis->type() == QAbstractAxis::AxisTypeLogValue;
        });
    };
    QCOMPARE(axisIsLog(), logarithmic);
    auto* toggle = plot.findChild<QAction*>("logarithmicAction");
    QVERIFY(toggle);
    QCOMPARE(toggle->isChecked(), logarithmic);
    QCOMPARE(toggle->isEnabled(), switchable);
    if (switchable) {
        // Triggering the action must flip both the flag and the axis actually shown.
        toggle->trigger();
        QCOMPARE(plot.isLogarithmic(), !logarithmic);
        QCOMPARE(axisIsLog(), !logarithmic);
    }

    QTemporaryDir dir;
    QString error;
    QVERIFY2(plot.saveData(dir.filePath("history.csv"), &error), qPrintable(error));
    QFile csv(dir.filePath("history.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly | QIODevice::Text));
    // SkipEmptyParts drops the empty piece after the final newline, leaving the header plus one
    // line per point.
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), compliance.size() + 1);
    QCOMPARE(lines.first(), QString("iteration,volume fraction,mean compliance"));
    for (int i = 0; i < compliance.size(); ++i) {
        const QStringList fields = lines[i + 1].split(',');
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[0].toInt(), i);
        QCOMPARE(fields[1].toDouble(), 1.0 - 0.02 * i);
        // QCOMPARE on doubles is fuzzy, so the saved text must read back within that tolerance.
        QCOMPARE(fields[2].toDouble(), compliance[i]);
    }

    // The plot is shown so its viewport has a laid-out size, which the saved PNG must match.
    plot.show();
    QVERIFY2(plot.savePicture(dir.filePath("history.png"), &error), qPrintable(error));
    QImage image(dir.filePath("history.png"));
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), plot.viewport()->size());
    // The same call writes SVG for an .svg name; the chart title must appear in the drawing's
    // text.
    QVERIFY2(plot.savePicture(dir.filePath("history.svg"), &error), qPrintable(error));
    QFile svg(dir.filePath("history.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QByteArray drawing = svg.readAll();
    QVERIFY(drawing.contains("<svg") && drawing.contains("TOPAX History"));
    // A missing directory makes both saves fail, and the error text must name the path that was
    // asked for.
    QVERIFY(!plot.saveData(dir.filePath("no/such/dir/history.csv"), &error));
    QVERIFY(error.contains("no/such/dir/history.csv"));
    QVERIFY(!plot.savePicture(dir.filePath("no/such/dir/history.png"), &error));
    QVERIFY(error.contains("no/such/dir/history.png"));
}

// QTEST_MAIN creates the application and runs every slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestEngineDialogs)
#include "tst_engine_dialogs.moc"
