#include "app/recentprojects.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace {
const char* const settingsKey = "recentProjects";
}

RecentProjects::RecentProjects(QMenu* menu, QObject* parent) : QObject(parent), menu(menu) {
    // Another window or a second program may have changed the list meanwhile.
    connect(menu, &QMenu::aboutToShow, this, &RecentProjects::fillMenu);
    fillMenu();
}

QStringList RecentProjects::files() const {
    return QSettings().value(settingsKey).toStringList();
}

void RecentProjects::add(const QString& path) {
    QStringList list = files();
    list.removeAll(path);
    list.prepend(path);
    store(list.mid(0, maximum));
}

void RecentProjects::remove(const QString& path) {
    QStringList list = files();
    list.removeAll(path);
    store(list);
}

void RecentProjects::store(const QStringList& list) {
    QSettings().setValue(settingsKey, list);
    fillMenu();
}

void RecentProjects::fillMenu() {
    // The entry that was just chosen may be the one being replaced: its signal is still being
    // delivered, so the old entries go later.
    for (QAction* old : menu->actions()) {
        menu->removeAction(old);
        old->deleteLater();
    }
    const QStringList list = files();
    for (int i = 0; i < list.size(); ++i) {
        const QString& path = list.at(i);
        // "&1 name.xml": a number key picks the entry; the whole path shows as the tip.
        QAction* entry =
            menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()));
        entry->setData(path);
        entry->setToolTip(QDir::toNativeSeparators(path));
        entry->setStatusTip(QDir::toNativeSeparators(path));
        connect(entry, &QAction::triggered, this, [this, path] { emit chosen(path); });
    }
    menu->setToolTipsVisible(true);
    menu->setEnabled(!list.isEmpty());
}
