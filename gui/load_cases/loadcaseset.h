#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QGraphicsItem;
class QGraphicsScene;

// One load case of the design: the user's name for it and its weight in the optimization's
// objective. The key identifies it for the loads and stays when other cases come and go; the
// model numbers the cases 1, 2, ... in list order.
struct LoadCase {
    int key = 1;
    QString name;
    double weight = 1.0;
    bool operator==(const LoadCase&) const = default;
};

// The load cases of a scene and the chosen one, which new loads join, whose loads are drawn
// at full strength and whose results are shown. A scene has one case, "Load case 1" of weight
// 1, until cases are added. Lives as a QObject child of the scene, made on first use.
class LoadCaseSet : public QObject {
    Q_OBJECT
public:
    // The set of a scene, made on first use.
    static LoadCaseSet* of(QGraphicsScene* scene);
    // The set of a scene if it has one: a scene without one has the default case alone.
    static LoadCaseSet* existing(const QGraphicsScene* scene);
    // Makes every load that enters a scene join the chosen case when it has none and drawn
    // dimmed when it belongs to another. Called once at start-up.
    static void install();

    static QString defaultName(int number) { return QStringLiteral("Load case %1").arg(number); }

    const QList<LoadCase>& cases() const { return list; }
    int currentKey() const { return current; }
    // Chooses the case new loads join and results show; a key that is no case is ignored.
    void setCurrentKey(int key);
    // Index in the list of the case with that key, -1 when there is none.
    int indexOf(int key) const;
    // The case number in the model (1, 2, ...) of the case a load with that key belongs to:
    // a load without a case, or of a case that is gone, counts in the first.
    int numberOf(int key) const;
    // The number of the chosen case.
    int currentNumber() const { return numberOf(current); }
    // One case named "Load case 1" of weight 1: what a design without cases has.
    bool isDefault() const;
    // Whether the model needs its case records: more than one case, or a weight other than 1.
    bool needsRecords() const { return list.size() > 1 || list.first().weight != 1.0; }
    // A key no case has, and the default name for a case added now.
    int unusedKey() const;
    QString nameForNew() const;

    // The loads of a case in the scene, the drawn ones and the mesh's copies.
    QList<QGraphicsItem*> loadsOf(int key) const;
    // The key of a point or distributed load as counted: its own, or the first case's when
    // its case is none of the set's.
    int effectiveKey(const QGraphicsItem* load) const;

    // Editing; the undo commands call these.
    void insert(int index, const LoadCase& loadCase);
    void remove(int key);
    void setName(int key, const QString& name);
    void setWeight(int key, double weight);
    // Replaces every case (an empty list: the default case alone) and chooses one.
    void setCases(const QList<LoadCase>& cases, int currentKey);

    // Draws the loads of other cases than the chosen one dimmed, the chosen case's in full.
    void restyle() const;
    // An edit of the cases changes the model the engine gets: results shown are of another.
    void markModelChanged() const;

signals:
    // The list, a name or a weight changed.
    void casesChanged();
    // Another case was chosen.
    void currentChanged(int key);

private:
    explicit LoadCaseSet(QGraphicsScene* scene);
    void enter(QGraphicsItem* load) const;
    // The mesh's results follow the chosen case's number.
    void showChosenResults() const;

    QGraphicsScene* scene;
    QList<LoadCase> list;
    int current = 1;
};
