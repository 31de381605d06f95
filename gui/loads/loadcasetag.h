#pragma once

#include <functional>

class QGraphicsItem;

// The load case a point or distributed load belongs to, held as the case's key (0 while the
// load has been given none). The load cases feature installs one hook that every load calls
// when it enters a scene: a new load joins the case that new loads go to, and a load of
// another case than the chosen one is drawn dimmed.
class LoadCaseTag {
public:
    int key() const { return caseKey; }
    void setKey(int key) { caseKey = key; }

    using Hook = std::function<void(QGraphicsItem* load)>;
    static void setSceneEntryHook(const Hook& hook);
    // Called by a load that has entered a scene.
    static void enteredScene(QGraphicsItem* load);

private:
    int caseKey = 0;
};
