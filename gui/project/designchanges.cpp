#include "project/designchanges.h"

DesignChanges* DesignChanges::instance() {
    // Deliberately never deleted, like the undo stack it goes with.
    static DesignChanges* changes = new DesignChanges;
    return changes;
}
