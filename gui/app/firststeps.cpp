#include "app/firststeps.h"

#include "drawing/evolvescene.h"
#include "drawing/itemtypes.h"
#include "project/undostack.h"

#include <QAction>
#include <QGraphicsView>
#include <QMainWindow>
#include <QUndoStack>

#include <algorithm>

namespace {

// An action as the menus and tool tips show it: its text and its shortcut.
QString tool(const QMainWindow* window, const char* name) {
    const auto* action = window->findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
    return action ? "<b>" + action->toolTip().toHtmlEscaped() + "</b>" : QString();
}

} // namespace

FirstSteps::FirstSteps(QGraphicsView* canvas, EvolveScene* scene, const QMainWindow* window)
    : QLabel(canvas->viewport()), scene(scene) {
    setObjectName("firstSteps");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setFixedWidth(430);
    setMargin(12);
    setStyleSheet("QLabel { background: rgba(255, 255, 225, 235); border: 1px solid #999; "
                  "color: black; }");
    setText(stepsText(window));
    adjustSize();
    move(16, 16);
    // Every change of the design is an undo step, or clears the steps (new design, opening a
    // project); the design is looked at once the change is complete. The scene's own change
    // signal is not used: connecting it makes every repaint of a large mesh costlier.
    recheck.setSingleShot(true);
    recheck.setInterval(0);
    connect(&recheck, &QTimer::timeout, this, &FirstSteps::follow);
    connect(applicationUndoStack(), &QUndoStack::indexChanged, &recheck,
            qOverload<>(&QTimer::start));
    follow();
}

QString FirstSteps::stepsText(const QMainWindow* window) const {
    return tr("<p><b>First steps</b></p><ol>"
              "<li><b>Draw a domain</b>: choose %1, %2, %3, %4 or %5 and drag on the white "
              "area.</li>"
              "<li><b>Generate the mesh</b>: %6 covers the shapes with square plates.</li>"
              "<li><b>Add supports and loads</b>: %7 or %8, then %9 or %10; each tool asks its "
              "values first, then a click or a drag places it.</li></ol>"
              "<p>Then %11 analyses the design and %12 optimizes it. Every tool is also in the "
              "<b>Draw</b> and <b>View</b> menus; <b>Help</b> opens the guide.</p>")
        .arg(tool(window, "actionRectangle"), tool(window, "actionSquare"),
             tool(window, "actionEllipse"), tool(window, "actionCircle"),
             tool(window, "actionPolygon"), tool(window, "actionDraw_Mesh"),
             tool(window, "actionFreedom"), tool(window, "actionFreedomRectSelect"),
             tool(window, "actionLoad"))
        .arg(tool(window, "actionDistributedLoad"), tool(window, "actionFEA"),
             tool(window, "actionESO"));
}

bool FirstSteps::isEmptyDesign(const EvolveScene* scene) {
    if (scene->hasMesh())
        return false;
    const QList<QGraphicsItem*> items = scene->items();
    return std::none_of(items.begin(), items.end(), ItemType::isShape);
}

void FirstSteps::follow() {
    setVisible(isEmptyDesign(scene));
}
