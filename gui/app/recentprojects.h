#pragma once

#include <QObject>
#include <QStringList>

class QMenu;

// The projects last opened or saved, newest first, kept in the user's settings so that they
// outlive the program, and listed in a menu ("File > Open Recent") whose entries emit chosen().
class RecentProjects : public QObject {
    Q_OBJECT
public:
    static constexpr int maximum = 8;

    RecentProjects(QMenu* menu, QObject* parent = nullptr);

    QStringList files() const;
    // Puts path at the top (once), dropping the oldest beyond the maximum.
    void add(const QString& path);
    void remove(const QString& path);

signals:
    void chosen(const QString& path);

private:
    void store(const QStringList& list);
    void fillMenu();

    QMenu* menu;
};
