/*
 * Keeps one process-wide hook and runs it for a load only when the load has a scene and a hook is
 * set.
 */
#include "loads/loadcasetag.h"

#include <QGraphicsItem>

namespace {
LoadCaseTag::Hook& sceneEntryHook() {
    static LoadCaseTag::Hook hook;
    return hook;
}
} // namespace

void LoadCaseTag::setSceneEntryHook(const Hook& hook) {
    sceneEntryHook() = hook;
}

void LoadCaseTag::enteredScene(QGraphicsItem* load) {
    if (load->scene() && sceneEntryHook())
        sceneEntryHook()(load);
}
