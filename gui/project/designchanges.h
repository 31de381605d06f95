#pragma once

#include <QObject>

// Announces the changes of the design that are no undo step (markDesignChanged()): together
// with the undo stack's own signals, every change of the design is heard of.
class DesignChanges : public QObject {
    Q_OBJECT
public:
    // The one announcer of the application, created on first use and kept until the end.
    static DesignChanges* instance();

signals:
    // The design was changed, or is about to be in the same event (the change may follow the
    // call that announced it).
    void changed();

private:
    DesignChanges() = default;
};
