/*
 * Builds the dock that lists a scene's load cases in a two-column table and turns the user's edits
 * into undo commands. The table is rebuilt from the set on each casesChanged and currentChanged,
 * with refreshing set so that the table's own signals during the rebuild are ignored. Clicking a
 * row chooses the case on the set directly, outside the undo stack; a name or weight edit, Add and
 * Delete each push one command. Weights are typed into a number field delegate and checked again
 * in cellEdited before any command is made.
 */
#include "load_cases/loadcasespanel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cmath>

#include "drawing/evolvescene.h"
#include "load_cases/loadcasecommands.h"
#include "load_cases/loadcaseset.h"
#include "project/undostack.h"
#include "widgets/numberspinbox.h"

namespace {
enum Column { NameColumn, WeightColumn };

QString weightText(double weight) {
    // Gives the shortest text that reads back as the same double: 0.1 gives "0.1" and 2.0 gives
    // "2".
    return QString::number(weight, 'g', QLocale::FloatingPointShortest);
}

// Weights are typed in a number field that takes scientific notation and keeps them exact.
class WeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* field = new NumberSpinBox(parent);
        // The field admits 0; cellEdited then refuses any weight not above 0.
        field->setRange(0, 1e12);
        return field;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<NumberSpinBox*>(editor)->setValue(index.data(Qt::EditRole).toDouble());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* field = static_cast<NumberSpinBox*>(editor);
        // When the field reports its text is not acceptable, nothing is written and the cell keeps
        // its old text.
        if (field->isAcceptable())
            model->setData(index, weightText(field->value()), Qt::EditRole);
    }
};
} // namespace

LoadCasesPanel::LoadCasesPanel(EvolveScene* scene, QWidget* parent)
    : QDockWidget(tr("Load cases"), parent), scene(scene), cases(LoadCaseSet::of(scene)) {
    setObjectName(QStringLiteral("loadCasesDock"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    list = new QTableWidget(0, 2, body);
    list->setObjectName(QStringLiteral("loadCasesTable"));
    list->setHorizontalHeaderLabels({tr("Name"), tr("Weight")});
    list->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    list->horizontalHeader()->setSectionResizeMode(WeightColumn, QHeaderView::ResizeToContents);
    list->verticalHeader()->hide();
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setItemDelegateForColumn(WeightColumn, new WeightDelegate(list));
    list->setToolTip(tr("New loads go to the chosen case; the loads of the others are drawn "
                        "faint. Double-click a name or a weight to change it."));
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    addButton = new QPushButton(tr("&Add"), body);
    addButton->setObjectName(QStringLiteral("addLoadCase"));
    addButton->setToolTip(tr("A new load case; the loads drawn next go to it"));
    deleteButton = new QPushButton(tr("De&lete"), body);
    deleteButton->setObjectName(QStringLiteral("deleteLoadCase"));
    deleteButton->setToolTip(tr("Deletes the chosen load case with its loads"));
    buttons->addWidget(addButton);
    buttons->addWidget(deleteButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    setWidget(body);

    connect(addButton, &QPushButton::clicked, this, &LoadCasesPanel::addCase);
    connect(deleteButton, &QPushButton::clicked, this, &LoadCasesPanel::deleteCase);
    connect(list, &QTableWidget::cellChanged, this, &LoadCasesPanel::cellEdited);
    // Only the new row is used; during refresh the handler returns early, because setCurrentCell
    // there would otherwise choose the case again.
    connect(list, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!refreshing && row >= 0 && row < cases->cases().size())
            cases->setCurrentKey(cases->cases().at(row).key);
    });
    // Each refresh rebuilds every row's items.
    connect(cases, &LoadCaseSet::casesChanged, this, &LoadCasesPanel::refresh);
    connect(cases, &LoadCaseSet::currentChanged, this, &LoadCasesPanel::refresh);
    refresh();
}

LoadCasesPanel* LoadCasesPanel::install(QMainWindow* window, EvolveScene* scene) {
    // The set's scene and engine hooks are installed each time a panel is installed.
    LoadCaseSet::install();
    auto* panel = new LoadCasesPanel(scene, window);
    window->addDockWidget(Qt::RightDockWidgetArea, panel);
    // The panel leaves the drawing its whole width until it is asked for (View > Load cases)
    // or the design has several cases.
    panel->hide();
    // The panel is shown once a change leaves more than one case; nothing here hides it again.
    connect(panel->cases, &LoadCaseSet::casesChanged, panel, [panel] {
        if (panel->cases->cases().size() > 1)
            panel->show();
    });
    QAction* toggle = panel->toggleViewAction();
    toggle->setText(tr("&Load cases"));
    toggle->setObjectName(QStringLiteral("actionLoad_cases"));
    // The toggle is put in a menu only when the window has a QMenu named "menuView".
    if (auto* view = window->findChild<QMenu*>(QStringLiteral("menuView"))) {
        view->addSeparator();
        view->addAction(toggle);
    }
    return panel;
}

void LoadCasesPanel::refresh() {
    refreshing = true;
    const QList<LoadCase>& all = cases->cases();
    // setRowCount drops rows beyond the count, and the new items replace the old ones in every
    // row.
    list->setRowCount(int(all.size()));
    for (int row = 0; row < all.size(); ++row) {
        list->setItem(row, NameColumn, new QTableWidgetItem(all[row].name));
        list->setItem(row, WeightColumn, new QTableWidgetItem(weightText(all[row].weight)));
        list->item(row, WeightColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    const int current = cases->indexOf(cases->currentKey());
    // These calls fire currentCellChanged, which is ignored because refreshing is still true.
    list->setCurrentCell(current, NameColumn);
    list->selectRow(current);
    // Delete is disabled with one case, just as remove refuses to delete the last one.
    deleteButton->setEnabled(all.size() > 1);
    refreshing = false;
}

void LoadCasesPanel::cellEdited(int row, int column) {
    // Also ignores the cellChanged signals that refresh causes by setting items.
    if (refreshing || row < 0 || row >= cases->cases().size())
        return;
    const LoadCase old = cases->cases().at(row);
    const QString text = list->item(row, column)->text().trimmed();
    QString name = old.name;
    double weight = old.weight;
    if (column == NameColumn) {
        name = text;
    } else {
        bool ok = false;
        // The local form is tried first, then the C form: "1,5" in a German locale, "1.5" in any.
        weight = QLocale().toDouble(text, &ok);
        if (!ok)
            weight = text.toDouble(&ok);
        // !(weight > 0) also rejects NaN, and isfinite rejects infinity; "0", "-2" and "abc" all
        // keep the old weight.
        if (!ok || !(weight > 0) || !std::isfinite(weight)) {
            QMessageBox::warning(this, tr("Load cases"),
                                 tr("The weight of a load case is a number above 0, not "
                                    "\"%1\"; it stays %2.")
                                     .arg(text, weightText(old.weight)));
            weight = old.weight;
        }
    }
    // An emptied name keeps the old name.
    if (name.isEmpty())
        name = old.name;
    // With nothing changed, refresh puts back the set's text, so a refused weight or "  2 " shows
    // "2" again.
    if (name == old.name && weight == old.weight) {
        refresh();
        return;
    }
    // The command's redo, run by push, makes the edit.
    applicationUndoStack()->push(new EditLoadCaseCommand(cases, old.key, name, weight));
}

void LoadCasesPanel::addCase() {
    applicationUndoStack()->push(
        new AddLoadCaseCommand(cases, {cases->unusedKey(), cases->nameForNew(), 1.0}));
}

void LoadCasesPanel::deleteCase() {
    // Repeats the disabled button's guard for calls through the public slot.
    if (cases->cases().size() < 2)
        return;
    applicationUndoStack()->push(new DeleteLoadCaseCommand(scene, cases, cases->currentKey()));
}
