#pragma once

#include "design_export/designexport.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Dialog "Export Design": the file (its suffix picks SVG, DXF or STL), exact or smoothed
// outline, and whether islands are left out. It shows the area, loops and islands of the export
// as the choices change, and writes the file when "Export" is pressed; a file that cannot be
// written is reported and the dialog stays open.
class DesignExportDialog : public QDialog {
    Q_OBJECT
public:
    DesignExportDialog(const DesignExport& design, QWidget* parent = nullptr);

    QString fileName() const;
    void setFileName(const QString& name);
    DesignExport::Options options() const;
    void setSmooth(bool smooth);
    void setLeaveOutIslands(bool leaveOut);
    // The figures shown for the current choices.
    DesignExport::Summary summary() const { return shown; }
    // What the last successful export wrote.
    DesignExport::Summary written() const { return writtenSummary; }

public slots:
    void accept() override;

private:
    void browse();
    void refresh();

    const DesignExport& design;
    QLineEdit* fileEdit;
    QRadioButton* exactButton;
    QRadioButton* smoothButton;
    QCheckBox* islandsBox;
    QLabel* figures;
    QLabel* warning;
    QPushButton* exportButton;
    DesignExport::Summary shown;
    DesignExport::Options shownOptions;
    bool traced = false;
    DesignExport::Summary writtenSummary;
};
