#include "engine_link/runprogress.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <algorithm>

#include "engine_link/historyplot.h"

namespace {
// The volume bar counts in thousandths of the way from the first volume to the target.
constexpr int VolumeSteps = 1000;

// A bar with its text beside it: drawn on the bar, the text is half covered by the filled part
// and its digits misread ("8" as "3"), depending on the style.
QProgressBar* bar(QWidget* parent, const char* name, QFormLayout* form, const QString& label) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* progress = new QProgressBar(row);
    progress->setObjectName(name);
    progress->setTextVisible(false);
    progress->setMinimumWidth(200);
    auto* text = new QLabel(row);
    text->setObjectName(QString(name) + "Text");
    text->setMinimumWidth(120);
    layout->addWidget(progress, 1);
    layout->addWidget(text);
    form->addRow(label, row);
    return progress;
}

// Shows a bar's text in the label beside it.
void setBarText(QProgressBar* progress, const QString& text) {
    progress->setFormat(text);
    if (auto* label = progress->parentWidget()->findChild<QLabel*>(progress->objectName() + "Text"))
        label->setText(text);
}
} // namespace

void RunProgress::attach(QMessageBox* box, int maxIterations, double targetVolumeFraction) {
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    auto* buttons = box->findChild<QDialogButtonBox*>();
    if (!grid || !buttons)
        return;
    auto* bars = new QWidget(box);
    bars->setObjectName("runProgress");
    auto* form = new QFormLayout(bars);
    form->setContentsMargins(0, 6, 0, 6);
    QProgressBar* iterations = bar(bars, "iterationProgress", form, "Iterations");
    iterations->setRange(0, std::max(1, maxIterations));
    iterations->setValue(0);
    setBarText(iterations, QString("0 of %1").arg(maxIterations));
    QProgressBar* volume = bar(bars, "volumeProgress", form, "Volume fraction");
    volume->setRange(0, VolumeSteps);
    volume->setValue(0);
    volume->setProperty("target", targetVolumeFraction);
    setBarText(volume, QString("1 (target %1)").arg(targetVolumeFraction));
    // The bars go between the text and the buttons: the buttons move one row down.
    const int columns = grid->columnCount();
    const int row = grid->rowCount();
    grid->removeWidget(buttons);
    grid->addWidget(bars, row - 1, 0, 1, columns);
    grid->addWidget(buttons, row, 0, 1, columns);
}

void RunProgress::update(QMessageBox* box, int iteration) {
    auto* iterations = box->findChild<QProgressBar*>("iterationProgress");
    auto* volume = box->findChild<QProgressBar*>("volumeProgress");
    if (!iterations || !volume)
        return;
    iterations->setValue(std::min(iteration, iterations->maximum()));
    setBarText(iterations, QString("%1 of %2").arg(iteration).arg(iterations->maximum()));

    HistoryPlot::History history;
    if (!HistoryPlot::readWorkspaceHistory(iteration, history) || history.volumeFraction.isEmpty())
        return;
    const double target = volume->property("target").toDouble();
    const double first = history.volumeFraction.first().y();
    const double now = history.volumeFraction.last().y();
    // The share of the way from the first volume to the target covered so far.
    const double done = first > target ? (first - now) / (first - target) : 1.0;
    volume->setValue(int(std::clamp(done, 0.0, 1.0) * VolumeSteps));
    setBarText(volume, QString("%1 (target %2)").arg(now, 0, 'f', 4).arg(target));
}

QString RunProgress::summary(int lastIteration) {
    HistoryPlot::History history;
    if (!HistoryPlot::readWorkspaceHistory(lastIteration, history) ||
        history.volumeFraction.isEmpty())
        return {};
    // Iterations are numbered from 0, so the last one's number is one less than those run.
    return QString("Iterations run: %1\nFinal volume fraction: %2\nFinal mean compliance: %3")
        .arg(int(history.volumeFraction.last().x()) + 1)
        .arg(QString::number(history.volumeFraction.last().y(), 'g', 7),
             QString::number(history.meanCompliance.last().y(), 'g', 7));
}
