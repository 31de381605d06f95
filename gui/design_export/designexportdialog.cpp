/*
 * Builds the export form in the constructor and connects every choice to refresh. refresh
 * recomputes the figures through DesignExport::summary only when the outline or island choice has
 * changed, and it enables Export only for a known suffix and an outline with loops. accept writes
 * through DesignExport::write, closes only on success and keeps what was written for the caller.
 * The dialog holds a reference to the DesignExport, which must outlive it.
 */
#include "design_export/designexportdialog.h"

#include "design_export/designwriter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

DesignExportDialog::DesignExportDialog(const DesignExport& exported, QWidget* parent)
    : QDialog(parent), design(exported) {
    setWindowTitle(tr("Export Design"));
    auto* form = new QFormLayout;

    fileEdit = new QLineEdit(this);
    fileEdit->setObjectName("fileEdit");
    fileEdit->setPlaceholderText(tr("design.svg, design.dxf or design.stl"));
    // About forty characters wide, so a typical path stays visible.
    fileEdit->setMinimumWidth(fileEdit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    auto* browseButton = new QPushButton(tr("Browse..."), this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileEdit, 1);
    fileRow->addWidget(browseButton);
    form->addRow(tr("File:"), fileRow);

    exactButton = new QRadioButton(tr("Exact (plate edges)"), this);
    smoothButton = new QRadioButton(tr("Smoothed (contour at half density)"), this);
    exactButton->setChecked(true);
    auto* outlineColumn = new QVBoxLayout;
    outlineColumn->addWidget(exactButton);
    outlineColumn->addWidget(smoothButton);
    form->addRow(tr("Outline:"), outlineColumn);

    islandsBox = new QCheckBox(tr("Leave out islands"), this);
    // With no islands the box is disabled, and options() then reports leaveOutIslands as false
    // even if setLeaveOutIslands checked it.
    islandsBox->setEnabled(!design.islands().empty());
    form->addRow(QString(), islandsBox);

    figures = new QLabel(this);
    figures->setObjectName("figures");
    form->addRow(figures);
    // The warning is computed once, since the islands do not depend on any choice in the dialog.
    warning = new QLabel(design.islandWarning(), this);
    warning->setObjectName("warning");
    warning->setWordWrap(true);
    warning->setStyleSheet("color: #a04000");
    warning->setVisible(!design.islands().empty());
    form->addRow(warning);

    auto* buttons = new QDialogButtonBox(this);
    exportButton = buttons->addButton(tr("Export"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &DesignExportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DesignExportDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(browseButton, &QPushButton::clicked, this, &DesignExportDialog::browse);
    connect(fileEdit, &QLineEdit::textChanged, this, &DesignExportDialog::refresh);
    connect(smoothButton, &QRadioButton::toggled, this, &DesignExportDialog::refresh);
    connect(islandsBox, &QCheckBox::toggled, this, &DesignExportDialog::refresh);
    // The first refresh runs with traced false, so the figures and the button state are set before
    // the dialog is shown.
    refresh();
}

QString DesignExportDialog::fileName() const {
    return fileEdit->text().trimmed();
}

void DesignExportDialog::setFileName(const QString& name) {
    fileEdit->setText(name);
}

DesignExport::Options DesignExportDialog::options() const {
    // A checked but disabled island box counts as unchecked.
    return {smoothButton->isChecked(), islandsBox->isEnabled() && islandsBox->isChecked()};
}

void DesignExportDialog::setSmooth(bool smooth) {
    (smooth ? smoothButton : exactButton)->setChecked(true);
}

void DesignExportDialog::setLeaveOutIslands(bool leaveOut) {
    islandsBox->setChecked(leaveOut);
}

void DesignExportDialog::browse() {
    const QString name = QFileDialog::getSaveFileName(
        this, tr("Export Design"), fileName(),
        tr("SVG drawing (*.svg);;DXF drawing (*.dxf);;STL solid (*.stl)"));
    // A cancelled file dialog returns an empty name, which leaves the typed name as it was.
    if (!name.isEmpty())
        setFileName(name);
}

void DesignExportDialog::refresh() {
    // Tracing a large design takes a moment: only a changed choice traces it again, not every
    // key typed into the file name.
    const DesignExport::Options chosen = options();
    // Typing a file name calls refresh with the same options, so the stored figures in shown are
    // reused and only the button state is checked again.
    if (!traced || chosen.smooth != shownOptions.smooth ||
        chosen.leaveOutIslands != shownOptions.leaveOutIslands) {
        shown = design.summary(chosen);
        shownOptions = chosen;
        traced = true;
    }
    const QLocale c = QLocale::c();
    // The island count is the design's total in every case; the note appended below says whether
    // those islands are left out.
    QString text = tr("Area: %1 m²\nLoops: %2\nIslands: %3")
                       .arg(c.toString(shown.area, 'g', 9))
                       .arg(shown.loops)
                       .arg(design.islands().size());
    // Without constrained nodes no islands were sought, so the zero is marked as unchecked.
    if (!design.grid().hasFixedNodes())
        text += tr(" (no constraints: not checked)");
    else if (options().leaveOutIslands)
        text += tr(" (left out)");
    figures->setText(text);
    const bool known = DesignWriter::formatOf(fileName()) != DesignWriter::Unknown;
    // Export is also disabled with no loops, matching write's refusal of an empty outline.
    exportButton->setEnabled(known && shown.loops > 0);
    exportButton->setToolTip(known ? QString()
                                   : tr("The file name must end in .svg, .dxf or .stl"));
}

void DesignExportDialog::accept() {
    QString error;
    // writtenSummary changes only on a successful write; on failure the message is shown and the
    // dialog stays open for another name.
    if (!design.write(fileName(), options(), &error, &writtenSummary)) {
        QMessageBox::warning(this, tr("Export Design"), error);
        return;
    }
    QDialog::accept();
}
