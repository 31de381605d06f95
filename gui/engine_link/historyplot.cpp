/*
 * Turns the iteration lines of the engine's "Result.txt" into a History and shows it in a chart
 * view. The volume fraction has a fixed 0 to 1 axis on the left. The mean compliance gets a right
 * axis that setLogarithmic removes and builds anew on each call, linear or logarithmic. The
 * constructor must store complianceSeries before its first setLogarithmic call. A tool strip laid
 * over the view's top margin offers the axis scale, savePicture and saveData.
 */
#include "engine_link/historyplot.h"

#include <QAction>
#include <QChart>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLegend>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMap>
#include <QMessageBox>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QToolBar>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "engine_link/enginerun.h"

namespace {
// The header of "Result.txt" takes seven lines before the first iteration line.
constexpr int HeaderLines = 7;

// A 12 by 12 filled square or circle on a transparent background, used as the series' marker and
// drawn at the marker size of 6.
QImage markerImage(bool square, const QColor& colour) {
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    if (square)
        painter.drawRect(image.rect());
    else
        painter.drawEllipse(image.rect());
    return image;
}

// The series becomes the chart's own once the caller passes it to addSeries.
QLineSeries* curve(const QString& name, const QList<QPointF>& points, const QColor& colour,
                   bool square) {
    auto* series = new QLineSeries;
    series->setName(name);
    series->append(points);
    series->setPen(QPen(colour, 1));
    series->setLightMarker(markerImage(square, colour));
    series->setMarkerSize(6);
    return series;
}
} // namespace

// The seven header lines are dropped only when more lines follow; any line left that is not an
// iteration line fails the four-field test. Splitting text that ends in a newline leaves an empty
// last line, which is removed.
HistoryPlot::History HistoryPlot::readHistory(const QString& resultText, int lastIteration) {
    QStringList lines = resultText.split('\n');
    if (lines.size() > HeaderLines)
        lines = lines.mid(HeaderLines);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    // A later line for the same iteration replaces an earlier one.
    QMap<int, QPair<double, double>> entries;
    for (const QString& line : lines) {
        const QStringList fields = line.simplified().split(' ');
        if (fields.size() != 4)
            continue;
        bool ok = false;
        const int iteration = fields[0].toInt(&ok);
        if (!ok || iteration < 0 || iteration > lastIteration)
            continue;
        // The fourth field is not used, and a number that does not parse is stored as 0.
        entries[iteration] = {fields[1].toDouble(), fields[2].toDouble()};
    }
    History history;
    // QMap keeps its keys in ascending order, so both lists come out in iteration order, equal in
    // length and aligned by index; csvText relies on that.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        history.volumeFraction.append(QPointF(it.key(), it.value().first));
        history.meanCompliance.append(QPointF(it.key(), it.value().second));
    }
    return history;
}

HistoryPlot::HistoryPlot(const History& history, int lastIteration) : data(history) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Plot optimization history");
    setRenderHint(QPainter::Antialiasing);

    auto* chart = new QChart;
    chart->setTitle("TOPAX History");
    chart->setBackgroundBrush(Qt::white);

    QLineSeries* volume = curve("Volume Fraction", history.volumeFraction, Qt::blue, true);
    QLineSeries* compliance = curve("Mean Compliance", history.meanCompliance, Qt::red, false);
    chart->addSeries(volume);
    chart->addSeries(compliance);

    auto* iterationAxis = new QValueAxis;
    iterationAxis->setTitleText("Iteration No.");
    iterationAxis->setLabelFormat("%d");
    // Forcing at least 0 to 1 keeps the axis from collapsing when lastIteration is 0.
    iterationAxis->setRange(0, std::max(1, lastIteration));
    // Whole iteration numbers at steps of 1, 2 or 5 times a power of ten, about eight ticks.
    const double rough = std::max(1.0, std::max(1, lastIteration) / 8.0);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // This is used when rough lies above 5 times power: rough 7 gives power 1 and a step of 10.
    double step = 10 * power;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    }
    iterationAxis->setTickType(QValueAxis::TicksDynamic);
    iterationAxis->setTickAnchor(0);
    iterationAxis->setTickInterval(step);
    chart->addAxis(iterationAxis, Qt::AlignBottom);

    auto* volumeAxis = new QValueAxis;
    volumeAxis->setTitleText("Volume Fraction");
    volumeAxis->setRange(0, 1);
    chart->addAxis(volumeAxis, Qt::AlignLeft);

    // The compliance series gets its vertical axis only from setLogarithmic.
    volume->attachAxis(iterationAxis);
    volume->attachAxis(volumeAxis);
    compliance->attachAxis(iterationAxis);
    // setLogarithmic below dereferences complianceSeries, so it has to be set first.
    complianceSeries = compliance;

    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    // The view made a default chart of its own, which setChart releases without deleting.
    QChart* placeholder = this->chart();
    setChart(chart);
    delete placeholder;
    // logAction is still null at this point, so setLogarithmic leaves it alone; its checked state
    // is set from logarithmic further down.
    setLogarithmic(prefersLogScale(history.meanCompliance));

    // A strip of tools above the chart: the axis scale, the picture and the data.
    auto* tools = new QToolBar(this);
    tools->setObjectName("historyTools");
    logAction = tools->addAction("Logarithmic compliance axis");
    logAction->setObjectName("logarithmicAction");
    logAction->setCheckable(true);
    logAction->setChecked(logarithmic);
    // The option is disabled when there is no point or some compliance is zero or below.
    logAction->setEnabled(allPositive(history.meanCompliance));
    connect(logAction, &QAction::toggled, this, &HistoryPlot::setLogarithmic);
    QAction* picture = tools->addAction("Save picture...");
    connect(picture, &QAction::triggered, this, [this] {
        const QString name = QFileDialog::getSaveFileName(this, "Save history picture", QString(),
                                                          "PNG image (*.png);;SVG drawing (*.svg)");
        QString error;
        if (!name.isEmpty() && !savePicture(name, &error))
            QMessageBox::warning(this, "Save picture", error);
    });
    QAction* table = tools->addAction("Save data...");
    connect(table, &QAction::triggered, this, [this] {
        const QString name =
            QFileDialog::getSaveFileName(this, "Save history data", QString(), "CSV file (*.csv)");
        QString error;
        if (!name.isEmpty() && !saveData(name, &error))
            QMessageBox::warning(this, "Save data", error);
    });
    toolStrip = tools;
    // The strip is a child of the view rather than part of the layout; this margin keeps the chart
    // clear of it, and resizeEvent keeps it at full width.
    setViewportMargins(0, tools->sizeHint().height(), 0, 0);
    resize(700, 600);
}

void HistoryPlot::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    if (toolStrip)
        toolStrip->setGeometry(0, 0, width(), toolStrip->sizeHint().height());
}

// An empty list counts as not positive.
bool HistoryPlot::allPositive(const QList<QPointF>& points) {
    return !points.isEmpty() &&
           std::all_of(points.cbegin(), points.cend(), [](const QPointF& p) { return p.y() > 0; });
}

// Example: compliances 500, 30 and 20 give largest 500, which is above 20 × 20 = 400, so the axis
// is logarithmic.
bool HistoryPlot::prefersLogScale(const QList<QPointF>& compliance) {
    if (!allPositive(compliance))
        return false;
    double largest = 0;
    for (const QPointF& point : compliance)
        largest = std::max(largest, point.y());
    return largest > SpikeRatio * compliance.last().y();
}

void HistoryPlot::setLogarithmic(bool on) {
    // A logarithmic axis cannot show compliances of zero or below.
    on = on && allPositive(data.meanCompliance);
    QChart* plot = chart();
    // Each call replaces the axis, so the old one is detached and freed before its successor is
    // attached.
    if (complianceAxis) {
        plot->removeAxis(complianceAxis);
        delete complianceAxis;
    }
    // With no points the linear axis falls back to 0 to 1.
    double low = 0;
    double high = 1;
    if (!data.meanCompliance.isEmpty()) {
        low = high = data.meanCompliance.first().y();
        for (const QPointF& point : data.meanCompliance) {
            low = std::min(low, point.y());
            high = std::max(high, point.y());
        }
    }
    if (on) {
        auto* axis = new QLogValueAxis;
        axis->setBase(10);
        axis->setLabelFormat("%.3g");
        // Whole decades around the data, so every label is a power of ten.
        axis->setRange(std::pow(10.0, std::floor(std::log10(low))),
                       std::pow(10.0, std::ceil(std::log10(high))));
        complianceAxis = axis;
    } else {
        // The linear axis follows its data without margins.
        if (low == high) {
            // Example: a constant compliance of 5 gives 2 to 8, and a constant 0 gives -0.5 to
            // 0.5.
            low -= std::abs(low) * 0.5 + 0.5;
            high += std::abs(high) * 0.5 + 0.5;
        }
        auto* axis = new QValueAxis;
        axis->setRange(low, high);
        complianceAxis = axis;
    }
    complianceAxis->setTitleText("Mean Compliance");
    plot->addAxis(complianceAxis, Qt::AlignRight);
    complianceSeries->attachAxis(complianceAxis);
    logarithmic = on;
    // If on was forced to false, unchecking the action emits toggled, which calls this once more
    // with false; that call stops here because the states now match.
    if (logAction && logAction->isChecked() != on)
        logAction->setChecked(on);
}

bool HistoryPlot::savePicture(const QString& fileName, QString* error) {
    // The chart alone, without the tool strip, at the size it is shown.
    const QRect area = viewport()->rect();
    if (fileName.endsWith(".svg", Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(fileName);
        svg.setSize(area.size());
        svg.setViewBox(QRect(QPoint(0, 0), area.size()));
        svg.setTitle("TOPAX History");
        QPainter painter;
        if (!painter.begin(&svg)) {
            *error = QString("%1 cannot be written.").arg(fileName);
            return false;
        }
        render(&painter, QRectF(QPoint(0, 0), area.size()), area);
        painter.end();
        // A failed write is not reported through the painter here, so the file is checked
        // afterwards for existence and a nonzero size.
        if (!QFileInfo(fileName).isFile() || QFileInfo(fileName).size() == 0) {
            *error = QString("%1 cannot be written.").arg(fileName);
            return false;
        }
        return true;
    }
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The painter is closed by the end of this scope, before the image is written.
        QPainter painter(&image);
        render(&painter, QRectF(image.rect()), area);
    }
    QImageWriter writer(fileName);
    // A name with a dot leaves the format to the writer, which takes it from the suffix.
    if (!fileName.contains('.'))
        writer.setFormat("png");
    if (!writer.write(image)) {
        *error = QString("%1 cannot be written: %2").arg(fileName, writer.errorString());
        return false;
    }
    return true;
}

QString HistoryPlot::csvText() const {
    QString text = "iteration,volume fraction,mean compliance\n";
    // One line per iteration, the values written with up to 12 significant digits.
    for (qsizetype i = 0; i < data.volumeFraction.size(); ++i)
        text += QString("%1,%2,%3\n")
                    .arg(int(data.volumeFraction[i].x()))
                    .arg(QString::number(data.volumeFraction[i].y(), 'g', 12),
                         QString::number(data.meanCompliance[i].y(), 'g', 12));
    return text;
}

bool HistoryPlot::saveData(const QString& fileName, QString* error) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing file untouched.
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        file.write(csvText().toUtf8());
        if (file.commit())
            return true;
    }
    *error = QString("%1 cannot be written: %2").arg(fileName, file.errorString());
    return false;
}

bool HistoryPlot::readWorkspaceHistory(int lastIteration, History& history) {
    QFile file(EngineRun::workspaceDir() + "/Result.txt");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The file's bytes are decoded as UTF-8.
    history = readHistory(QString::fromUtf8(file.readAll()), lastIteration);
    return true;
}

HistoryPlot* HistoryPlot::showWorkspaceHistory(int lastIteration) {
    History history;
    // A readable file with no usable iteration line shows nothing, the same as a missing file.
    if (!readWorkspaceHistory(lastIteration, history) || history.volumeFraction.isEmpty())
        return nullptr;
    // The window deletes itself when closed, so it is not kept or freed here.
    auto* plot = new HistoryPlot(history, lastIteration);
    plot->show();
    return plot;
}
